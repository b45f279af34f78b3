"""The launcher's window as a player meets it: opened from the data package alone, shaped, dragged, alone on the
desktop, translated on request, and starting the game with the saved choices."""

import os
import subprocess
from pathlib import Path

import pytest

from harness import wait_for
from harness.launcher import CLOSE, PLAY, Game, wine_settled

SETTINGS = {"fullscreen": (460, 253), "language": (562, 313), "save": (812, 425)}


@pytest.fixture(autouse=True)
def settled_wine(world):
    wine_settled(world)


def pixel(image, x, y):
    out = subprocess.run(["convert", str(image), "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                         capture_output=True, check=True)
    return out.stdout.decode().splitlines()[-1].split()[2]


def artifacts():
    folder = os.environ.get("KESTRA_SANDBOX_ARTIFACTS")
    return Path(folder) if folder else None


def launchers(world):
    return [w for w in world.windows() if w.cls == "GameLauncherWnd"]


def test_the_package_alone_opens_a_shaped_titled_window(world):
    game = Game(world)
    desktop = world.screenshot(world.prefix.parent / "desktop.png")
    game.start()
    window = game.window()
    assert window.title == "Harrow: Skyrend"
    left, top = game.origin(window)
    wait_for(lambda: game.traced("KTC_NO_KESTRA"), 30, "the first tick of the page")
    shot = world.screenshot((artifacts() or world.prefix.parent) / "launcher.png")
    # Outside the mask the desktop shows through: the corners, and either side of the crest above the body.
    for x, y in ((2, 2), (897, 557), (200, 8), (700, 8)):
        assert pixel(shot, left + x, top + y) == pixel(desktop, left + x, top + y), (x, y)
    # Inside it the page is drawn: the crest, the body, the play button.
    for x, y in ((450, 10), (450, 300), PLAY):
        assert pixel(shot, left + x, top + y) != pixel(desktop, left + x, top + y), (x, y)


def test_the_background_drags_the_window_and_controls_do_not(world):
    game = Game(world)
    game.start()
    before = game.window()
    left, top = game.origin(before)
    start = (left + 600, top + 120)
    # A hand takes its time: each step is seen before the next.
    subprocess.run(["xdotool", "mousemove", *map(str, start), "mousedown", "1", "sleep", "0.3", "mousemove",
                    str(start[0] + 40), str(start[1] + 20), "sleep", "0.3", "mousemove", str(start[0] + 80),
                    str(start[1] + 50), "sleep", "0.3", "mouseup", "1"], check=True)
    moved = wait_for(lambda: next((w for w in launchers(world) if w.left != before.left), None), 10,
                     "the window to move")
    assert (moved.left - before.left, moved.top - before.top) == (80, 50)

    # A press on a button is the button's.
    left, top = game.origin(moved)
    subprocess.run(["xdotool", "mousemove", str(left + 864), str(top + 50), "mousedown", "1", "sleep", "0.3",
                    "mousemove", str(left + 824), str(top + 90), "sleep", "0.3", "mousemove", str(left + 864),
                    str(top + 50), "sleep", "0.3"], check=True)
    # Let go away from the button, so that it does not close the window.
    subprocess.run(["xdotool", "mousemove", str(left + 600), str(top + 120), "sleep", "0.3", "mouseup", "1"],
                   check=True)
    assert launchers(world)[0].left == moved.left


def test_a_second_start_brings_the_first_forward_and_ends_with_0(world):
    game = Game(world)
    first = game.start()
    game.window()
    second = Game(world, "harrow2")
    assert second.run(timeout=60) == 0
    assert len(launchers(world)) == 1
    assert first.poll() is None
    game.click(*CLOSE)
    assert game.wait_exit() == 0


def test_choosing_a_language_starts_the_launcher_again_in_it(world):
    game = Game(world)
    data = game.use_data_folder()
    game.start(data=data)
    game.window()
    game.wait_probed("STATUS", lambda text: text == "Ready")
    game.tab("settings")
    game.click(*SETTINGS["language"])
    # The list opens on English; the next entry is German.
    world.key("Down")
    world.key("Return")
    mark = game.mark()
    game.wait_probed("STATUS", lambda text: text == "Bereit", timeout=60, after=mark)
    game.wait_probed("KESTRA_BAR", lambda text: "nicht angemeldet" in text, after=mark)
    assert len(launchers(world)) == 1


def test_play_starts_the_game_with_the_saved_choices(world):
    game = Game(world)
    game.start()
    game.window()
    game.tab("settings")
    game.click(*SETTINGS["fullscreen"])  # on by default: now off
    game.click(*SETTINGS["save"])
    game.click(*PLAY)
    assert game.wait_exit() == 0, "the launcher leaves the stage to the game"
    log = game.folder / "hrgame.log"
    line = wait_for(lambda: log.exists() and log.read_text(encoding="utf-8").strip(), 20, "the game to start")
    assert "-fullscreen 0" in line
    assert "-lang English" in line
    assert "-width 1280 -height 800" in line
    assert line.endswith("| " + "Z:" + str(game.folder).replace("/", "\\")), "it runs in its own folder"
