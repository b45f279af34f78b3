"""The launcher worked with the keyboard alone: its menu is one Tab stop whose arrows open the pages, Space and Enter
press the focused control, and what was chosen reaches the game."""

import pytest

from harness import wait_for
from harness.launcher import Game, wine_settled


@pytest.fixture(autouse=True)
def settled_wine(world):
    wine_settled(world)


def test_the_menu_and_the_settings_answer_the_keyboard_alone(world):
    game = Game(world)
    game.start()
    game.window()
    # A press on the background gives the window the keyboard and focuses nothing.
    game.click(600, 120)
    # From nothing, Tab reaches the close button, then the menu; Down opens the settings, and Tab walks their controls:
    # the resolution, the full-screen box (on by default), the mod, the language, the sound, Save. Enter presses the
    # focused Save; the next Tab stop is Play.
    world.key("Tab", "Tab", "Down")
    world.key("Tab", "Tab", "space", "Tab", "Tab", "Tab", "Tab", "Return")
    world.key("Tab", "Return")
    assert game.wait_exit() == 0, "the launcher leaves the stage to the game"
    log = game.folder / "hrgame.log"
    line = wait_for(lambda: log.exists() and log.read_text(encoding="utf-8").strip(), 20, "the game to start")
    assert "-fullscreen 0" in line
