"""The demo's world, run inside a sandbox: the stand-in service and its peers (the chat server, the game's FTP server),
the client and the launcher, with the accounts to log in with. With --shots DIR it logs in by itself, opens the main
windows, writes their screenshots and ends; otherwise it waits for Ctrl+C."""

import argparse
import os
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from harness import BUILD, World, wait_for  # noqa: E402
from harness.irc import PORT, TLS_PORT, InspIRCd  # noqa: E402
from harness.launcher import PROGRAMS, FtpServer, Game, offer  # noqa: E402
from harness.service import ACCOUNTS, Service  # noqa: E402

# The game's side: the version that the installed game names, and whom its launcher trusts to sign an update.
GAME_VERSION = "1.2.0.15"
PUBLISHER = "Corvane Games"
UPDATE = "harrow_update_1.3.exe"
# Slow enough that a download's progress can be watched.
FTP_RATE = 256 * 1024


def signed_update(world):
    """The update program signed by the game's publisher, whose authority the prefix then trusts; unsigned, which
    the launcher refuses to start, when the signing tool is missing."""
    program = PROGRAMS / "updater" / "updater.exe"
    folder = world.prefix.parent / "codesign"
    out = world.prefix.parent / UPDATE
    try:
        subprocess.run(["bash", str(ROOT / "standin" / "make_certs.sh"), str(folder), PUBLISHER], check=True,
                       capture_output=True)
        world.run(BUILD / "tests" / "programs" / "trustca" / "trustca.exe", folder / "ca.cer")
        out.unlink(missing_ok=True)
        subprocess.run(["osslsigncode", "sign", "-pkcs12", str(folder / "codesign.pfx"), "-pass", "", "-n",
                        "Harrow update", "-in", str(program), "-out", str(out)], check=True, capture_output=True)
        return out.read_bytes()
    except (OSError, subprocess.CalledProcessError):
        return program.read_bytes()


def start_ftp(world):
    """The game's FTP server, holding an update for the installed version, two add-ons and a mod."""
    ftp = FtpServer(world, rate=FTP_RATE)
    ftp.put(f"updates/{GAME_VERSION}.txt",
            f"{UPDATE}\r\n\r\nHarrow 1.3: the northern stair is open, and the storm gives way.\r\nSaves carry over.")
    ftp.put(f"updates/files/{UPDATE}", signed_update(world))
    offers = [
        ("addons", "ashen_keep", "Ashen Keep", "A ruined fortress for four players.", 900 * 1024),
        ("addons", "salt_marsh", "Salt Marsh", "Fog, reeds and a long way round.", 400 * 1024),
        ("mods", "long_winter", "Long Winter", "Snow on every map, and shorter days.", 200 * 1024),
    ]
    for kind, name, title, text, size in offers:
        files = {f"{name}/readme.txt": f"{title}\r\n{text}\r\n".encode(), f"{name}/data.bin": os.urandom(size)}
        offer(ftp, name, files, title, mod=kind == "mods", caption=title, text=text)
    return ftp.start()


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
    ftp = start_ftp(world)
    print("The game's FTP server runs, with an update, two add-ons and a mod.")
    chat = InspIRCd(world.prefix.parent / "ircd").start()
    print(f"The chat server runs, over TLS on port {TLS_PORT} (plain IRC on {PORT} for other clients); the client "
          "joins it after the login.")

    world.start(dist / "Kestra" / "Kestra.exe")
    wait_for(lambda: (found := world.find_class("Kestra_main_window_class__")) and found[1] & 1, 60,
             "the client to be ready")
    print("Kestra runs in the system tray.")
    # The game installed beside the product copy, its launcher pointed at the FTP server.
    game = Game(world)
    game.ftp_account()
    game.start()
    print(f"The launcher of Harrow runs, from {game.folder}.")

    if args.shots is None:
        print("Ctrl+C ends everything.")
        stop = threading.Event()
        signal.signal(signal.SIGINT, lambda *_: stop.set())
        stop.wait()
    else:
        shots = args.shots
        shots.mkdir(parents=True, exist_ok=True)
        # Before the login, whose news would open over the launcher.
        launcher_shots(world, game, ftp, shots)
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
        # The launcher looks at the client every three seconds: its bar names the player after the next look.
        time.sleep(3.5)
        world.click(x, y, button=3)
        world.window(cls="#32768")
        world.screenshot(shots / "tray-menu.png")
        # The menu has no keyboard focus here: a click on the empty desktop closes it.
        world.click(8, 792)
        wait_for(lambda: not any(w.cls == "#32768" for w in world.windows()), 10, "the tray menu to close")
        world.screenshot(shots / "desktop.png")
        print(f"Screenshots are in {shots}.")
    chat.stop()
    ftp.stop()
    service.stop()
    world.close()


def launcher_shots(world, game, ftp, shots):
    """The launcher's update check and add-on list, each shown once its files have come from the FTP server."""
    window = game.window()
    game.tab("updates")
    game.click(*CHECK, window=window)
    game.wait_trace("element RUN_UPDATE attr set: visibility = visible", 60)
    world.screenshot(shots / "launcher-updates.png")

    game.tab("addons")
    game.click(*LOOK, window=window)
    wanted = ("addons/info/ashen_keep.blk", "addons/info/salt_marsh.blk", "mods/info/long_winter.blk")
    wait_for(lambda: all(any(name.endswith(w) for name in ftp.transfers()) for w in wanted), 60,
             "the launcher to fetch the add-ons' descriptions")
    # The lists are filled when the check ends; the page's next status tick comes after that.
    mark = game.mark()
    wait_for(lambda: any("KTC_" in line or "KESTRA_LOGGED_IN" in line for line in game.trace()[mark:]), 30,
             "the launcher's next tick")
    world.screenshot(shots / "launcher-addons.png")


# Where the launcher's check buttons are, in its client area.
CHECK = (767, 425)
LOOK = (775, 425)


if __name__ == "__main__":
    main()
