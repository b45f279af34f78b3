"""What an end-to-end scenario stands on: the sandbox's world, seen and worked as a user, a game or a server would.

Every wait has a deadline and polls a condition; nothing sleeps a fixed time to let something happen.
"""

import os
import subprocess
import time
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]
BUILD = Path(os.environ.get("KESTRA_BUILD", ROOT / "build" / "mingw"))
WINTOOL = BUILD / "tests" / "programs" / "wintool" / "wintool.exe"


class Timeout(AssertionError):
    pass


def wait_for(condition, timeout=15.0, what="the condition", interval=0.05):
    """Polls `condition` until it returns something true, and returns that; fails with `what` at the deadline."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Timeout(f"waited {timeout:g}s for {what}")
        time.sleep(interval)


@dataclass
class Window:
    hwnd: int
    cls: str
    title: str
    left: int
    top: int
    right: int
    bottom: int

    @property
    def centre(self):
        return (self.left + self.right) // 2, (self.top + self.bottom) // 2


def _parse_windows(text):
    windows = []
    for line in text.splitlines():
        head, _, rest = line.partition(' "')
        hwnd, _, cls = head.partition(" ")
        title, _, box = rest.rpartition('" ')
        numbers = box.split()
        if len(numbers) != 4:
            continue
        windows.append(Window(int(hwnd), cls, title.replace('""', '"'), *map(int, numbers)))
    return windows


class World:
    """The sandbox this test runs in: its Wine prefix, display and product copy."""

    def __init__(self):
        self.dist = Path(os.environ["KESTRA_DIST"]) if os.environ.get("KESTRA_DIST") else None
        self.prefix = Path(os.environ["WINEPREFIX"])
        self.processes = []

    # Programs

    def start(self, program, *args, cwd=None, env=None):
        """Starts a Windows program; its output goes to a log beside the prefix."""
        log = open(self.prefix.parent / f"{Path(program).stem}.log", "ab")
        process = subprocess.Popen(["wine", str(program), *map(str, args)], cwd=cwd or Path(program).parent,
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                   env={**os.environ, **(env or {})})
        self.processes.append(process)
        return process

    def run(self, program, *args, timeout=60, cwd=None):
        return subprocess.run(["wine", str(program), *map(str, args)], cwd=cwd or Path(program).parent,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)

    def wintool(self, *args, timeout=20):
        result = subprocess.run(["wine", str(WINTOOL), *map(str, args)], stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=timeout)
        return result.returncode, result.stdout.decode("utf-8", "replace")

    # Windows

    def windows(self):
        return _parse_windows(self.wintool("windows")[1])

    def window(self, title=None, cls=None, timeout=15.0):
        def found():
            for w in self.windows():
                if (title is None or title in w.title) and (cls is None or w.cls == cls):
                    return w
            return None

        return wait_for(found, timeout, f"a window {title or ''} {cls or ''}".strip())

    def find_class(self, cls):
        """The top-level window of a class, visible or not, with its user data; None when there is none."""
        code, out = self.wintool("find", cls)
        if code != 0:
            return None
        hwnd, data = out.split()
        return int(hwnd), int(data)

    def children(self, window):
        return _parse_windows(self.wintool("children", window.hwnd)[1])

    def menu_items(self):
        code, out = self.wintool("menu")
        items = []
        for line in out.splitlines() if code == 0 else []:
            index, _, rest = line.partition(' "')
            text, _, tail = rest.rpartition('" ')
            parts = tail.split()
            items.append({"index": int(index), "text": text, "box": tuple(map(int, parts[:4])), "flags": parts[4:]})
        return items

    def choose(self, text, timeout=10.0):
        """Clicks the item of the open popup menu whose text (without its access-key mark) starts with `text`."""
        item = wait_for(lambda: next((i for i in self.menu_items() if i["text"].replace("&", "").startswith(text)),
                                     None), timeout, f"the menu item {text!r}")
        left, top, right, bottom = item["box"]
        self.click((left + right) // 2, (top + bottom) // 2)

    # Input, as the X server gets it

    def click(self, x, y, button=1):
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)], check=True)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)

    def key(self, *keys):
        subprocess.run(["xdotool", "key", *keys], check=True)

    def screenshot(self, path):
        Path(path).parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(["import", "-window", "root", str(path)], check=True)
        return Path(path)

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
        subprocess.run(["wineserver", "-k"], capture_output=True)
        self._forget_client_settings()

    def _forget_client_settings(self):
        """The client stores its account as soon as a login succeeds, so a test that logged in would log the next
        test of the file in at its start: the next world starts with no settings of the client's, as a new user does.
        The Wine server has written the registry by now; its text file is edited while nothing holds it."""
        hive = self.prefix / "user.reg"
        if not hive.exists():
            return
        kept, skipping = [], False
        for line in hive.read_text(encoding="utf-8", errors="surrogateescape").splitlines(keepends=True):
            if line.startswith("["):
                name = line[1:].split("]", 1)[0].lower()
                skipping = name == "software\\\\kestra" or name.startswith("software\\\\kestra\\\\")
            if not skipping:
                kept.append(line)
        hive.write_text("".join(kept), encoding="utf-8", errors="surrogateescape")
