"""The synchronous game channel against the real client: every code of the registered message, logged out and
logged in, with the mappings a game makes, what the service sees and what the game reads back."""

import struct
import subprocess
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "programs" / "testgame"))

from driver import TESTGAME, Client, Game, LibGame, Reader, i64, text_mapping, u32  # noqa: E402
from harness import wait_for  # noqa: E402
from harness.service import ACCOUNTS  # noqa: E402

ALICE = ACCOUNTS["alice"]
HARROW = "3F2A9C4E-7B1D-4E8A-9C2F-5D6E7A8B9C01"
PATCH = "5E6F7A8B-9C0D-4E1F-A2B3-C4D5E6F7A803"


@pytest.fixture
def game(world, service):
    Client(world).start()
    return Game(world)


def guid(text=HARROW):
    return {"guid": text_mapping(text, 74)}


def fields_of(service, path):
    entries = service.requests(path)
    return {name: value for name, value in entries[-1]["fields"]} if entries else None


# (code, lParam, mappings, answer while logged out)
LOGGED_OUT = [
    (0, 0, {}, 0),
    (3, 0, {}, 0),
    (4, 0, {"nick": bytes(130)}, 0),
    (6, 0, guid(), 0),
    (7, 0, {}, 0),
    (9, 0, {}, 1),
    (0xB, 0, guid(), 2),
    (0xE, 0, guid(), 1),
    (0x10, 72, {"exchange": text_mapping(HARROW, 72)}, 1),
    (0x12, 0, {"user_id": bytes(8)}, 0),
    (0x13, 0, {}, -1),
    (0x14, 0, {"uid": i64(1002)}, 1),
    (0x16, 0, {}, 0),
    (0x18, 0, {"title_id": text_mapping("HRW", 20)}, -1),
    (0x19, 0, {"title_id": text_mapping("HRW", 20), "achi_id": text_mapping("harrowed", 66)}, 1),
    (0x1B, 0, {"status_key": text_mapping("mood", 258)}, -1),
    (0x1C, 0, {}, 1),
    (0x1D, 0, {}, 0),
    (0x99, 0, {}, 0),
]


def test_every_code_while_logged_out(game, service):
    for code, argument, mappings, expected in LOGGED_OUT:
        answer, _ = game.sync(code, argument, mappings)
        assert answer == expected, f"code {code:#x}"
    assert service.requests("/achievements_set.php") == []

    # Item information needs nobody: the block's offsets, price and texts.
    answer, seen = game.sync(0xA, 0, guid(), exchange=True)
    block = seen["exchange"]
    assert answer == len(block) > 16
    title_at, short_at, full_at, price = struct.unpack_from("<IIIf", block)
    assert title_at == 16 and abs(price - 19.99) < 0.001
    assert block[title_at:short_at - 2].decode("utf-16-le") == "Harrow"
    assert fields_of(service, "/iteminfo.php") == {"guid": HARROW, "ext": "1"}

    # Items with updates for a game's version: a table of offsets, then each guid with its zero unit.
    answer, seen = game.sync(8, 0, {**guid(), "version": text_mapping("1.2.0", 64)}, exchange=True)
    block = seen["exchange"]
    assert answer == 82 and struct.unpack_from("<II", block) == (8, 0)
    assert block[8:80].decode("utf-16-le") == PATCH
    assert game.sync(8, 0, {**guid(), "version": text_mapping("1.3.0", 64)})[0] == -1

    # The update news of a game starts on its own and answers at once.
    assert game.sync(5, 0, {**guid(), "version": text_mapping("", 64)})[0] == 0


