"""What an overlay with no window costs the game: a game attaches its window, the login dialog shows in its image
and is cancelled, and after the one cleared frame that follows, the client writes no frame at all. The figure is
how many of twenty looks at the image, a quarter of a second apart, found a frame written since the look before
(at most 0). Runs inside a sandbox (scripts/bench), and prints its row "ROW name value limit"."""

import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "tests" / "programs" / "testgame"))

from driver import Client, Game, request  # noqa: E402
from harness import World, wait_for  # noqa: E402
from harness.service import Service  # noqa: E402
from test_game_overlay import OverlayGame  # noqa: E402

VK_ESCAPE = 27
LOOKS = 20
LOOK_EVERY_S = 0.25


def show_and_close_a_dialog(world, game, overlay, image_file):
    """The login dialog in the overlay, cancelled with Escape through the game's forwarded input; then the cleared
    frame that follows it."""
    session = game.listen()
    try:
        session.send(request(3, 51))
        world.window(title="Log in please", cls="ktHTMLBasedDlg", timeout=30)
        wait_for(lambda: snapped(overlay, image_file, blank=False), 20, "the dialog in the game's image")
        overlay.command(f"key {VK_ESCAPE}")
        assert session.wait_reply(lambda r: r.request_id == 51, timeout=30).status == 1
    finally:
        session.close()
    wait_for(lambda: snapped(overlay, image_file, blank=True), 20, "the cleared frame")
    overlay.command("clearflag")


def snapped(overlay, image_file, blank):
    """True when the client has written a frame, blank or not as asked."""
    flag, image = overlay.snap(image_file)
    return flag == 1 and image.blank() == blank


def main():
    world = World()
    service = Service(world).start()
    overlay = None
    try:
        Client(world).start()
        overlay = OverlayGame()
        show_and_close_a_dialog(world, Game(world), overlay, world.prefix.parent / "overlay.bin")
        written = 0
        for _ in range(LOOKS):
            time.sleep(LOOK_EVERY_S)
            if overlay.command("flag") != "flag 0":
                written += 1
                overlay.command("clearflag")
        print(f"ROW overlay_frames_after_clear {written} 0")
        print(f"NOTE overlay_frames_after_clear: looks of {LOOKS} over {LOOKS * LOOK_EVERY_S:.0f} s, after the "
              "last window went, that found a frame written since the look before")
        return 0 if written == 0 else 1
    finally:
        if overlay:
            overlay.close()
        world.close()
        service.stop()


if __name__ == "__main__":
    sys.exit(main())
