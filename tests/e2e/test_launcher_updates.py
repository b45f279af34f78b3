"""Game updates from the FTP server: the description that the installed version names, its download, and the
update program, which runs at the launcher's end only with the publisher's signature."""

import subprocess

import pytest

from harness import BUILD, ROOT, wait_for
from harness.launcher import CLOSE, PROGRAMS, FtpServer, Game, windows_path, wine_settled

CHECK = (767, 425)
DOWNLOAD = (604, 425)
PUBLISHER = "Corvane Games"
DESCRIPTION = "Harrow 1.3: the northern stair is open, and the storm gives way.\r\nSaves carry over."


@pytest.fixture(autouse=True)
def settled_wine(world):
    wine_settled(world)


@pytest.fixture
def signed(world):
    """The update program signed by the game's publisher, with the publisher's authority trusted."""
    folder = world.prefix.parent / "codesign"
    subprocess.run(["bash", str(ROOT / "standin" / "make_certs.sh"), str(folder), PUBLISHER], check=True,
                   capture_output=True)
    assert world.run(BUILD / "tests" / "programs" / "trustca" / "trustca.exe", folder / "ca.cer").returncode == 0
    out = world.prefix.parent / "harrow_update_signed.exe"
    out.unlink(missing_ok=True)
    subprocess.run(["osslsigncode", "sign", "-pkcs12", str(folder / "codesign.pfx"), "-pass", "", "-n",
                    "Harrow update", "-in", str(PROGRAMS / "updater" / "updater.exe"), "-out", str(out)],
                   check=True, capture_output=True)
    return out.read_bytes()


def tampered(program):
    data = bytearray(program)
    data[0x400] ^= 0xFF  # inside the code, which the signature covers
    return bytes(data)


def serve(world, program, version="1.2.0.15", rate=0):
    ftp = FtpServer(world, rate)
    ftp.put(f"updates/{version}.txt", "harrow_update_1.3.exe\r\n\r\n" + DESCRIPTION)
    ftp.put("updates/files/harrow_update_1.3.exe", program)
    return ftp.start()


def check_for_update(world, game):
    """Starts the launcher with the update program's log beside the prefix and has it find the update; the log."""
    data = game.use_data_folder()
    log = world.prefix.parent / "updater.log"
    log.unlink(missing_ok=True)
    game.start(data=data, env={"UPDATER_LOG": windows_path(log)})
    game.window()
    game.tab("updates")
    game.click(*CHECK)
    game.wait_trace("PROBE event onUpdateFound", 60)
    return log


def download_update(game):
    """Downloads the update that was found; the trace's mark from before the download."""
    mark = game.mark()
    game.click(*DOWNLOAD)
    wait_for(lambda: "PROBE event onUpdateDownloaded" in game.trace()[mark:], 60, "the update's download")
    return mark


def run_update(world, game):
    log = check_for_update(world, game)
    assert game.probed("UPDATE_INFO") == DESCRIPTION
    download_update(game)
    game.click(*CLOSE)
    assert game.wait_exit() == 0
    return log


def check_finding_none(world):
    """Starts the launcher and has it check for an update that it does not offer; the game."""
    game = Game(world)
    game.ftp_account()
    game.start(data=game.use_data_folder())
    game.window()
    game.tab("updates")
    game.click(*CHECK)
    game.wait_trace("PROBE event onUpdateNone", 60)
    return game


def test_check_shows_the_versions_description_and_the_signed_update_runs_at_the_end(world, signed):
    serve(world, signed)
    game = Game(world)
    game.ftp_account()
    log = run_update(world, game)
    line = wait_for(lambda: log.exists() and log.read_text(encoding="utf-8").strip(), 30, "the update program")
    assert line.startswith("ran ") and "harrow_update_1.3.exe" in line