def test_every_code_while_logged_in(game, service, world):
    assert game.login(*ALICE) == 0
    assert game.sync(3)[0] == 1
    # The same login again in other letters is no new login.
    before = len(service.requests("/check_login.php"))
    answer, _ = game.sync(0xD, 1, {"login": text_mapping(ALICE[0].upper(), 258),
                                   "pass": text_mapping(ALICE[1], 258)})
    assert answer == 0 and len(service.requests("/check_login.php")) == before

    def nick():
        answer, seen = game.sync(4, 0, {"nick": bytes(130)}, show=["nick"])
        return answer == 1 and seen["nick"][:10].decode("utf-16-le") == "alice"

    wait_for(nick, 20, "the nick in the game's mapping")
    answer, seen = game.sync(0x12, 0, {"user_id": bytes(8)}, show=["user_id"])
    assert answer == 1 and struct.unpack("<q", seen["user_id"]) == (1001,)

    assert game.sync(6, 0, guid())[0] == 1
    assert game.sync(0xB, 0, guid())[0] == 0
    assert game.sync(0xB, 0, guid("1D2C3B4A-5F6E-4D7C-8B9A-0F1E2D3C4B04"))[0] == 0
    assert game.sync(0xC, 0, guid())[0] in (0, 16)

    # Purchase ability: every 72-byte record of the block is asked for.
    two = text_mapping("8C4B2D1E-3A5F-4B6C-8D7E-9F0A1B2C3D02", 72) + text_mapping(HARROW, 72)
    assert game.sync(0x10, 144, {"exchange": two})[0] == 17
    assert [value for name, value in service.requests("/check_purchase_ability.php")[-1]["fields"]
            if name == "guids[]"] == ["8C4B2D1E-3A5F-4B6C-8D7E-9F0A1B2C3D02", HARROW]
    assert game.sync(0x10, 100, {"exchange": bytes(100)})[0] == 1

    # Friends: rows of id and name.
    answer, seen = game.sync(0x13, 0, exchange=True)
    rows = Reader(seen["exchange"])
    assert answer == len(seen["exchange"]) and rows.u32() >= 1
    assert (rows.i64(), rows.string()) == (1002, "bob")

    # Achievements: unlocked once, then listed; the raw result word comes back.
    mappings = {"title_id": text_mapping("HRW", 20), "achi_id": text_mapping("harrowed", 66)}
    assert game.sync(0x19, 0, mappings)[0] == 0
    assert game.sync(0x19, 0, mappings)[0] == 17
    answer, seen = game.sync(0x18, 0, {"title_id": text_mapping("HRW", 20)}, exchange=True)
    listed = Reader(seen["exchange"])
    assert [listed.string() for _ in range(listed.u32())] == ["first_steps", "night_watch", "harrowed"]

    # Status values of a running game reach the service and are cleared when it has gone.
    first = game.file_status(60000, {"mood": "brave"})
    assert first.stdout.readline().decode().split() == ["answer", "1"]
    wait_for(lambda: any(["set[mood][]", "brave"] in entry["fields"] for entry in service.requests("/set_status.php")),
             20, "the game's status at the service")
    answer, seen = game.sync(0x1B, 0, {"status_key": text_mapping("mood", 258)}, exchange=True)
    assert answer >= 4
    first.kill()
    first.wait()
    second = game.file_status(3000, {"map": "bridge"})
    assert second.stdout.readline().decode().split() == ["answer", "1"]
    wait_for(lambda: any(["clear[mood]", "1"] in entry["fields"] for entry in service.requests("/set_status.php")),
             20, "the gone game's status to be cleared")
    second.wait()

    # A failed login of a game leaves the running session alone.
    answer, _ = game.sync(0xD, 1, {"login": text_mapping("bob@example.com", 258), "pass": text_mapping("wrong", 258)})
    assert answer == 2
    assert game.sync(3)[0] == 1 and nick()

    # The uninstaller of another folder changes nothing; logging out does.
    answer, _ = game.sync(0x17, 24, {"exchange": text_mapping("D:/Other/", 24)})
    assert answer == 0 and game.sync(3)[0] == 1
    assert game.sync(0x11, 0)[0] == 1
    assert game.sync(3)[0] == 0


def test_the_uninstaller_of_the_clients_folder_closes_it(game, world):
    folder = subprocess.run(["winepath", "-w", str(Path(world.dist) / "Kestra")], capture_output=True,
                            text=True).stdout.strip()
    text = folder.replace("\\", "/").lower() + "/"
    size = 2 * (len(text) + 1)
    game.sync(0x17, size, {"exchange": text_mapping(text, size)})
    Client(world).wait_gone(30)


def test_names_that_another_program_took_first_give_it_nothing(world, service):
    # It serves the income pipe and holds the login mappings before the client starts.
    thief = subprocess.Popen(["wine", str(TESTGAME), "thief", "60000"], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    assert thief.stdout.readline().decode().strip() == "thief"
    game = None
    try:
        Client(world).start()
        game = LibGame()
        game.send("ask 11 6 HRW")
        assert game.wait_line(lambda line: line.startswith("asked "), 60) == "asked 6 of 6"
        # A game writes no login into a mapping that it did not make.
        answer, seen = Game(world).sync(0xD, 0, {"login": text_mapping(ALICE[0], 258),
                                                 "pass": text_mapping(ALICE[1], 258)})
        assert answer is None
        said = thief.communicate(timeout=30)[0].decode().splitlines()
        assert said[0].startswith("stolen ") and said[0].split()[2] == "0", said
        assert said[1] == "mappings clean"
    finally:
        thief.kill()
        if game:
            game.close()
