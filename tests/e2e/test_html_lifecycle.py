"""Hosts that close a window in the middle of the engine's dispatch, and data that arrives from another thread late,
after its window is gone, or for a request the host said it would answer itself."""

import struct
import zlib

from htmlview import View, windows_path
from harness import wait_for

PAGE = """<html><body style="margin:10px">
<button id=DESTROY action=destroy>Close now</button>
<button id=LATE action=late-data>Close, deliver later</button>
<img id=PIC src="async:pic.png">
</body></html>"""


def png(width, height, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    rows = b"".join(b"\x00" + bytes(rgba) * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def page_folder(world):
    folder = world.prefix.parent / "lifecycle"
    folder.mkdir(exist_ok=True)
    (folder / "lifecycle.html").write_text(PAGE)
    (folder / "pic.png").write_bytes(png(16, 12, (200, 40, 40, 255)))
    (folder / "late.png").write_bytes(png(4, 4, (0, 0, 255, 128)))
    return folder


def test_a_picture_the_host_delivers_later_from_another_thread_shows(world):
    view = View(world, page_folder(world) / "lifecycle.html", size="300x200")
    wait_for(lambda: view.find("PIC") and view.find("PIC").w == 16, 15, "the picture's size")
    assert view.find("PIC").h == 12
    assert "async async:pic.png delivered" in view.events()


def test_a_handler_may_destroy_the_window_and_itself_mid_dispatch(world):
    view = View(world, page_folder(world) / "lifecycle.html", size="300x200")
    view.click("DESTROY")
    view.wait_event("exit", 20)
    assert view.process.wait(20) == 0
    assert "destroyed" in view.events()


def test_late_data_for_a_closed_window_is_refused_without_harm(world):
    view = View(world, page_folder(world) / "lifecycle.html", size="300x200")
    view.click("LATE")
    view.wait_event("exit", 20)
    assert view.process.wait(20) == 0
    events = view.events()
    assert "async async:late.png refused" in events
    assert events.index("destroyed") < events.index("async async:late.png refused")
