"""Drives the engine's test host: starts it on a page, asks it about elements, and reads the events it logged."""

import time
from pathlib import Path

from harness import BUILD, ROOT, wait_for

HTMLVIEW = BUILD / "tests" / "programs" / "htmlview" / "htmlview.exe"
PAGES = ROOT / "tests" / "e2e" / "pages"


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


class Element:
    def __init__(self, fields):
        self.x, self.y, self.w, self.h = (int(v) for v in fields[1:5])
        self.visible = fields[5] == "1"
        self.state = int(fields[6])
        self.kind = int(fields[7])
        self.text = fields[8] if len(fields) > 8 else ""
        self.value = fields[9] if len(fields) > 9 else ""

    @property
    def centre(self):
        return self.x + self.w // 2, self.y + self.h // 2

    @property
    def checked(self):
        return bool(self.state & 0x40)


class View:
    def __init__(self, world, page, size="760x520", memory=False, log=None):
        self.world = world
        self.log_path = Path(log or (world.prefix.parent / f"htmlview-{time.monotonic_ns()}.log"))
        args = ["--size", size, "--log", windows_path(self.log_path)]
        if memory:
            args.insert(0, "--memory")
        self.process = world.start(HTMLVIEW, *args, windows_path(PAGES / page if isinstance(page, str) else page))
        wait_for(lambda: "shown" in self.events(), 30, "the page to show")

    def events(self):
        try:
            return self.log_path.read_text(encoding="utf-8").splitlines()
        except FileNotFoundError:
            return []

    def query(self, *command):
        result = self.world.run(HTMLVIEW, "--query", *command, timeout=20)
        return result.stdout.decode("utf-8", "replace").rstrip("\r\n")

    def find(self, element_id):
        line = self.query("find", element_id)
        fields = line.split("\t")
        if fields[0] != "ok":
            return None
        return Element(fields)

    def element(self, element_id, timeout=10):
        return wait_for(lambda: self.find(element_id), timeout, f"the element {element_id}")

    def click(self, element_id, button=1):
        self.world.click(*self.element(element_id).centre, button=button)

    def wait_event(self, line, timeout=10):
        """Waits for a logged event; a line ending in a space matches every event that begins with it."""
        def seen():
            return any(e == line or (line.endswith(" ") and e.startswith(line)) for e in self.events())

        return wait_for(seen, timeout, f"the event {line!r}")


class Probe:
    """Asks the engine windows of another program (the client) about their elements, through the probe that the
    test host loads into that program: find an element by id, read its text and state, learn where to click."""

    def __init__(self, world, window_class="ktHTMLBasedDlg", title=None):
        self.world = world
        self.window_class = window_class
        self.title = title

    def query(self, *command):
        window = ["--class", self.window_class] + (["--title", self.title] if self.title else [])
        result = self.world.run(HTMLVIEW, "--query", *window, "--inject", *command, timeout=30)
        return result.stdout.decode("utf-8", "replace").rstrip("\r\n")

    def find(self, element_id):
        fields = self.query("find", element_id).split("\t")
        return Element(fields) if fields[0] == "ok" else None

    def element(self, element_id, timeout=15):
        return wait_for(lambda: self.find(element_id), timeout, f"the element {element_id}")

    def select(self, selector):
        """The first element that the CSS selector matches, or None."""
        fields = self.query("select", selector).split("\t")
        return Element(fields) if fields[0] == "ok" else None
