#!/usr/bin/env python3
"""Takes the screenshots of scripts/screens inside a sandbox: each dialog of uishow in each language, cropped to its
window, once the window's page has stopped changing; then a sheet per language. With a display DPI the prefix is set
to it first, and every window must fit the smallest screen a user is expected to have, on which it is shown."""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("KESTRA_BUILD", ROOT / "build" / "mingw"))
UISHOW = BUILD / "tests" / "programs" / "uishow" / "uishow.exe"
LANGUAGES = ["en", "de", "es", "fr", "it", "pl", "ru"]
# name, uishow arguments; a popup shows by itself and closes by itself.
DIALOGS = [
    ("login", ["login"]),
    ("login_new_user", ["login", "--click", "NEW_USER"]),
    ("options", ["options", "--proxy-mode", "4"]),
    ("options_network", ["options", "--proxy-mode", "4", "--click", "NETWORK_DESC"]),
    ("options_kestra", ["options", "--click", "KT_NETWORK_DESC"]),
    ("options_chat", ["options", "--click", "CHAT_OPTIONS_DESC"]),
    ("options_gui", ["options", "--click", "GUI_DESC"]),
    ("pass", ["pass-own"]),
    ("pass_own", ["pass-own", "--click", "PASS_USER"]),
    ("new_channel", ["newchannel"]),
    ("enter_text", ["entertext"]),
    ("fatal", ["fatal", "--logged-in"]),
    ("about", ["about"]),
    ("about_licenses", ["about", "--click", "TAB_3DPARTY_DESC"]),
    ("progress", ["progress", "--hold"]),
    ("news", ["news"]),
    ("friends", ["friends"]),
    ("chat", ["chat"]),
    ("profile", ["profile", "--avatar", "http://127.0.0.1/avatars/99.png"]),
    ("popup_user_online", ["popup-online"]),
    ("popup_connection", ["popup-connection"]),
    ("popup_achievement", ["popup-achievement"]),
    ("game_items", ["gameitems"]),
    ("game_items_item", ["gameitems", "--click", "NEXT"]),
]


SMALL_SCREEN = (1366, 768)
MISSING_TEXT = re.compile(r"\[\d{4,10}\]")


def serve_avatars():
    """Answers every picture request of the dialogs with one made-up avatar, on the sandbox's own loopback, where the
    site's name leads as well. Without the port the dialogs show their empty frames."""
    sys.path.insert(0, str(ROOT / "client" / "resources" / "art"))
    import render

    picture = render.png_bytes(render.render(str(ROOT / "tests" / "programs" / "uishow" / "avatar.svg"), 96))

    class Avatar(BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "image/png")
            self.send_header("Content-Length", str(len(picture)))
            self.end_headers()
            self.wfile.write(picture)

        def log_message(self, *args):
            pass

    try:
        server = ThreadingHTTPServer(("127.0.0.1", 80), Avatar)
    except OSError as error:
        print(f"screens: no avatars ({error})", file=sys.stderr)
        return
    threading.Thread(target=server.serve_forever, daemon=True).start()


