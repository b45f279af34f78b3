"""The launcher's window as a player meets it: opened from the data package alone, shaped, dragged, alone on the
desktop, translated on request, and starting the game with the saved choices."""

import os
import re
import subprocess
from pathlib import Path

import pytest

from harness import wait_for
from harness.launcher import CLOSE, PLAY, Game, description, patient, wine_settled
from publishing import children as box_children
from test_launcher_addons import MAIN_BUTTON as ENTRY_BUTTON, start as start_with_lists
from test_ui_windows import display_dpi, pixel  # noqa: F401 (display_dpi is a fixture)

SETTINGS = {"fullscreen": (460, 253), "language": (562, 313), "save": (812, 425)}


@pytest.fixture(autouse=True)
def settled_wine(world):
    wine_settled(world)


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


def drawn_box(shot, desktop):
    """Left, top, right and bottom of what differs between the screenshot and the desktop behind it."""
    out = subprocess.run(["convert", str(desktop), str(shot), "-compose", "difference", "-composite", "-threshold",
                          "0", "-trim", "-format", "%w %h %X %Y", "info:"], capture_output=True, text=True, check=True)
    width, height, x, y = map(int, out.stdout.replace("+", "").split())
    return x, y, x + width, y + height


# The page is laid out at the display's DPI, and its window and shape grow with it: at 120 DPI a quarter larger than
# at 96, the same points of the crest and corners in and out of the shape. At 144 the window, 1350 x 840 and more, is
# held to the 1280 x 800 screen.
def test_the_window_and_its_shape_grow_with_the_display_dpi(world, display_dpi):
    boxes = {}
    for dpi in (96, 120, 144):
        display_dpi(dpi)
        desktop = world.screenshot(world.prefix.parent / f"desktop-{dpi}.png")
        game = Game(world, f"harrow{dpi}")
        game.start()
        window = game.window()
        wait_for(lambda: game.traced("KTC_NO_KESTRA"), 30, "the first tick of the page")
        shot = world.screenshot((artifacts() or world.prefix.parent) / f"launcher-{dpi}.png")
        boxes[dpi] = left, top, right, bottom = drawn_box(shot, desktop)
        assert 0 <= window.left and 0 <= window.top and window.right <= 1280 and window.bottom <= 800, (dpi, window)
        scale = dpi / 96
        for x, y in ((2, 2), (897, 557), (200, 8), (700, 8)) if dpi < 144 else ():
            at = (left + round(x * scale), top + round(y * scale))
            assert pixel(shot, *at) == pixel(desktop, *at), (dpi, x, y)
        for x, y in ((450, 10), (450, 300), PLAY) if dpi < 144 else ((450, 10), (450, 300)):
            at = (left + round(x * scale), top + round(y * scale))
            assert pixel(shot, *at) != pixel(desktop, *at), (dpi, x, y)
        game.process.kill()
        game.process.wait(timeout=15)
    sizes = {dpi: (right - left, bottom - top) for dpi, (left, top, right, bottom) in boxes.items()}
    assert abs(sizes[96][0] - 900) <= 4 and abs(sizes[96][1] - 560) <= 4, sizes
    assert all(abs(a * 1.25 - b) <= 2 for a, b in zip(sizes[96], sizes[120])), sizes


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


