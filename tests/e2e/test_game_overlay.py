"""The overlay against the real client: a game attaches its window, sees the login dialog in its shared image with
the dialog's opacity and cut corners, logs in with the input it forwards, and gets one cleared frame after the last
window and none after that."""

import struct
import subprocess
import sys
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "programs" / "testgame"))

from driver import TESTGAME, Client, Game, request, text_mapping  # noqa: E402
from harness import wait_for  # noqa: E402
from harness.service import ACCOUNTS  # noqa: E402
from htmlview import Probe  # noqa: E402
from test_client_session import Client as SessionClient  # noqa: E402

WIDTH, HEIGHT = 1280, 800


class OverlayGame:
    """A game window over the whole screen, attached to the overlay, following commands."""

    def __init__(self):
        self.process = subprocess.Popen(["wine", str(TESTGAME), "overlay", "0", "0", str(WIDTH), str(HEIGHT)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        bufsize=0)
        self.lines = {}
        while True:
            line = self.process.stdout.readline().decode().strip()
            assert line, "the overlay game ended early"
            key, _, value = line.partition(" ")
            self.lines[key] = value
            if key in ("ready", "no"):
                break

    def command(self, text):
        self.process.stdin.write((text + "\n").encode())
        self.process.stdin.flush()
        return self.process.stdout.readline().decode().strip()

    def snap(self, path):
        flag = self.command(f"snap {path}").split()[1]
        data = Path(path).read_bytes()
        return int(flag), Image(data)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class Image:
    def __init__(self, data):
        self.width, self.height, self.pitch, self.flag = struct.unpack_from("<IIII", data)
        self.pixels = data[16:]

    def pixel(self, x, y):
        at = (self.height - 1 - y) * self.pitch + 4 * x
        return tuple(self.pixels[at : at + 4])

    def blank(self):
        return not any(self.pixels)

    def drawn_box(self):
        """The smallest box that holds every drawn pixel, right and bottom exclusive."""
        rows = [y for y in range(self.height) if any(self.pixel(x, y)[3] for x in range(0, self.width, 2))]
        columns = [x for x in range(self.width) if any(self.pixel(x, y)[3] for y in rows[::4])]
        return columns[0], rows[0], columns[-1] + 1, rows[-1] + 1


@pytest.fixture
def overlay(world, service):
    # The client stores the account at its login: each test starts without the one that the test before logged in.
    subprocess.run(["wine", "reg", "delete", r"HKCU\Software\Kestra", "/f"], stdin=subprocess.DEVNULL,
                   capture_output=True, timeout=60)
    Client(world).start()
    game = OverlayGame()
    yield game
    game.close()


def test_the_login_dialog_shows_in_the_game_and_takes_its_input(world, service, overlay):
    assert overlay.lines["resize"] == "1" and overlay.lines["mode"] == "1"
    assert overlay.lines["image"] == f"{WIDTH}x{HEIGHT} pitch 8192"
    game = Game(world)
    # Unread news would open a second dialog, and the probe reads the first dialog it finds.
    service.fault("/get_news.php", "404")
    # The account is known and its password forgotten, so the dialog asks for the password alone.
    assert game.login(*ACCOUNTS["alice"]) == 0
    assert game.sync(0x11, 1)[0] == 1
    session = game.listen()
    try:
        session.send(request(3, 31))
        dialog = world.window(title="Log in please", cls="ktHTMLBasedDlg", timeout=30)
        image_file = world.prefix.parent / "overlay.bin"

        def drawn():
            flag, image = overlay.snap(image_file)
            centre = image.pixel((dialog.left + dialog.right) // 2, (dialog.top + dialog.bottom) // 2)
            return image if flag == 1 and centre[3] == 208 else None

        image = wait_for(drawn, 20, "the dialog in the game's image")
        # The page fills the dialog's client area, within its window; its shape cuts the four corners.
        left, top, right, bottom = image.drawn_box()
        assert dialog.left <= left < right <= dialog.right and dialog.top <= top < bottom <= dialog.bottom
        assert (right - left, bottom - top) > ((dialog.right - dialog.left) * 9 // 10, 0)
        for corner in ((left, top), (right - 1, top), (left, bottom - 1), (right - 1, bottom - 1)):
            assert image.pixel(*corner)[3] == 0, f"corner {corner} is cut"
        middle = image.pixel((left + right) // 2, top + 10)
        assert middle[3] == 208 and max(middle[:3]) <= 208
        assert image.pixel(dialog.left - 2, (top + bottom) // 2) == (0, 0, 0, 0)

        # The game's clicks and keys log in; capitals and symbols come with the Shift that the game forwards.
        overlay.command(f"click {dialog.left + SessionClient.PASSWORD[0]} {dialog.top + SessionClient.PASSWORD[1]}")
        probe = Probe(world, title="Log in please")
        overlay.command("type Kestra-Demo1!")
        def field():
            found = probe.find("PASSWORD")
            return found.value if found else None

        wait_for(lambda: field() == "Kestra-Demo1!", 15, "the shifted text in the field")
        for _ in "Kestra-Demo1!":
            overlay.command("key 8")
        wait_for(lambda: field() == "", 15, "the field emptied")
        overlay.command("type " + ACCOUNTS["alice"][1])
        overlay.command("key 13")
        assert session.wait_reply(lambda r: r.request_id == 31, timeout=30).status == 0
    finally:
        session.close()

    # The dialog has gone: one cleared frame, then the client leaves the image alone.
    def cleared():
        flag, image = overlay.snap(image_file)
        return flag == 1 and image.blank()

    wait_for(cleared, 20, "the cleared frame")
    overlay.command("clearflag")
    assert game.sync(3)[0] == 1
    assert overlay.command("flag") == "flag 0"
    assert overlay.command("shutdown") == "shutdown 1"


@pytest.mark.parametrize("dies", [True, False], ids=["killed", "holding"])
def test_a_game_that_keeps_its_image_costs_the_client_no_more_than_its_share(world, service, overlay, dies):
    """With a dialog in the overlay every frame waits for the game's image. A game that dies holding it ends its
    session; one that lives on but never gives it back finds every frame taken, and costs only its share of each."""
    game = Game(world)
    session = game.listen()
    try:
        session.send(request(3, 41))
        world.window(title="Log in please", cls="ktHTMLBasedDlg", timeout=30)
        assert overlay.command("hold") == "held"
        if dies:
            overlay.close()
        answers = []
        for _ in range(5):
            started = time.monotonic()
            assert game.sync(3)[0] == 0
            answers.append(time.monotonic() - started)
        assert max(answers) < (5 if dies else 2), answers
    finally:
        session.close()
