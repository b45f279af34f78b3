"""The client's own update as the user sees it: the installer's download shows its progress while nobody touches the
mouse, choosing Exit in the middle of it ends the client, and a download cut off in the middle is not installed."""

import os
import subprocess
from pathlib import Path
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import pytest

from harness import wait_for
from htmlview import Probe
from test_client_crash import temp_folder
from test_client_session import LOGGED_OUT, Client, fresh_settings, menu_height  # noqa: F401

UPDATE_PORT = 8081
INSTALLER_SIZE = 1_000_000
CHUNK, PAUSE = 20_000, 0.5  # about 2% of the installer every half second
WITH_UPDATE = LOGGED_OUT[:4] + ["Install the update", None] + LOGGED_OUT[4:]


class UpdateServer:
    """The update page on the loopback address: it announces a newer client and sends the installer slowly, with its
    length announced, so that the download takes about half a minute; or, with `cut_at`, ends the connection after
    that many bytes."""

    def __init__(self):
        self.requests = []
        self.sent = 0
        self.cut_at = None
        self.pause = PAUSE
        owner = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, format, *args):
                pass

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                fields = dict(urllib.parse.parse_qsl(self.rfile.read(length).decode()))
                owner.requests.append((self.path, fields))
                if fields.get("act") != "update":
                    self._answer(b"NONCRITICAL")
                    return
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(INSTALLER_SIZE))
                self.end_headers()
                try:
                    while owner.sent < (owner.cut_at or INSTALLER_SIZE):
                        self.wfile.write(b"\0" * CHUNK)
                        self.wfile.flush()
                        owner.sent += CHUNK
                        time.sleep(owner.pause)
                except OSError:
                    pass

            def _answer(self, body):
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = ThreadingHTTPServer(("127.0.0.1", UPDATE_PORT), Handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def acts(self):
        return [fields.get("act") for path, fields in self.requests if path == "/kestra/update.php"]

    def close(self):
        self.server.shutdown()
        self.server.server_close()


@pytest.fixture
def update_server(world):
    ini = world.dist / "Kestra" / "Kestra.ini"
    original = ini.read_text()
    ini.write_text(original.replace("update=http://update.kestra.example", f"update=http://127.0.0.1:{UPDATE_PORT}"))
    server = UpdateServer()
    yield server
    server.close()
    ini.write_text(original)


def pixels(window):
    """The window's pixels as the screen shows them, read from the X server: nothing reaches the program."""
    width, height = window.right - window.left, window.bottom - window.top
    return subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{window.left}+{window.top}",
                           "rgb:-"], capture_output=True, check=True).stdout


def changed(before, after):
    return sum(1 for i in range(0, min(len(before), len(after)), 3) if before[i:i + 3] != after[i:i + 3])


def start_the_update(world, update_server):
    """Starts the client and chooses the update that the tray menu offers once the check has announced it."""
    client = Client(world).start()
    wait_for(lambda: "check" in update_server.acts(), 30, "the update check")

    def menu_with_update():
        menu = client.open_menu()
        if menu.bottom - menu.top == menu_height(WITH_UPDATE):
            return menu
        world.key("Escape")
        wait_for(lambda: not client.menus(), 10, "the menu to close")
        return None

    client.click_row(wait_for(menu_with_update, 20, "the update in the tray menu"), WITH_UPDATE, "Install the update")
    return client, world.window(title="Downloading progress", cls="ktHTMLBasedDlg", timeout=20)


def test_the_installers_download_shows_its_progress_unprompted_and_exit_ends_it(world, update_server):
    client, window = start_the_update(world, update_server)
    wait_for(lambda: update_server.sent > 0, 20, "the installer's download")

    # From here on no input reaches the program until the exit: the screen alone must show the progress.
    first = pixels(window)
    seen = [0]
    while update_server.sent < INSTALLER_SIZE * 0.4:
        time.sleep(2)
        seen.append(changed(first, pixels(window)))
    world.screenshot(Path(os.environ.get("KESTRA_SANDBOX_ARTIFACTS") or os.environ["KESTRA_SANDBOX"]) /
                     "download-progress.png")
    assert seen[-1] > seen[len(seen) // 2] > seen[1] > 0, seen

    progress = Probe(world, title="Downloading progress")
    comment = progress.element("PROGRESS_COMMENT").text
    assert comment.startswith("Downloaded ") and " of 976.56Kb (" in comment, comment
    assert int(comment.split("(", 1)[1].split("%", 1)[0]) >= 30, comment

    started = time.monotonic()
    assert client.exit(timeout=30) == 0
    assert time.monotonic() - started < 20
    assert update_server.sent < INSTALLER_SIZE, "the exit waited for the download to end"
    assert not [w for w in world.windows() if w.hwnd == window.hwnd]


def test_an_installer_cut_off_in_the_middle_is_neither_kept_nor_run(world, update_server):
    update_server.cut_at, update_server.pause = INSTALLER_SIZE // 2, 0.05
    installer = temp_folder() / "kupdate0.7.16.exe"
    installer.unlink(missing_ok=True)
    client, window = start_the_update(world, update_server)
    wait_for(lambda: update_server.sent >= update_server.cut_at, 30, "the cut")
    wait_for(lambda: not [w for w in world.windows() if w.hwnd == window.hwnd], 30, "the progress window to close")
    # A saved installer would end the client at its next second's tick, to run the installer on the way out.
    time.sleep(3)
    assert client.process.poll() is None, "the client took the cut download for its installer"
    assert not installer.exists()
    assert client.exit() == 0
    assert not installer.exists()