def serve_the_service():
    """The stand-in web service on the HTTPS port, for the windows that ask it for their texts (the achievement
    popup); its certificate authority is trusted by the prefix. The avatars keep the plain port."""
    sys.path.insert(0, str(ROOT / "tests" / "e2e"))
    from harness.service import certificates

    certs = certificates()
    trusted = subprocess.run(["wine", str(BUILD / "tests" / "programs" / "trustca" / "trustca.exe"),
                              str(certs / "ca.cer")], stdin=subprocess.DEVNULL, capture_output=True)
    if trusted.returncode != 0:
        print("screens: the stand-in's authority could not be trusted", file=sys.stderr)
        return None
    folder = Path(os.environ.get("KESTRA_SANDBOX") or tempfile.gettempdir()) / "screens-standin"
    folder.mkdir(parents=True, exist_ok=True)
    out = folder / "server.out"
    process = subprocess.Popen(
        ["/usr/bin/python3", str(ROOT / "standin" / "server.py"), "--http-port", "8081", "--https-port", "443",
         "--cert", str(certs / "server.pem"), "--key", str(certs / "server.key"), "--state", str(folder / "state"),
         "--fresh", "--log", str(folder / "requests.log"), "--control-port", "8089"],
        stdin=subprocess.DEVNULL, stdout=open(out, "wb"), stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and b"standin ready" not in out.read_bytes():
        time.sleep(0.1)
    return process


def set_display_dpi(dpi):
    """Sets the prefix's display DPI where Wine reads it, the user's desktop setting and the machine's font setting;
    every program started afterwards reads it."""
    fonts = r"HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts"
    for key in (r"HKCU\Control Panel\Desktop", fonts):
        subprocess.run(["wine", "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)


def read_layout(path):
    try:
        return path.read_text(encoding="utf-8", errors="replace")
    except OSError:
        return ""


def window_box(layout):
    for line in layout.splitlines():
        parts = line.split()
        if parts and parts[0] == "window" and len(parts) >= 11:
            left, top, right, bottom = map(int, parts[7:11])
            return left, top, right, bottom
    return None


def element_centre(layout, element_id):
    for line in layout.splitlines():
        parts = line.split()
        if len(parts) >= 8 and parts[0] == "element" and parts[2] == element_id:
            left, top, right, bottom = map(int, parts[3:7])
            return (left + right) // 2, (top + bottom) // 2
    return None


def settle(layout_file, deadline):
    """Waits until the layout has a window and has not changed over three snapshots."""
    last, same = None, 0
    while time.monotonic() < deadline:
        layout = read_layout(layout_file)
        if window_box(layout) and layout == last:
            same += 1
            if same >= 3:
                return layout
        else:
            same = 0
        last = layout
        time.sleep(0.2)
    return None


def shoot(name, arguments, language, out, work, fit=None, suffix=""):
    """The window's screenshot in out/LANGUAGE+SUFFIX; None when it shows none, lacks a text or does not fit `fit`."""
    layout_file = work / f"{name}-{language}.layout"
    record_file = work / f"{name}-{language}.out"
    layout_file.unlink(missing_ok=True)
    clicks = [arguments[i + 1] for i, a in enumerate(arguments) if a == "--click"]
    args = [a for i, a in enumerate(arguments) if a != "--click" and (i == 0 or arguments[i - 1] != "--click")]
    process = subprocess.Popen(["wine", str(UISHOW), *args, "--lang", language, "--layout", str(layout_file),
                                "--out", str(record_file)], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 30
        layout = settle(layout_file, deadline)
        for element_id in clicks:
            if layout and (centre := element_centre(layout, element_id)):
                subprocess.run(["xdotool", "mousemove", str(centre[0]), str(centre[1]), "click", "1"], check=False)
                subprocess.run(["xdotool", "mousemove", "1270", "790"], check=False)
                layout = settle(layout_file, time.monotonic() + 15)
        if not layout:
            print(f"screens: {name} in {language} showed no window", file=sys.stderr)
            return None
        # A text the table lacks shows as its id in brackets.
        missing = sorted(set(MISSING_TEXT.findall(layout)))
        if missing:
            print(f"screens: {name} in {language} shows ids of missing texts: {' '.join(missing)}", file=sys.stderr)
            return None
        left, top, right, bottom = window_box(layout)
        if fit and (right - left > fit[0] or bottom - top > fit[1]):
            print(f"screens: {name} in {language} is {right - left} x {bottom - top}, larger than a "
                  f"{fit[0]} x {fit[1]} screen", file=sys.stderr)
            return None
        target = out / (language + suffix) / f"{name}.png"
        target.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(["import", "-window", "root", "-crop", f"{right - left}x{bottom - top}+{left}+{top}",
                        "+repage", str(target)], check=True)
        return target
    finally:
        process.kill()
        process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--lang", default=",".join(LANGUAGES))
    parser.add_argument("--dialog", default="")
    parser.add_argument("--dpi", type=int, default=0)
    options = parser.parse_args()
    out = Path(options.out)
    work = Path(os.environ.get("KESTRA_SANDBOX") or tempfile.gettempdir()) / "screens"
    work.mkdir(parents=True, exist_ok=True)
    wanted = set(filter(None, options.dialog.split(",")))
    suffix, fit = "", None
    if options.dpi:
        set_display_dpi(options.dpi)
        suffix, fit = f"-{options.dpi}dpi", SMALL_SCREEN
        # A window is held to its screen's work area: only on a screen as small as that one does the sheet show the
        # windows as such a screen shows them.
        screen = tuple(map(int, subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True,
                                               check=True).stdout.split()))
        if screen != SMALL_SCREEN:
            print(f"screens: the screen is {screen[0]} x {screen[1]}, not {SMALL_SCREEN[0]} x {SMALL_SCREEN[1]} "
                  "(scripts/screens sets it)", file=sys.stderr)
            return 1
    serve_avatars()
    service = serve_the_service()
    failed = 0
    for language in options.lang.split(","):
        shots = []
        for name, arguments in DIALOGS:
            if wanted and name not in wanted:
                continue
            shot = shoot(name, arguments, language, out, work, fit, suffix)
            failed += shot is None
            if shot:
                shots.append(shot)
        if shots:
            subprocess.run(["montage", *map(str, shots), "-geometry", "+12+12", "-tile", "5x",
                            "-background", "#d9dfe5", str(out / f"sheet-{language}{suffix}.png")], check=False)
        print(f"screens: {language}{suffix}: {len(shots)} screenshots")
    if service:
        service.terminate()
        service.wait(10)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
