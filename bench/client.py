"""The client's start and idle cost, each against a yardstick measured in the same run, with the stand-in service:

- start to ready: from the process's creation until its main window carries the ready bit, the median of five
  starts, against an empty window program with the same system imports (at most 1.5 times as long);
- idle and logged in, a minute after the login with its news closed: private memory (pages written, and every page
  of anonymous memory) against the empty window program (at most 8 MB more), and CPU time against a bare loop that
  sleeps 50 ms (at most twice as much).

The yardsticks are built in bench/client/."""

import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from harness import BUILD, World, wait_for  # noqa: E402
from harness.service import ACCOUNTS, Service  # noqa: E402
from test_client_session import Client, start_service  # noqa: E402

BIN = BUILD / "bench" / "client"
CLIENT_CLASS = "Kestra_main_window_class__"
EMPTY_CLASS = "Bench_empty_window_class__"
QUIET = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wine_path(path):
    return "Z:" + str(path).replace("/", "\\")


def linux_pid(program):
    found = subprocess.run(["pgrep", "-f", program], capture_output=True, text=True).stdout.split()
    return int(found[0]) if found else None


def start_to_ready(world, program, window_class):
    result = Path(os.environ["KESTRA_SANDBOX"]) / "ready.txt"
    result.unlink(missing_ok=True)
    subprocess.run(["wine", str(BIN / "readywatch.exe"), wine_path(program), window_class, wine_path(result)],
                   timeout=90, **QUIET)
    elapsed = float(result.read_text()) / 1000
    window = world.find_class(window_class)[0]
    world.wintool("post", window, 0x0010, 0, 0)  # WM_CLOSE
    wait_for(lambda: world.find_class(window_class) is None, 30, f"{program.name} to end")
    return elapsed


def private_kb(pid):
    """Pages of the process's own: all of its anonymous memory and the copies it made of file pages by writing
    them. A file page that is merely dirty in the page cache is not among them: the product was copied into the
    sandbox moments before, and until the kernel writes those pages back, smaps reports every page of the program's
    image as dirty in the process that maps it."""
    return sum(int(line.split()[1]) for line in open(f"/proc/{pid}/smaps") if line.startswith("Anonymous:"))


def cpu_ticks(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def main():
    world = World()
    client_exe = world.dist / "Kestra" / "Kestra.exe"
    empty_exe = BIN / "emptywin.exe"
    empty_times, client_times = [], []
    for _ in range(5):
        empty_times.append(start_to_ready(world, empty_exe, EMPTY_CLASS))
        client_times.append(start_to_ready(world, client_exe, CLIENT_CLASS))
    empty_start, client_start = statistics.median(empty_times), statistics.median(client_times)
    print(f"ROW client_start_to_ready_ratio {client_start / empty_start:.2f} 1.5")
    print(f"NOTE the client is ready after {client_start * 1000:.0f} ms, the empty window after "
          f"{empty_start * 1000:.0f} ms (medians of five starts)")

    service = start_service(Service(world))
    client = Client(world).start()
    client.log_in(*ACCOUNTS["alice"])
    service.wait_for_request("/friends.php")
    time.sleep(4)
    for news in [w for w in world.windows() if w.cls == "ktHTMLBasedDlg"]:
        world.wintool("post", news.hwnd, 0x0010, 0, 0)
    subprocess.Popen(["wine", str(empty_exe)], **QUIET)
    subprocess.Popen(["wine", str(BIN / "sleeper.exe")], **QUIET)
    wait_for(lambda: linux_pid("emptywin.exe") and linux_pid("sleeper.exe"), 30, "the yardsticks")
    time.sleep(2)
    client_pid, empty_pid, sleeper_pid = linux_pid("Kestra.exe"), linux_pid("emptywin.exe"), linux_pid("sleeper.exe")
    client_cpu, sleeper_cpu = cpu_ticks(client_pid), cpu_ticks(sleeper_pid)
    time.sleep(60)
    client_cpu, sleeper_cpu = cpu_ticks(client_pid) - client_cpu, cpu_ticks(sleeper_pid) - sleeper_cpu
    more = (private_kb(client_pid) - private_kb(empty_pid)) / 1024
    print(f"ROW client_idle_private_memory_over_empty_mb {more:.1f} 8")
    print(f"ROW client_idle_cpu_ratio {client_cpu / max(sleeper_cpu, 1):.2f} 2")
    print(f"NOTE idle for a minute after the login: the client used {client_cpu} CPU ticks, the sleeping loop "
          f"{sleeper_cpu}; private memory counts written pages and all anonymous memory, as Linux sees the Wine "
          "process")
    client.exit()
    service.stop()
    world.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
