"""What the publishing tests share: manifests and their media made on the spot, the real client's publishing commands
run from its tray against the stand-in, and the game-items wizard seen through its page."""

import re
import struct
import time
import urllib.request
import zlib
from pathlib import Path

from harness import Window, wait_for
from harness.service import ACCOUNTS, PUBLISHER as SIGNER, certificates
from htmlview import Probe
from test_client_session import PUBLISHER, Client
from test_game_updates import ProgramService  # noqa: E402 (it puts the test game's driver on the path)
from driver import RECORDER, set_publisher, sign  # noqa: E402

def windows_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def png(width, height, colour=(40, 110, 180)):
    rows = b"".join(b"\0" + bytes(colour) * width for _ in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def mp3_track(seconds):
    """An MP3 of silence: MPEG-1 layer III frames at 128 kbit/s and 44.1 kHz, mono, whose side information is all
    zero. Enough for the encoder to read it as a track of that length."""
    frame = bytes([0xFF, 0xFB, 0x90, 0xC4]) + bytes(144 * 128000 // 44100 - 4)
    return frame * int(seconds * 44100 / 1152)


def mp3_format(data):
    """(channel mode, bit rate in kbit/s) of the first MPEG audio frame, after an ID3v2 tag if there is one."""
    at = 0
    if data[:3] == b"ID3":
        at = 10 + ((data[6] & 0x7F) << 21 | (data[7] & 0x7F) << 14 | (data[8] & 0x7F) << 7 | (data[9] & 0x7F))
    while at + 4 <= len(data) and not (data[at] == 0xFF and data[at + 1] & 0xE0 == 0xE0):
        at += 1
    version = (data[at + 1] >> 3) & 3  # 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    index = data[at + 2] >> 4
    mpeg1 = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]
    mpeg2 = [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160]
    rate = (mpeg1 if version == 3 else mpeg2)[index]
    mode = data[at + 3] >> 6  # 3 is mono
    return mode, rate


def serving(service):
    """Waits until the stand-in answers: its log holds the ready line of every earlier start in the same sandbox."""

    def answers():
        try:
            service.requests()
            site("/")
            return True
        except OSError:
            return False

    wait_for(answers, 20, "the stand-in to answer")


def signed_downloader_service(world, folder):
    """The stand-in handing out the service's signed item downloader, which the client starts after a new item with
    content; `folder` is where the service takes its programs from, so a test may put another in its place."""
    folder.mkdir(parents=True, exist_ok=True)
    sign(RECORDER, folder / "item_downloader.exe", certificates())
    set_publisher(world.dist, SIGNER)
    return ProgramService(world, folder).start()


def site(path):
    with urllib.request.urlopen(f"http://127.0.0.1{path}", timeout=10) as reply:
        return reply.read()


def children(world, window):
    """The child windows with their texts, which in a message box run over several lines."""
    out = world.wintool("children", window.hwnd)[1].replace("\r\n", "\n")
    return [Window(int(m[1]), m[2], m[3].replace('""', '"'), *map(int, m.groups()[3:]))
            for m in CHILD.finditer(out)]


CHILD = re.compile(r'^(\d+) (\S+) "((?:[^"]|"")*)" (-?\d+) (-?\d+) (-?\d+) (-?\d+)$', re.M)
SELECT_FILE = "Select file"
ROWS = {"items": "Upload content (batch)...", "achievements": "Upload achievements (batch)..."}


class Publisher:
    """The publishing commands as a publisher runs them: the real Kestra.exe, logged in through its dialog, takes the
    command from its tray menu and the manifest from the open dialog, and every box it shows is read and answered
    with a click on its button. A run is over when the command opens its file dialog again, which it refuses to do
    while a run goes on."""

    def __init__(self, world, service, account="alice"):
        serving(service)
        self.world = world
        self.client = Client(world).start()
        self.client.log_in(*ACCOUNTS[account])
        service.wait_for_request("/friends.php", timeout=60)
        # The news that greet a login are closed first: the client's pages are then only the runs' progress windows.
        ClientPage(world).click("CLOSE")
        wait_for(lambda: not self.pages(), 20, "the news to close")

    def pages(self):
        return [w for w in self.world.windows() if w.cls == "ktHTMLBasedDlg"]

    def run(self, kind, manifest, answers=(), timeout=240):
        """Runs the command on the manifest; `answers` are the labels of the buttons to click, box by box, and any
        box beyond them gets OK. Returns the boxes shown, as (caption, text)."""
        self.client.choose(PUBLISHER, ROWS[kind])
        choose_file(self.world, manifest)
        answers, shown = list(answers), []
        deadline = time.monotonic() + timeout
        while True:
            box = self.next_box(deadline)
            if box is None:
                if self.reopened(kind, deadline):
                    return shown
                continue
            texts = [c.title for c in children(self.world, box) if c.cls == "Static" and c.title]
            shown.append((box.title, texts[-1] if texts else ""))
            answer(self.world, box, answers.pop(0) if answers else "OK")

    def next_box(self, deadline):
        """The box in front; None once neither a box nor a progress window shows."""

        def seen():
            windows = self.world.windows()
            box = next((w for w in windows if w.cls == "#32770" and w.title != SELECT_FILE), None)
            if box:
                return [box]
            return None if any(w.cls == "ktHTMLBasedDlg" for w in windows) else [None]

        return wait_for(seen, max(deadline - time.monotonic(), 1), "the run to show a box or end")[0]

    def reopened(self, kind, deadline):
        """Chooses the command again: its file dialog opens only once the run is over, and is then cancelled. The
        menu comes when the client next takes its messages, which a request in progress holds up; a command refused
        leaves nothing to see, so it is chosen again until the dialog or a box shows."""
        self.world.click(*self.client.tray_icon().centre, 3)
        menu = wait_for(lambda: self.client.menus() and self.client.menus()[0], max(deadline - time.monotonic(), 1),
                        "the tray menu")
        self.client.click_row(menu, PUBLISHER, ROWS[kind])

        def outcome():
            windows = [w for w in self.world.windows() if w.cls == "#32770"]
            return next((w for w in windows if w.title == SELECT_FILE), None) or windows and "box"

        try:
            seen = wait_for(outcome, 5, "the file dialog")
        except AssertionError:
            if time.monotonic() > deadline:
                raise
            return False
        if seen == "box":
            return False
        answer(self.world, seen, "Cancel")
        return True

    def temporary_folders(self):
        users = self.world.prefix / "drive_c" / "users"
        return [p for p in users.rglob("*") if p.is_dir() and p.name.lower() == "temp"]

    def temporary_mp3s(self):
        return [p for folder in self.temporary_folders() for p in folder.glob("*.mp3")]


def answer(world, box, label):
    """Clicks the box's button of that label, as a user does, and waits for the box to close."""
    button = wait_for(lambda: next((c for c in children(world, box) if c.title.replace("&", "") == label), None), 15,
                      f"the button {label!r} of {box.title!r}")
    world.click(*button.centre)
    wait_for(lambda: all(w.hwnd != box.hwnd for w in world.windows() if w.cls == "#32770"), 15,
             f"the box {box.title!r} to close")


def choose_file(world, path):
    """Types the file's path into the open dialog's name field, as a user does, and opens it."""
    dialog = world.window(title=SELECT_FILE, cls="#32770", timeout=60)
    name = wait_for(lambda: next((c for c in world.children(dialog) if c.cls == "Edit"), None), 15, "the name field")
    world.click(*name.centre)
    world.key("ctrl+a")
    world.type(windows_path(path))
    wait_for(lambda: any(c.hwnd == name.hwnd and c.title == windows_path(path) for c in world.children(dialog)), 15,
             "the path in the name field")
    world.key("Return")
    # Gone before anything else is looked at: a file dialog seen later is the one that says a run is over.
    wait_for(lambda: all(w.hwnd != dialog.hwnd for w in world.windows()), 30, "the open dialog to close")


DISABLED, FOCUSED = 0x80, 0x08


class ClientPage:
    """The page of the real client's dialog in front, read through the engine's probe, and worked with mouse and keys."""

    def __init__(self, world):
        self.world = world
        self.probe = Probe(world)

    def until(self, element_id, check, what, timeout=30):
        seen = []

        def holds():
            element = self.probe.find(element_id)
            seen[:] = [element]
            return element if element is not None and check(element) else None

        try:
            return wait_for(holds, timeout, what, interval=0.2)
        except AssertionError as failure:
            raise AssertionError(f"{failure}; {element_id} was {vars(seen[0]) if seen and seen[0] else None}") from None

    def click(self, element_id):
        element = self.until(element_id, lambda e: e.visible and e.w > 0 and not e.state & DISABLED,
                             f"{element_id} to be shown and enabled")
        self.world.click(*element.centre)

    def type_into(self, element_id, text, expected=None):
        self.click(element_id)
        self.until(element_id, lambda e: e.state & FOCUSED, f"the focus in {element_id}")
        self.world.key("End")
        self.world.type(text)
        self.until(element_id, lambda e: e.value == (expected or text), f"{element_id} to hold the typed text")
