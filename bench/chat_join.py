"""The chat window of the real client in a channel of 1,000 users, against InspIRCd: the UI thread's time for one
user joining the channel (a row of the user list and a line) against its time for one line said in it (at most
twice as long). Each is the UI thread's CPU time over a run of such events, from the first sent until the thread is
back to its idle rate, less that rate, per event; the page is read only after the time is taken."""

import os
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from harness import World, wait_for  # noqa: E402
from harness.irc import InspIRCd, IrcClient, crowd_in  # noqa: E402
from harness.service import Service  # noqa: E402
from test_chat_window import CHANNEL, log_in_to_chat  # noqa: E402
from test_client_session import start_service  # noqa: E402

# The crowd, carol and the client's own nick: 1,000 in the channel.
CROWD = 998
EVENTS = 200
TICKS = os.sysconf("SC_CLK_TCK")


def ui_thread_ticks(pid):
    """The CPU time of the process's first thread, the UI thread of the client."""
    fields = open(f"/proc/{pid}/task/{pid}/stat").read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def client_pid(world):
    """The client of this run's own product: other clients may run beside it."""
    program = str(world.dist / "Kestra" / "Kestra.exe").encode()
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                if program in (entry / "cmdline").read_bytes():
                    return int(entry.name)
            except OSError:
                continue
    return None


def idle_rate(pid):
    """Ticks a second once two seconds in a row took about as many."""
    last = None
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        start, ticks = time.monotonic(), ui_thread_ticks(pid)
        time.sleep(1.0)
        rate = (ui_thread_ticks(pid) - ticks) / (time.monotonic() - start)
        if last is not None and abs(rate - last) <= 1:
            return min(rate, last)
        last = rate
    raise TimeoutError("the UI thread did not settle")


def cost_of(pid, rate, send):
    """The UI thread's time for what `send` sets off, in seconds: until a second passes at the idle rate."""
    start, ticks = time.monotonic(), ui_thread_ticks(pid)
    send()
    samples = [(time.monotonic(), ui_thread_ticks(pid))]
    deadline = start + 120
    while time.monotonic() < deadline:
        time.sleep(0.25)
        samples.append((time.monotonic(), ui_thread_ticks(pid)))
        first = next((s for s in reversed(samples) if s[0] <= samples[-1][0] - 1.0), None)
        if first and samples[-1][1] - first[1] <= rate * (samples[-1][0] - first[0]) + 1:
            end, last = first
            return max(0.0, (last - ticks) - rate * (end - start)) / TICKS
    steps = [b[1] - a[1] for a, b in zip(samples[-12:], samples[-11:])]
    raise TimeoutError(f"the UI thread did not come back to its idle rate {rate:.1f}/s: last ticks {steps}")


def listed(chat, nick):
    return chat.probe.select(f'#PEOPLE_LIST option[value="{nick}"]') is not None


def main():
    world = World()
    service = start_service(Service(world))
    ircd = InspIRCd(Path(os.environ["KESTRA_SANDBOX"]) / "ircd").start()
    crowd = crowd_in(CHANNEL, CROWD, 120, timeout=60)
    carol = IrcClient("carol")
    carol.join(CHANNEL)
    client, chat = log_in_to_chat(world, service, carol)
    chat.open()
    wait_for(lambda: listed(chat, crowd[-1].nick) and listed(chat, "carol"), 120, "the crowd in the user list")
    pid = client_pid(world)
    assert pid, "the client's process"
    rate = idle_rate(pid)

    def say():
        carol.sock.sendall("".join(f"PRIVMSG {CHANNEL} :line {n:03d} of the bench\r\n"
                                   for n in range(EVENTS)).encode())

    line = cost_of(pid, rate, say) / EVENTS
    chat.wait_area(CHANNEL, f"line {EVENTS - 1:03d}", 60)

    movers = crowd[:EVENTS]
    for member in movers:
        member.send(f"PART {CHANNEL}")
    wait_for(lambda: not listed(chat, movers[-1].nick), 120, "the movers to leave the list")
    rate = idle_rate(pid)

    def join():
        for member in movers:
            member.send(f"JOIN {CHANNEL}")

    joined = cost_of(pid, rate, join) / EVENTS
    wait_for(lambda: listed(chat, movers[-1].nick), 120, "the movers back in the list")

    print(f"ROW chat_join_1000_vs_line {joined / line:.2f} 2")
    print(f"NOTE chat_join_1000_vs_line: the UI thread took {joined * 1000:.1f} ms for a join into a channel of "
          f"1,000 users (its row and its line) and {line * 1000:.1f} ms for a line, each over {EVENTS} events")
    client.exit()
    for member in [*crowd, carol]:
        member.close()
    ircd.stop()
    service.stop()
    world.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
