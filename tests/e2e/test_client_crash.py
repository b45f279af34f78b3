"""A crash on one of the client's worker threads, caused from outside as a fault in its code would be: the client
writes its minidump and the report's text, shows the report, and lives on; a thread that exhausts its stack is
reported as well."""

import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

from harness import BUILD, wait_for
from harness.service import ACCOUNTS, Service
from htmlview import Probe
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "programs" / "testgame"))

from driver import Game  # noqa: E402
from test_client_session import MAIN_CLASS, Client, fresh_settings, said_goodbye, start_service  # noqa: F401

THREADCRASH = BUILD / "tests" / "programs" / "threadcrash" / "threadcrash.exe"
# The unstripped program: the shipped one is the same image without its symbol table.
SYMBOLS = BUILD / "client" / "core" / "Kestra.exe"
# The address that the crashed thread is sent to, as the crash text names it.
NOWHERE = "00000BAD"


@pytest.fixture
def service(world):
    running = start_service(Service(world))
    yield running
    running.stop()


def code_ranges(*names):
    """The offsets from the image base at which each named function's code starts and ends, from the symbol table:
    a function ends where the next symbol in the code begins."""
    listing = subprocess.run(["i686-w64-mingw32-nm", "-n", str(SYMBOLS)], capture_output=True, text=True,
                             check=True).stdout.splitlines()
    symbols = [(int(address, 16), kind, name) for address, kind, name in
               (line.split(maxsplit=2) for line in listing if len(line.split()) == 3)]
    base = next(address for address, _, name in symbols if name == "___ImageBase")
    code = [(address, name) for address, kind, name in symbols if kind in "Tt"]
    ranges = []
    for wanted in names:
        index = next(i for i, (_, name) in enumerate(code) if name == wanted)
        start = code[index][0]
        end = next(address for address, _ in code[index + 1:] if address > start)
        ranges.append(f"{start - base:x}-{end - base:x}")
    return ranges


def temp_folder():
    """The user's temporary folder as the prefix's programs see it."""
    shown = subprocess.run(["wine", "cmd", "/c", "echo %TEMP%"], stdin=subprocess.DEVNULL, capture_output=True,
                           text=True, timeout=60).stdout.strip()
    return Path(subprocess.run(["winepath", "-u", shown], capture_output=True, text=True, timeout=60).stdout.strip())


def test_a_crash_on_a_worker_leaves_its_dump_and_report_and_the_client_lives_on(world, service):
    # A task thread that fetches the friends list, held in its request for a few seconds by a slow reply: found by
    # its stack, which holds the task table's thread procedure, the web client's synchronous request and the task's
    # own procedure. Each crash names its task: the login's other tasks may be in their requests as well, and a
    # friends task left alive would take the second crash in the status task's place, whose slow request then outlasts
    # the exit's grace period and holds back the goodbye.
    in_request = ("__ZN12_GLOBAL__N_114taskThreadMainEPv@4",
                  "__ZN11ktWebClient11sendRequestEPKcPKSt6vectorIh11ktAllocatorIhEEPS5_S1_PFvjjEPv")
    friends_task = code_ranges(*in_request, "__Z16fetchFriendsTaskPv")
    status_task = code_ranges(*in_request, "__Z13setStatusTaskPv")
    dump = temp_folder() / "ktcrush.bin"
    dump.unlink(missing_ok=True)
    service.fault("/friends.php", "slow", seconds=8, once=True)
    client = Client(world).start()
    client.log_in(*ACCOUNTS["alice"])

    def crash(ranges, *how):
        return world.run(THREADCRASH, *how, MAIN_CLASS, *ranges, timeout=30).returncode == 0

    wait_for(lambda: crash(friends_task), 30, "the friends task waiting in its request", interval=0.5)
    report = world.window(title="Fatal error", cls="ktHTMLBasedDlg", timeout=40)
    shots = Path(os.environ.get("KESTRA_SANDBOX_ARTIFACTS") or os.environ["KESTRA_SANDBOX"])
    world.screenshot(shots / "fatal-report.png")

    assert dump.exists() and dump.read_bytes()[:4] == b"MDMP", "no minidump was written"
    # Every copy of the password that the request was made from was wiped or never lay on a stack.
    password = ACCOUNTS["alice"][1]
    held = dump.read_bytes()
    for form in (password.encode(), password.encode("utf-16-le"), password.replace("-", "%2d").encode()):
        assert form not in held, f"the dump holds the password as {form!r}"
    probe = Probe(world, title="Fatal error")
    # The probe gives the text on one line, its line ends as blanks.
    text = " ".join(probe.element("FATAL_REPORT").value.split())
    assert text.startswith("Kestra client 0.7.16 Windows"), text
    # An instruction fetch counts as a write in the fault's first parameter, as on Windows.
    assert re.search(rf"Access violation: try to (read|write to) memory at {NOWHERE} Call stack: \S+ \(\S+:\S+\)",
                     text), text
    assert probe.find("ATTACH_EMAIL").visible, "the logged-in user may attach the address"

    world.click(*probe.element("EXIT").centre)
    wait_for(lambda: not [w for w in world.windows() if w.hwnd == report.hwnd], 15, "the report to close")
    assert not service.requests("/bugreport.php"), "the report went out although the user left"

    # The client lives on: its window and tray answer, and its exit still says goodbye to the service.
    assert client.process.poll() is None
    assert client.main_window()[1] & 1
    menu = client.open_menu()
    assert menu.bottom - menu.top > 100
    client.dismiss_menu()

    # A thread that runs out of stack: the status task, held in its request by a game's filing.
    dump.unlink()
    service.fault("/set_status.php", "slow", seconds=8, once=True)
    game = Game(world).file_status(1000, {"mood": "brave"})
    wait_for(lambda: crash(status_task, "--overflow"), 30, "the status task waiting in its request", interval=0.5)
    game.wait(30)
    report = world.window(title="Fatal error", cls="ktHTMLBasedDlg", timeout=40)
    assert dump.exists() and dump.read_bytes()[:4] == b"MDMP", "no minidump was written"
    text = " ".join(Probe(world, title="Fatal error").element("FATAL_REPORT").value.split())
    assert re.search(r" Stack overflow Call stack: \S+ \(", text), text
    world.click(*Probe(world, title="Fatal error").element("EXIT").centre)
    wait_for(lambda: not [w for w in world.windows() if w.hwnd == report.hwnd], 15, "the report to close")
    assert client.process.poll() is None

    before = len(service.requests("/set_status.php"))
    assert client.exit() == 0
    assert said_goodbye(service, before)
