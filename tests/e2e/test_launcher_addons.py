"""Add-ons and mods from the game's FTP server, as a player lists, downloads, stops and deletes them, and what a
hostile or failing server can and cannot do."""

import os
import re
import subprocess
import time

import pytest

from harness import wait_for
from harness.launcher import CLOSE, FtpServer, Game, HostileFtp, description, offer, wine_settled, zipped

LOOK = (775, 425)
FIRST_OPTION = (313, 257)
MAIN_BUTTON = (774, 360)  # Download, Stop or Delete of the entry shown
REINSTALL = (622, 360)
# What the launcher puts between the role of an entry's element and the entry's name in the element's id.
SEP = "-"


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
    return re.findall(r'id="addon_opt_' + SEP + r'([^"]+)"', html)


def given_up_without_a_kill(game):
    return game.traced("the FTP call ended once its handles were closed") or game.traced("its thread is let go")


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
        self.game.wait_trace(f"element addon_{SEP}{name} attr set: display = block")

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
    game, player = start(world, ftp, extra=f'probeIds.extend(["capt_{SEP}alpha", "descr_{SEP}alpha"]);\n')
    player.look()
    assert options(game, "AVAILABLE_ADDONS") == ["alpha", "beta", "gamma"]
    assert options(game, "AVAILABLE_MODS") == ["redmod"]
    player.select("alpha")
    assert game.probed(f"capt_{SEP}alpha") == "Alpha Keep caption"
    assert game.probed(f"descr_{SEP}alpha") == "Walls & towers"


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


def test_a_name_cannot_take_over_another_entrys_buttons(world):
    ftp = FtpServer(world)
    offer(ftp, "del_alpha", {"d.map": b"d"}, "Del Alpha", caption="Keep")
    offer(ftp, "opt_beta", {"o.map": b"o"}, "Opt Beta")
    offer(ftp, "beta", {"b.map": b"b"}, "Beta")
    ftp.start()
    game = Game(world)
    install_locally(game, "alpha", {"a.map": b"alpha"}, "Alpha")
    game, player = start(world, ftp, game, extra=f'probeIds.extend(["addon_{SEP}alpha", "addon_{SEP}beta"]);\n')
    player.look()
    assert "Keep" not in game.probed(f"addon_{SEP}alpha") and "Delete" in game.probed(f"addon_{SEP}alpha")
    assert game.probed(f"addon_{SEP}beta").count("Download") == 1, "no other entry's button lands in beta's block"

    player.select("opt_beta")
    player.game.click(*MAIN_BUTTON)  # opt_beta's own Download
    wait_for(lambda: (game.folder / "addons" / "opt_beta.blk").exists(), 60, "opt_beta to be installed")
    assert not (game.folder / "addons" / "beta").exists()
    player.tick()
    player.select("alpha")
    player.game.click(*MAIN_BUTTON)  # alpha's Delete
    wait_for(lambda: not (game.folder / "addons" / "alpha.blk").exists(), 20, "alpha to be deleted")
    assert not (game.folder / "addons" / "del_alpha.blk").exists()
    assert sorted(options(game, "AVAILABLE_ADDONS")) == ["beta", "del_alpha"]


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
    game, player = start(world, ftp, extra=f'probeIds.extend(["capt_{SEP}markup", "descr_{SEP}markup"]);\n')
    player.look()
    assert sorted(options(game, "AVAILABLE_ADDONS")) == ["climber", "markup"]
    player.select("markup")
    assert game.probed(f"capt_{SEP}markup") == '<button onCreate="exit" onClick="exit">x</button>'
    assert game.probed(f"descr_{SEP}markup") == "\"><p onCreate=\"exit\">p</p>"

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


def damaged_crc(archive, data):
    """The archive with one byte of an entry's stored data changed, so that its check sum no longer matches."""
    at = archive.index(data, archive.index(data) + 1) if archive.count(data) > 1 else archive.index(data)
    return archive[:at] + bytes([archive[at] ^ 0x20]) + archive[at + 1:]


