"""Add-ons and mods from the game's FTP server, as a player lists, downloads, stops and deletes them, and what a
hostile or failing server can and cannot do."""

import os
import re

import pytest

from harness import wait_for
from harness.launcher import CLOSE, FtpServer, Game, description, offer, wine_settled, zipped

LOOK = (775, 425)
FIRST_OPTION = (313, 257)
MAIN_BUTTON = (774, 360)  # Download, Stop or Delete of the entry shown
REINSTALL = (622, 360)


@pytest.fixture(autouse=True)
def settled_wine(world):
    wine_settled(world)


def install_locally(game, name, files, title=None):
    folder = game.folder / "addons"
    (folder / name).mkdir(parents=True, exist_ok=True)
    (folder / f"{name}.blk").write_text(description(title or name, "installed", title or name), encoding="utf-8")
    for path, data in files.items():
        (folder / name / path).parent.mkdir(parents=True, exist_ok=True)
        (folder / name / path).write_bytes(data)


def tree(folder):
    return {str(p.relative_to(folder)): p.read_bytes() for p in folder.rglob("*") if p.is_file()}


def options(game, element, after=0):
    html = game.probed("html " + element, after) or ""
    return re.findall(r'id="addon_opt_([^"]+)"', html)


def temp_files(world):
    return [p for p in world.prefix.glob("drive_c/users/*/Temp/*") if p.is_file()]


class Player:
    """The add-ons page of a started launcher."""

    def __init__(self, game):
        self.game = game

    def look(self):
        mark = self.game.mark()
        self.game.tab("addons")
        self.game.click(*LOOK)
        wait_for(lambda: "PROBE event onAddonsChecked" in self.game.trace()[mark:], 120, "the check's end")
        self.tick()

    def tick(self):
        """Waits for the next tick of the page, which writes the lists as they are now."""
        mark = self.game.mark()
        wait_for(lambda: "PROBE tick" in self.game.trace()[mark:], 30, "a tick of the page")

    def all_options(self):
        return [name for element in ("AVAILABLE_ADDONS", "AVAILABLE_MODS", "DOWNLOADED_ADDONS", "DOWNLOADED_MODS")
                for name in options(self.game, element)]

    def select(self, name):
        """Chooses the entry in the list as a player does: a click on the first entry, then the arrow keys."""
        names = self.all_options()
        self.game.tab("addons")
        self.game.click(*FIRST_OPTION)
        for _ in range(names.index(name)):
            self.game.world.key("Down")
        self.game.wait_trace(f"element addon_{name} attr set: display = block")

    def download(self, name, button=MAIN_BUTTON, wait=True):
        self.select(name)
        mark = self.game.mark()
        self.game.click(*button)
        if wait:
            wait_for(lambda: "PROBE event onAddonDownloaded" in self.game.trace()[mark:], 180, "the download's end")
            self.tick()


def start(world, ftp, game=None, extra=""):
    game = game or Game(world)
    game.ftp_account()
    data = game.use_data_folder(script_extra=extra)
    game.start(data=data)
    game.window()
    return game, Player(game)


def test_the_lists_are_sorted_and_each_entry_shows_its_description(world):
    ftp = FtpServer(world)
    offer(ftp, "beta", {"b.map": b"b"}, "Beta Ruins")
    offer(ftp, "alpha", {"a.map": b"a"}, "Alpha Keep", text="Walls & towers")
    offer(ftp, "gamma", {"g.map": b"g"}, "Gamma Vault")
    offer(ftp, "redmod", {"red.txt": b"red"}, "Red", mod=True)
    ftp.start()
    game, player = start(world, ftp, extra='probeIds.extend(["capt_alpha", "descr_alpha"]);\n')
    player.look()
    assert options(game, "AVAILABLE_ADDONS") == ["alpha", "beta", "gamma"]
    assert options(game, "AVAILABLE_MODS") == ["redmod"]
    player.select("alpha")
    assert game.probed("capt_alpha") == "Alpha Keep caption"
    assert game.probed("descr_alpha") == "Walls & towers"


def headings(game):
    """The list headings the page shows, from the last tick."""
    html = (game.probed("html AVAILABLE") or "") + (game.probed("html DOWNLOADED") or "")
    tags = re.findall(r"<div ([^>]*_HEAD[^>]*)>", html)
    return {re.search(r'id="(\w+)_HEAD"', tag)[1] for tag in tags if not re.search(r"\bempty\b", tag)}


def test_a_list_shows_its_heading_only_while_it_has_entries(world):
    ftp = FtpServer(world)
    offer(ftp, "alpha", {"a.map": b"a"}, "Alpha Keep")
    ftp.start()
    sections = '::probeHeadings <- on3SecTick;\n' \
        '::on3SecTick <- function() { probeHtml("AVAILABLE"); probeHtml("DOWNLOADED"); probeHeadings(); }\n'
    game, player = start(world, ftp, extra=sections)
    player.look()
    assert headings(game) == {"AVAILABLE_ADDONS"}
    player.download("alpha")
    assert headings(game) == {"DOWNLOADED_ADDONS"}, "the add-on moved, and the list it left is empty"


