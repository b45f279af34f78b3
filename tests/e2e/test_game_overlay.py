"""The overlay protocol against the real client: a game attaches its window, gets its shared image and event,
sees the one cleared frame that follows the last client window, and nothing after it."""

import struct
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "programs" / "testgame"))

from driver import TESTGAME, Client  # noqa: E402


def attach(world, image_file, *extra):
    out = subprocess.run(["wine", str(TESTGAME), "overlay", "100", "100", "320", "200", str(image_file), *extra],
                         capture_output=True, text=True, timeout=120).stdout
    return dict(line.split(" ", 1) for line in out.splitlines() if " " in line)


def test_a_game_gets_its_image_and_one_cleared_frame(world, service):
    Client(world).start()
    image_file = world.prefix.parent / "overlay.bin"
    lines = attach(world, image_file, "-", "-", "shutdown")
    assert lines["resize"] == "1" and lines["mode"] == "1"
    assert lines["image"] == "320x200 pitch 2048 flag 1"
    assert lines["idle_flag"] == "0"
    assert lines["shutdown"] == "1"
    data = image_file.read_bytes()
    assert struct.unpack_from("<IIII", data) == (320, 200, 2048, 1)
    assert len(data) == 16 + 2048 * 200 and set(data[16:]) == {0}
    # The same window again is a new session once the first has ended.
    second = attach(world, image_file, "-", "-", "shutdown")
    assert int(second["session"]) == int(lines["session"]) + 1