def test_a_hostile_server_can_neither_break_an_installed_addon_nor_hold_the_launcher(world):
    ftp = HostileFtp(world)
    game = Game(world)
    installed = {"a.map": b"the installed copy", "old.txt": b"the old version's"}
    install_locally(game, "alpha", installed, "Alpha Keep")
    before = (game.folder / "addons" / "alpha.blk").read_bytes()
    offer(ftp, "alpha", {"a.map": b"NEWER COPY"}, "Alpha Keep")
    ftp.put("addons/files/alpha.zip", damaged_crc(zipped({"a.map": b"NEWER COPY", "b.map": b"SECOND ENTRY"}),
                                                  b"SECOND ENTRY"))
    # A description that includes itself, which the reader would splice in again and again: offered by the check
    # in a good form, and changed before the download. One that never loads is not offered at all.
    ftp.put("addons/info/sneaky.blk", 'caption:t="Sneaky"\ntitle:t="Sneaky"\n')
    ftp.put("addons/files/sneaky.zip", zipped({"s.txt": b"s"}))
    ftp.put("addons/info/damaged.blk", 'caption:t="unclosed\n')
    ftp.put("addons/files/damaged.zip", zipped({"d.txt": b"d"}))
    for name in ("stalled", "cut", "refused", "good"):
        offer(ftp, name, {f"{name}.map": os.urandom(300_000)}, name.capitalize())
    ftp.stall["stalled.zip"] = 1000
    ftp.cut["cut.zip"] = 150_000
    ftp.listed_size["cut.zip"] = 0
    ftp.final["refused.zip"] = "451 Local error in processing"
    ftp.start()
    said = [f"descr_{SEP}{name}" for name in ("alpha", "sneaky", "cut", "refused")]
    game, player = start(world, ftp, game, extra=f"probeIds.extend({said!r});\n".replace("'", '"'))
    player.look()
    assert sorted(player.all_options()) == ["alpha", "cut", "good", "refused", "sneaky", "stalled"]
    assert len(ftp.asked("LIST")) == 1, "the folder of descriptions is listed once, and no file on its own"
    assert "stalled.blk" in ftp.asked("SIZE")
    assert not [p.name for p in temp_files(world) if p.suffix == ".blk"], "the check keeps no description it read"
    ftp.put("addons/info/sneaky.blk", 'caption:t="Sneaky"\ntitle:t="Sneaky"\n"include" "sneaky.blk"\n')

    for name, failed in (("sneaky", "Its description on the server is damaged."), ("cut", "The download failed."),
                         ("refused", "The download failed.")):
        player.download(name)
        assert not (game.folder / "addons" / f"{name}.blk").exists(), name
        assert not (game.folder / "addons" / name).exists(), name
        assert name in options(game, "AVAILABLE_ADDONS"), name
        assert game.probed(f"descr_{SEP}{name}") == failed, "the entry says what failed"

    player.download("stalled", wait=False)
    wait_for(lambda: "stalled.zip" in ftp.asked("RETR"), 60, "the stalling transfer to start")
    mark = game.mark()
    asked = time.monotonic()
    game.click(*MAIN_BUTTON)  # now the stop button
    wait_for(lambda: "PROBE event onAddonDownloaded" in game.trace()[mark:], 10, "the stop to end the transfer")
    assert time.monotonic() - asked < 10
    player.tick()
    assert not (game.folder / "addons" / "stalled").exists()
    assert given_up_without_a_kill(game)
    assert not any(p.name.startswith(("stalled", "cut", "refused", "sneaky")) for p in temp_files(world))

    player.download("good")
    assert (game.folder / "addons" / "good.blk").exists()

    player.download("alpha", REINSTALL)
    assert tree(game.folder / "addons" / "alpha") == installed, "a damaged archive leaves the installed copy whole"
    assert (game.folder / "addons" / "alpha.blk").read_bytes() == before
    assert "alpha" in options(game, "DOWNLOADED_ADDONS")
    assert game.probed(f"descr_{SEP}alpha").startswith("Its archive could not be unpacked")
    assert game.process.poll() is None


def test_a_server_that_stalls_times_out_and_frees_the_page(world):
    ftp = HostileFtp(world)
    offer(ftp, "slow", {"s.map": os.urandom(200_000)}, "Slow")
    ftp.stall["slow.zip"] = 5000
    ftp.start()
    game, player = start(world, ftp)
    player.look()
    started = time.monotonic()
    player.download("slow")
    assert time.monotonic() - started < 60, "a silent server is given up on"
    assert not (game.folder / "addons" / "slow").exists()
    assert not any(p.name.startswith("slow") for p in temp_files(world))
    assert "slow" in options(game, "AVAILABLE_ADDONS")
    # The stalled call is given up by closing its handles, never by killing its thread inside the system.
    assert given_up_without_a_kill(game)


def test_installed_addons_survive_a_kill_a_full_disk_a_damaged_description_and_read_only_files(world):
    game = Game(world)
    addons = game.folder / "addons"
    addons.mkdir(parents=True, exist_ok=True)
    # A small file system that a reinstall cannot fit into.
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=400k", "tmpfs", str(addons)], check=True)
    try:
        installed = {"a.map": b"alpha"}
        install_locally(game, "alpha", installed, "Alpha Keep")
        # What a kill in the middle of replacing leaves: an unpack not finished, an installed copy moved aside, an
        # old copy on its way out.
        install_locally(game, "beta", {"b.map": b"beta"})
        (addons / "beta").rename(addons / "~old~beta")
        (addons / "~new~alpha").mkdir()
        (addons / "~new~alpha" / "half.map").write_bytes(b"half")
        (addons / "~del~gamma").mkdir()
        (addons / "~del~gamma" / "g.map").write_bytes(b"g")
        # A description that does not load, and an add-on with read-only files.
        install_locally(game, "broken", {"x.map": b"x"})
        (addons / "broken.blk").write_text('caption:t="unclosed\n', encoding="utf-8")
        install_locally(game, "locked", {"r.map": b"r", "maps/s.map": b"s"})
        for path in (addons / "locked").rglob("*"):
            path.chmod(0o555 if path.is_dir() else 0o444)

        ftp = FtpServer(world)
        offer(ftp, "alpha", {"a.map": os.urandom(600_000)}, "Alpha Keep")
        ftp.start()
        game, player = start(world, ftp, game)
        player.tick()
        assert sorted(options(game, "DOWNLOADED_ADDONS")) == ["alpha", "beta", "broken", "locked"]
        assert sorted(p.name for p in addons.iterdir()) == [
            "alpha", "alpha.blk", "beta", "beta.blk", "broken", "broken.blk", "locked", "locked.blk"]
        assert tree(addons / "beta") == {"b.map": b"beta"}

        player.look()
        player.download("alpha", REINSTALL)
        assert tree(addons / "alpha") == installed, "a disk too full for the new copy keeps the old one"
        assert "alpha" in options(game, "DOWNLOADED_ADDONS")

        for name in ("locked", "broken"):
            player.select(name)
            game.click(*MAIN_BUTTON)  # Delete
            wait_for(lambda: not (addons / f"{name}.blk").exists(), 20, f"{name}'s description to go")
            assert not (addons / name).exists(), name
        player.tick()
        assert sorted(options(game, "DOWNLOADED_ADDONS")) == ["alpha", "beta"]
    finally:
        game.click(*CLOSE)
        game.wait_exit()
        subprocess.run(["umount", "-l", str(addons)])