def test_a_big_addon_unpacks_whole_survives_a_restart_and_delete_removes_just_its_tree(world):
    ftp = FtpServer(world)
    payload = os.urandom(1536 * 1024)
    files = {"maps/skyrend.map": payload, "readme.txt": b"Harrow add-on\r\n"}
    offer(ftp, "bigpack", files, "Big Pack")
    ftp.start()
    game = Game(world)
    install_locally(game, "alpha", {"a.map": b"alpha"})
    game, player = start(world, ftp, game)
    player.look()
    player.download("bigpack")
    assert tree(game.folder / "addons" / "bigpack") == files
    assert (game.folder / "addons" / "bigpack.blk").exists()

    game.click(*CLOSE)
    assert game.wait_exit() == 0
    data = game.folder / "data"
    game.start(data=data)
    game.window()
    player.tick()
    assert "bigpack" in options(game, "DOWNLOADED_ADDONS")

    player.select("bigpack")
    player.game.click(*MAIN_BUTTON)  # Delete
    wait_for(lambda: not (game.folder / "addons" / "bigpack").exists(), 20, "the add-on's folder to go")
    assert not (game.folder / "addons" / "bigpack.blk").exists()
    assert tree(game.folder / "addons" / "alpha") == {"a.map": b"alpha"}
    assert (game.folder / "addons" / "alpha.blk").exists()


def test_a_stopped_download_keeps_what_was_installed_and_the_next_download_works(world):
    ftp = FtpServer(world, rate=150_000)
    offer(ftp, "alpha", {"a.map": os.urandom(1_200_000)}, "Alpha Keep")
    offer(ftp, "beta", {"b.map": b"beta"}, "Beta Ruins")
    ftp.start()
    game = Game(world)
    installed = {"a.map": b"the installed copy"}
    install_locally(game, "alpha", installed, "Alpha Keep")
    game, player = start(world, ftp, game)
    player.look()
    assert options(game, "DOWNLOADED_ADDONS") == ["alpha"]

    player.download("alpha", REINSTALL, wait=False)
    wait_for(lambda: any("alpha.zip" in p.name for p in temp_files(world)), 60, "the archive to arrive")
    mark = game.mark()
    game.click(*REINSTALL)  # now the stop button
    wait_for(lambda: "PROBE event onAddonDownloaded" in game.trace()[mark:], 60, "the stopped download's end")
    player.tick()
    assert tree(game.folder / "addons" / "alpha") == installed, "the installed copy is untouched"
    assert (game.folder / "addons" / "alpha.blk").exists()
    assert "alpha" in options(game, "DOWNLOADED_ADDONS")
    assert not any(p.name == "alpha.zip" for p in temp_files(world)), "the broken transfer left no file"

    player.download("beta")
    assert tree(game.folder / "addons" / "beta") == {"b.map": b"beta"}


def test_hostile_names_entries_and_texts_stay_where_they_belong(world):
    ftp = FtpServer(world)
    for name in ("...", "..\\evil", 'quo"te'):
        ftp.put(f"addons/info/{name}.blk", description("bad", "bad", "Bad " + name))
        ftp.put(f"addons/files/{name}.zip", zipped({"x.txt": b"x"}))
    offer(ftp, "climber", {"../../outside.txt": b"out", "inside.txt": b"in"}, "Climber")
    offer(ftp, "markup", {"m.txt": b"m"}, '<b onCreate="exit">Markup</b>',
          caption='<button onCreate="exit" onClick="exit">x</button>', text="\"><p onCreate=\"exit\">p</p>")
    ftp.start()
    game, player = start(world, ftp, extra='probeIds.extend(["capt_markup", "descr_markup"]);\n')
    player.look()
    assert sorted(options(game, "AVAILABLE_ADDONS")) == ["climber", "markup"]
    player.select("markup")
    assert game.probed("capt_markup") == '<button onCreate="exit" onClick="exit">x</button>'
    assert game.probed("descr_markup") == "\"><p onCreate=\"exit\">p</p>"

    player.download("climber")
    assert not (game.folder / "outside.txt").exists() and not (game.folder / "addons" / "outside.txt").exists()
    assert not (game.folder / "addons" / "climber.blk").exists(), "an archive that climbs out is not installed"
    assert game.traced("couldn't unzip file")
    assert game.process.poll() is None and game.window()


def test_a_server_that_is_down_or_drops_a_transfer_gives_a_failure_and_no_half_file(world):
    game, player = start(world, None)
    player.look()
    assert game.traced("couldn't connect to ftp.harrow.example")
    assert player.all_options() == []
    game.click(*CLOSE)
    game.wait_exit()

    ftp = FtpServer(world, rate=100_000)
    offer(ftp, "bigpack", {"big.map": os.urandom(1_500_000)}, "Big Pack")
    ftp.start()
    game, player = start(world, ftp, Game(world, "harrow2"))
    player.look()
    player.download("bigpack", wait=False)
    wait_for(lambda: any("bigpack.zip" in p.name for p in temp_files(world)), 60, "the archive to arrive")
    mark = game.mark()
    ftp.stop()
    wait_for(lambda: "PROBE event onAddonDownloaded" in game.trace()[mark:], 120, "the broken download's end")
    assert not (game.folder / "addons" / "bigpack").exists()
    assert not (game.folder / "addons" / "bigpack.blk").exists()
    assert not any("bigpack" in p.name for p in temp_files(world) if p.suffix == ".zip")
    assert game.process.poll() is None
