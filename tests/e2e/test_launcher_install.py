"""The installer's switches: Games Explorer and the firewall, seen through a recording stand-in of the system's
objects (Wine only pretends to have them), and the removal of the players' saved games."""

import pytest

from harness import wait_for
from harness.launcher import CLOSE, PROGRAMS, Game, patient, windows_path, wine_settled


@pytest.fixture(autouse=True)
def settled_wine(world):
    wine_settled(world)


@pytest.fixture
def recorder(world):
    """The stand-in registered in place of Games Explorer, the firewall and WMI; its records' folder."""
    folder = world.prefix.parent / "recorder"
    folder.mkdir(exist_ok=True)
    for name in ("state.txt", "calls.log"):
        (folder / name).unlink(missing_ok=True)
    result = world.run("regsvr32", "/s", windows_path(PROGRAMS / "comrecorder" / "comrecorder.dll"))
    assert result.returncode == 0
    return folder


def records(folder, kind):
    state = folder / "state.txt"
    lines = state.read_text(encoding="utf-8").splitlines() if state.exists() else []
    return [line.split("\t")[1:] for line in lines if line.split("\t")[0] == kind]


def drive_c(world):
    return world.prefix / "drive_c"


def test_installing_twice_leaves_one_game_and_uninstalling_none(world, recorder):
    game = Game(world)
    env = {"COMRECORDER_DIR": windows_path(recorder)}
    assert game.run("-ge_install", env=env) == 0
    assert game.run("-ge_install", env=env) == 0
    games = records(recorder, "game")
    assert len(games) == 1, games
    guid, scope, path, folder = games[0]
    launcher = windows_path(game.folder / "launcher.exe")
    assert (scope, path, folder) == ("3", launcher, windows_path(game.folder) + "\\")
    walls = {path for path, _, _ in records(recorder, "fw")}
    assert walls == {launcher, windows_path(game.folder / "hrgame.exe"),
                     windows_path(game.folder / "Kestra" / "Kestra.exe")}
    task = drive_c(world) / "ProgramData" / "Microsoft" / "Windows" / "GameExplorer" / guid / "PlayTasks" / "0"
    assert (task / "Play.lnk").exists()
    calls = (recorder / "calls.log").read_text(encoding="utf-8")
    assert "ConnectServer \\\\.\\root\\cimv2\\Applications\\Games" in calls
    assert "WHERE GDFBinaryPath = \"" + launcher.replace("\\", "\\\\") + "\"" in calls

    assert game.run("-ge_uninstall", env=env) == 0
    assert records(recorder, "game") == []
    assert records(recorder, "fw") == []
    assert not task.parent.parent.exists()


def answer(world, text):
    """Answers the launcher's question box with the button of that text."""
    box = wait_for(lambda: patient(lambda: next((w for w in world.windows() if w.cls == "#32770"), None)), 60,
                   "the question")
    button = wait_for(lambda: next((c for c in world.children(box) if c.title.replace("&", "") == text), None), 10,
                      f"the {text} button")
    world.wintool("click", button.hwnd)


def test_saves_go_only_on_yes_and_only_the_players_own(world):
    game = Game(world)
    game.start()
    game.window()
    game.click(*CLOSE)
    assert game.wait_exit() == 0
    users = list((drive_c(world) / "users").glob("*/AppData/Local/Harrow"))
    assert len(users) == 1, "a normal start records the player's saved-game folder"
    saves = users[0]
    (saves / "slot1.sav").write_bytes(b"save")
    (saves / "profiles").mkdir()
    (saves / "profiles" / "hero.cfg").write_bytes(b"hero")
    bookkeeping = drive_c(world) / "ProgramData" / "Harrow"
    foreign = drive_c(world) / "important"
    foreign.mkdir()
    (foreign / "keep.txt").write_bytes(b"keep")
    (bookkeeping / "intruder").write_bytes(b"C:\\important\0")
    (bookkeeping / "blank").write_bytes(b"\0")

    process = game.start("-ge_remove_saves")
    answer(world, "No")
    assert process.wait(60) == 0
    assert (saves / "slot1.sav").exists() and bookkeeping.exists()

    process = game.start("-ge_remove_saves")
    answer(world, "Yes")
    assert process.wait(60) == 0
    assert not saves.exists()
    assert not bookkeeping.exists()
    assert (foreign / "keep.txt").read_bytes() == b"keep"
    assert game.traced("Not a saved-game folder, left alone: C:\\important")