@pytest.mark.parametrize("kind", ["unsigned", "tampered", "missing"])
def test_an_update_without_the_publishers_valid_signature_does_not_run(world, signed, kind):
    """The page says that the update failed, rather than showing its download as running for good."""
    program = {"unsigned": (PROGRAMS / "updater" / "updater.exe").read_bytes(), "tampered": tampered(signed),
               "missing": None}[kind]
    ftp = serve(world, program or signed)
    if program is None:
        (ftp.root / "updates" / "files" / "harrow_update_1.3.exe").unlink()
    game = Game(world)
    game.ftp_account()
    log = run_update(world, game)
    assert game.probed("UPDATE_STATUS") == "The update could not be downloaded or verified. Please try again later."
    if program is not None:
        assert game.traced("is not signed by the publisher; not started")
    assert not log.exists()


def test_an_update_swapped_on_disk_while_it_waits_never_runs(world, signed):
    """A program of the same user renames one program after another over the update from the middle of its download
    to the launcher's end, retrying at once whenever a rename fails: none of its renames ever takes, and the update
    that runs is the one that was checked."""
    serve(world, signed, rate=len(signed) // 4)
    game = Game(world)
    game.ftp_account()
    log = check_for_update(world, game)
    mark = game.mark()
    game.click(*DOWNLOAD)
    target = wait_for(lambda: next((world.prefix / "drive_c" / "users").rglob("harrow_update_1.3.exe"), None), 30,
                      "the download to begin")

    # The swapped-in programs: the same signed bytes, and the game's stand-in, which leaves its log beside itself.
    sources = world.prefix.parent / "swaps"
    sources.mkdir(exist_ok=True)
    (sources / "same.exe").write_bytes(signed)
    (sources / "other.exe").write_bytes((PROGRAMS / "hrgame" / "hrgame.exe").read_bytes())
    swapper = subprocess.Popen(["wine", str(PROGRAMS / "updater" / "swapper.exe"), windows_path(target),
                                windows_path(sources / "same.exe"), windows_path(sources / "other.exe"), "60"],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    world.processes.append(swapper)
    assert swapper.stdout.readline().strip() == "started"
    assert "PROBE event onUpdateDownloaded" not in game.trace()[mark:], "the swapper began before the download ended"

    wait_for(lambda: "PROBE event onUpdateDownloaded" in game.trace()[mark:], 60, "the update's download")
    assert game.probed("UPDATE_STATUS", mark).startswith("The update is downloaded")
    swapper.stdin.write("\n")
    swapper.stdin.flush()
    tries, swapped = map(int, swapper.stdout.readline().split())
    assert tries > 0 and swapped == 0, f"{swapped} of {tries} renames took"
    assert target.read_bytes() == signed

    game.click(*CLOSE)
    assert game.wait_exit() == 0
    line = wait_for(lambda: log.exists() and log.read_text(encoding="utf-8").strip(), 30, "the update program")
    assert line.startswith("ran ") and "harrow_update_1.3.exe" in line
    swapper.kill()
    swapper.wait()
    assert not (target.parent / "hrgame.log").exists(), "the swapped program ran"


def test_without_a_description_for_the_version_or_the_fallback_nothing_is_offered(world):
    ftp = FtpServer(world)
    ftp.put("updates/0.9.txt", "old.exe\r\n\r\nold")
    ftp.put("updates/common/1.0.0.0.txt", "only one line")
    ftp.start()
    game = check_finding_none(world)
    assert game.probed("UPDATE_STATUS") == "Your game is up to date."
    names = ftp.transfers()
    assert any("1.2.0.15.txt" in line for line in game.trace()), "the installed version names the description"
    assert any(name.endswith("1.0.0.0.txt") for name in names), names


@pytest.mark.parametrize("program", ["NUL", "nul.exe"])
def test_an_update_named_like_a_device_is_reported_as_failed(world, program):
    """The refused name is the update that was found: the page says it failed, and the fallback is not asked."""
    ftp = FtpServer(world)
    ftp.put("updates/1.2.0.15.txt", f"{program}\r\n\r\n" + DESCRIPTION)
    ftp.put("updates/common/1.0.0.0.txt", "harrow_update_1.3.exe\r\n\r\nelsewhere")
    ftp.start()
    game = check_finding_none(world)
    assert game.probed("UPDATE_STATUS") == "The update could not be downloaded or verified. Please try again later."
    assert game.traced("update description names no plain file")
    assert not any(name.endswith("1.0.0.0.txt") for name in ftp.transfers())
