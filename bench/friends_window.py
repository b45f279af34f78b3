"""The Friends window of the real client, with the stand-in service: opened from the tray with 1,000 friends against
100 (at most 12 times as long). Opening runs from the menu's click until the list holds its last friend, as the
page's probe reads it; both timings carry the probe's own round trip."""

import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from harness import World, wait_for  # noqa: E402
from harness.service import ACCOUNTS, Service  # noqa: E402
from htmlview import Probe  # noqa: E402
from test_client_session import PUBLISHER, Client, start_service  # noqa: E402

FIRST_ID = 5000


def give_friends(service, count):
    """Alice gets `count` friends, each an account of its own."""
    accounts = service.state()["accounts"]
    template = dict(accounts["1002"])
    for i in range(count):
        accounts[str(FIRST_ID + i)] = dict(template, id=FIRST_ID + i, email=f"friend{i}@example.com",
                                          nick=f"friend_{i:04d}", friends=[], black=[])
    accounts["1001"]["friends"] = [FIRST_ID + i for i in range(count)]
    service._control("/control/state", {"accounts": accounts})


def open_friends(world, service, count, log_in):
    service_calls = len(service.requests("/friends.php"))
    client = Client(world).start()
    if log_in:
        client.log_in(*ACCOUNTS["alice"])
    service.wait_for_request("/friends.php", count=service_calls + 1, timeout=60)
    time.sleep(3)
    for news in [w for w in world.windows() if w.cls == "ktHTMLBasedDlg"]:
        world.wintool("post", news.hwnd, 0x0010, 0, 0)
    wait_for(lambda: not [w for w in world.windows() if w.cls == "ktHTMLBasedDlg"], 20, "the news to close")
    start = time.monotonic()
    client.choose(PUBLISHER, "Friends")
    world.window(title="Friends", cls="ktHTMLBasedDlg", timeout=300)
    friends = Probe(world, title="Friends")
    wait_for(lambda: friends.select(f"#FRIENDS_LIST option[value='u{FIRST_ID + count - 1}']"), 300,
             f"the last of {count} friends")
    elapsed = time.monotonic() - start
    client.exit()
    return elapsed


def main():
    world = World()
    service = start_service(Service(world))
    give_friends(service, 100)
    hundred = open_friends(world, service, 100, log_in=True)
    # The account is remembered: the next start logs in by itself.
    give_friends(service, 1000)
    thousand = open_friends(world, service, 1000, log_in=False)
    print(f"ROW html_friends_window_1000_vs_100 {thousand / hundred:.2f} 12")
    print(f"NOTE html_friends_window: opened with 100 friends in {hundred:.2f} s, with 1,000 in {thousand:.2f} s, "
          "each with the page probe's round trip")
    service.stop()
    world.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
