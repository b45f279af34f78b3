"""The demo's world, run inside a sandbox: the stand-in service, the client and the launcher, with the accounts to log
in with. With --shots DIR it logs in by itself, opens the main windows, writes their screenshots and ends; otherwise it
waits for Ctrl+C."""

import argparse
import os
import signal
import sys
import threading
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "e2e"))

from harness import World, wait_for  # noqa: E402
from harness.service import ACCOUNTS, Service  # noqa: E402


def tray_icon(world):
    """The client's icon in the system tray window: the first icon from the left."""
    tray = world.window(title="System Tray", timeout=30)
    return tray.left + 12, tray.bottom - 12


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shots", type=Path)
    args = parser.parse_args()

    world = World()
    service = Service(world).start()
    dist = Path(os.environ["KESTRA_DIST"])
    print("The stand-in service runs. Accounts (e-mail / password):")
    for nick, (mail, password) in ACCOUNTS.items():
        print(f"  {mail} / {password}   ({nick})")

    world.start(dist / "Kestra" / "Kestra.exe")
    wait_for(lambda: (found := world.find_class("Kestra_main_window_class__")) and found[1] & 1, 60,
             "the client to be ready")
    print("Kestra runs in the system tray.")
    launcher = dist / "launcher.exe"
    if launcher.exists():
        world.start(launcher)
        print("The launcher of Harrow runs.")

    if args.shots is None:
        print("Ctrl+C ends everything.")
        stop = threading.Event()
        signal.signal(signal.SIGINT, lambda *_: stop.set())
        stop.wait()
    else:
        shots = args.shots
        shots.mkdir(parents=True, exist_ok=True)
        x, y = tray_icon(world)
        world.click(x, y, button=3)
        # Wine keeps a menu's items inside its process, so "Log in..." is found by the menu's layout: below the
        # store's row and a separator.
        menu = world.window(cls="#32768")
        world.click((menu.left + menu.right) // 2, menu.top + 3 + 16 + 9 + 8)
        login = world.window(cls="ktHTMLBasedDlg", timeout=30)
        world.screenshot(shots / "login.png")
        mail, password = ACCOUNTS["alice"]
        # The e-mail field is the first of the page, under its label.
        world.click(login.centre[0], login.top + 89)
        world.type(mail)
        world.key("Tab")
        world.type(password)
        world.key("Return")
        service.wait_for_request("check_login.php", 30)
        service.wait_for_request("friends.php", 30)
        world.click(x, y, button=3)
        world.window(cls="#32768")
        world.screenshot(shots / "tray-menu.png")
        world.key("Escape")
        world.screenshot(shots / "desktop.png")
        print(f"Screenshots are in {shots}.")
    service.stop()
    world.close()


if __name__ == "__main__":
    main()