def test_two_quick_starts_open_one_window_and_one_ends_with_0(world):
    game = Game(world)
    first = game.start()
    # A double click: the second start comes long before the first has read its data. Either may come first.
    second = subprocess.Popen(["wine", str(game.folder / "launcher.exe")], cwd=game.folder,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    world.processes.append(second)
    ended = wait_for(lambda: next((p for p in (first, second) if p.poll() is not None), None), 60,
                     "one of the two to end")
    assert ended.returncode == 0
    staying = second if ended is first else first
    wait_for(lambda: patient(lambda: launchers(world)), 60, "the launcher's window")
    assert len(launchers(world)) == 1
    assert staying.poll() is None
    game.click(*CLOSE, window=launchers(world)[0])
    assert staying.wait(30) == 0


def message_text(world, box):
    return " ".join(child.title for child in box_children(world, box))


@pytest.mark.parametrize("damage", ["empty", "cut", "random"])
def test_a_damaged_package_says_which_file_and_to_reinstall(world, damage):
    game = Game(world)
    package = game.folder / "launcherr.dat"
    whole = package.read_bytes()
    package.write_bytes({"empty": b"", "cut": whole[:len(whole) // 2], "random": os.urandom(len(whole))}[damage])
    game.start()
    box = wait_for(lambda: patient(lambda: next((w for w in world.windows() if w.title == "Harrow"), None)), 60,
                   "the launcher's message")
    text = message_text(world, box)
    assert "launcherr.dat" in text and "reinstall" in text, text
    ok = next(c for c in world.children(box) if c.title.replace("&", "") == "OK")
    world.click(*ok.centre)
    assert game.wait_exit() == 1


def plant(world, **values):
    """Saved settings as anyone who can write the user's registry leaves them."""
    for name, value in values.items():
        kind = "REG_DWORD" if isinstance(value, int) else "REG_SZ"
        subprocess.run(["wine", "reg", "add", r"HKCU\Software\Corvane\Harrow", "/v", name, "/t", kind, "/d",
                        str(value), "/f"], check=True, capture_output=True)


def test_planted_settings_reach_the_game_only_as_the_page_offers_them(world):
    plant(world, resolution="800 x 600 -connect evil.example:1", fullscreen=7, language="Klingon",
          mod='x" -exec "calc.exe')
    game = Game(world)
    (game.folder / "mods").mkdir()
    (game.folder / "mods" / "alpha.blk").write_text('caption:t="Alpha"\n', encoding="utf-8")
    game_program = game.folder / "hrgame.exe"
    kept = game_program.read_bytes()
    game_program.unlink()
    game.start(data=game.use_data_folder())
    game.window()
    game.wait_probed("STATUS", lambda text: text == "Ready")

    # Without the game's program the page says so, and the launcher stays.
    mark = game.mark()
    game.click(*PLAY)
    assert "hrgame.exe is missing" in game.wait_probed("STATUS", lambda text: text != "Ready", after=mark)
    assert game.process.poll() is None

    game_program.write_bytes(kept)
    game.click(*PLAY)
    assert game.wait_exit() == 0
    log = game.folder / "hrgame.log"
    line = wait_for(lambda: log.exists() and log.read_text(encoding="utf-8").strip(), 20, "the game to start")
    arguments = line.split(" | ")[0]
    assert "evil" not in arguments and "calc" not in arguments and "-mod" not in arguments, arguments
    assert "-lang English -fullscreen 1 -width 1280 -height 800" in arguments, arguments

    # A resolution that the list offers and an installed mod, once saved, go to the game.
    log.unlink()
    plant(world, resolution="640 x 480", fullscreen=0, mod="alpha")
    game.start(data=game.use_data_folder())
    game.window()
    game.wait_probed("STATUS", lambda text: text == "Ready")
    game.click(*PLAY)
    assert game.wait_exit() == 0
    line = wait_for(lambda: log.exists() and log.read_text(encoding="utf-8").strip(), 20, "the game to start")
    assert '-lang English -fullscreen 0 -width 640 -height 480 -mod "alpha"' in line, line


def saved(name):
    out = subprocess.run(["wine", "reg", "query", r"HKCU\Software\Corvane\Harrow", "/v", name], capture_output=True,
                         text=True, timeout=60).stdout
    found = re.search(rf"^\s*{name}\s+REG_\w+\s+(.*?)\s*$", out, re.M)
    return found[1] if found else None


def test_a_saved_mod_is_forgotten_when_it_is_deleted(world):
    plant(world, mod="redmod")
    game = Game(world)
    mods = game.folder / "mods"
    (mods / "redmod").mkdir(parents=True)
    (mods / "redmod" / "red.txt").write_bytes(b"red")
    (mods / "redmod.blk").write_text(description("Red", "installed", "Red"), encoding="utf-8")
    game, player = start_with_lists(world, None, game)
    player.tick()
    player.select("redmod")
    game.click(*ENTRY_BUTTON)  # Delete
    wait_for(lambda: not (mods / "redmod").exists(), 20, "the mod's folder to go")
    wait_for(lambda: saved("mod") == "<none>", 20, "the saved mod to be forgotten")
