"""The asynchronous game channel against the real client: every pipe command, logged out and logged in, with the
bytes a game sends, the request that reaches the service and the bytes that come back."""

import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "programs" / "testgame"))

from driver import Client, Game, Reader, blob, i64, request, string, text_mapping, u32  # noqa: E402
from harness import wait_for  # noqa: E402
from harness.service import ACCOUNTS  # noqa: E402
from htmlview import Probe  # noqa: E402

ALICE = ACCOUNTS["alice"]
HARROW = "3F2A9C4E-7B1D-4E8A-9C2F-5D6E7A8B9C01"
ASHFALL = "8C4B2D1E-3A5F-4B6C-8D7E-9F0A1B2C3D02"
BRIDGE = "A1B2C3D4-1111-4222-8333-944455556666"  # bob's map for Harrow


@pytest.fixture
def game(world, service):
    Client(world).start()
    return Game(world)


def fields_of(entry):
    return {name: value for name, value in entry["fields"]}


def last_request(service, path):
    entries = service.requests(path)
    return fields_of(entries[-1]) if entries else None


def stats_entry(action, name, value):
    return u32(action) + string(name) + i64(value)


# (code, arguments, status while logged out; None: no reply at all)
LOGGED_OUT = [
    (5, b"", 16),
    (6, string("HRW") + u32(0), 16),
    (7, string("HRW") + u32(0), 16),
    (8, string("HRW") + string("first_steps"), 16),
    (9, string("HRW") + blob(b"x"), 16),
    (0xA, string("HRW"), 16),
    (0xC, string("HRW") + string("C:\\windows\\win.ini"), 16),
    (0xD, string("HRW") + string(BRIDGE), 16),
    (0xF, string(HARROW), 16),
    (0x11, u32(1) + string(HARROW), 16),
    (0x12, string(HARROW), 16),
    (0x14, string("HRW") + string("") + string("en") + u32(0) + u32(10), 16),
    (0x15, string("HRW") + string(BRIDGE) + u32(1), 16),
    (0x17, u32(0), 0),
    (0xFFFFFF, string(HARROW), None),
    (0x18, b"", None),
    (0x42, b"", None),
]


def test_every_command_while_logged_out(game, service):
    for number, (code, arguments, status) in enumerate(LOGGED_OUT, start=100):
        replies = game.pipe(request(code, number, arguments), wait_ms=1500 if status is None else 4000)
        if status is None:
            assert replies == [], f"command {code:#x} must not be answered"
            continue
        assert len(replies) == 1, f"command {code:#x}"
        reply = replies[0]
        assert (reply.request_id, reply.code, reply.status) == (number, code, status), f"command {code:#x}"
        if status == 16:
            assert reply.payload == b"", f"command {code:#x}"
    # The commands that need nobody logged in still reach the service.
    reply = game.ask(request(0xB, 1, string("HRW")))
    assert (reply.code, reply.status) == (0xB, 0)
    assert b"motd=" in Reader(reply.payload).blob()
    reply = game.ask(request(0xE, 2, string(HARROW)))
    assert reply.status == 0
    payload = Reader(reply.payload)
    assert [payload.string() for _ in range(2)] == [HARROW, "Harrow"]
    assert "credentials" and last_request(service, "/iteminfo.php").keys() == {"guid", "ext"}


def test_every_command_while_logged_in(game, service, world):
    assert game.login(*ALICE) == 0
    wait_for(lambda: Reader(game.ask(request(5, 1)).payload).string() == "alice", 20, "the profile's nick")

    # Statistics: the names reach the service as names, whatever they hold.
    reply = game.ask(request(6, 2, string("HRW") + u32(2) + stats_entry(0, "matches", 1) + stats_entry(2, "a&b=c", 7)))
    assert (reply.code, reply.status, reply.payload) == (6, 0, b"")
    sent = service.requests("/set_game_stats.php")[-1]["fields"]
    assert sent[:3] == [["title_id", "HRW"], ["vars[matches][act]", "inc"], ["vars[matches][val]", "1"]]
    assert ["vars[a&b=c][act]", "set"] in sent and ["vars[a&b=c][val]", "7"] in sent
    reply = game.ask(request(7, 3, string("HRW") + u32(1) + stats_entry(2, "kills", 40)))
    assert reply.status == 0 and last_request(service, "/set_user_stats.php")["user_id"] == "1001"
    reply = game.ask(request(7, 4, string("HRW") + u32(1) + stats_entry(3, "kills", 1)))
    assert reply.status == 1
    reply = game.ask(request(0x1C, 5, string("HRW") + u32(3) + string("kills") + string("deaths") + string("kills")))
    payload = Reader(reply.payload)
    assert reply.status == 0 and payload.u32() == 1 and payload.u32() == 2
    assert (payload.string(), payload.i64()) == ("kills", 40)
    assert [payload.string(), payload.string()] == ["deaths", "kills"]

    # An achievement is unlocked once; the second time the service says so.
    assert game.ask(request(8, 6, string("HRW") + string("harrowed"))).status == 0
    assert last_request(service, "/achievements_set.php")["user_lang"] == "en"
    assert game.ask(request(8, 7, string("HRW") + string("harrowed"))).status == 17
    # Its popup shows what the service tells of it, and it is listed afterwards.
    probe = Probe(world)
    wait_for(lambda: (header := probe.find("ACHIEVEMENT_HEADER")) and header.visible and header.text == "Harrowed", 30,
             "the achievement's popup")
    assert probe.find("ACHIEVEMENT_DESC").text == "Reach the true ending."
    answer, seen = game.sync(0x18, 0, {"title_id": text_mapping("HRW", 20)}, exchange=True)
    listed = Reader(seen["exchange"])
    assert "harrowed" in [listed.string() for _ in range(listed.u32())]

    # Item questions.
    reply = game.ask(request(0xE, 8, string(HARROW)))
    payload = Reader(reply.payload)
    assert [payload.string() for _ in range(4)][:2] == [HARROW, "Harrow"]
    assert abs(payload.f32() - 19.99) < 0.001
    reply = game.ask(request(0xF, 9, string(HARROW)))
    assert (reply.status, Reader(reply.payload).string()) == (0, HARROW)
    reply = game.ask(request(0x11, 10, u32(2) + string(ASHFALL) + string(HARROW)))
    payload = Reader(reply.payload)
    assert payload.u32() == 2 and [payload.string(), payload.string()] == [ASHFALL, HARROW]
    assert [value for name, value in service.requests("/check_purchase_ability.php")[-1]["fields"]
            if name == "guids[]"] == [ASHFALL, HARROW]
    reply = game.ask(request(0x12, 11, string(HARROW)))
    assert reply.status in (0, 19) and Reader(reply.payload).string() == HARROW

    # The user content of the title.
    reply = game.ask(request(0x14, 12, string("HRW") + string("") + string("en") + u32(0) + u32(10)))
    payload = Reader(reply.payload)
    assert reply.status == 0 and payload.string() == "HRW"
    assert payload.string() == "" and payload.string() == "Harrow"
    reply = game.ask(request(0xD, 13, string("HRW") + string(BRIDGE)))
    payload = Reader(reply.payload)
    assert reply.status == 0 and [payload.string(), payload.string()] == ["HRW", BRIDGE]
    assert payload.string().endswith("1001_" + BRIDGE)
    reply = game.ask(request(0x15, 14, string("HRW") + string(BRIDGE) + u32(1)))
    assert (reply.status, Reader(reply.payload).string()) == (0, BRIDGE)
    assert last_request(service, "/game_item_vote.php")["points"] == "10"
    assert game.pipe(request(0x15, 15, string("HRW") + string(BRIDGE) + u32(4)), wait_ms=1500) == []

    # The downloader's data record, relayed field by field.
    reply = game.ask(request(0xFFFFFF, 16, string(HARROW)))
    payload = Reader(reply.payload)
    assert reply.status == 0 and payload.string() == "Harrow"

    # A profile by nick needs no lookup and opens the dialog; while it is open another is refused; by id the
    # service gives the nick. (The dialog asks for the profile itself, by nick.)
    def lookups():
        return [e for e in service.requests("/profile.php") if "user_id" in fields_of(e)]

    assert game.ask(request(0x19, 17, u32(0) + string("bob") + string(""))).status == 0
    profile = world.window(title="Profile", cls="ktHTMLBasedDlg", timeout=30)
    assert game.ask(request(0x19, 18, u32(1) + i64(1002) + string("HRW"))).status == 18
    assert lookups() == []
    world.wintool("post", profile.hwnd, 0x10, 0, 0)
    wait_for(lambda: not [w for w in world.windows() if w.title == "Profile"], 20, "the profile dialog to close")
    assert game.ask(request(0x19, 19, u32(1) + i64(1002) + string("HRW"))).status == 0
    assert [fields_of(e)["user_id"] for e in lookups()] == ["1002"]

    # The download state of a folder that is not there.
    reply = game.ask(request(0x17, 20, u32(1) + string("harrow") + string("C:\\no\\such\\folder")))
    assert (reply.code, reply.status) == (0x17, 21)


def test_user_data_round_trip(game, service):
    assert game.login(*ALICE) == 0
    data = bytes(range(256)) * 2343 + b"end!"
    assert len(data) > 600000 - 1000
    data = (data + bytes(600000))[:600000]
    reply = game.ask(request(9, 1, string("HRW") + blob(data)), wait_ms=60000)
    assert (reply.code, reply.status) == (9, 0)
    uploads = service.requests("/set_user_data.php")
    assert len(uploads) == 3
    assert [name for name, _ in uploads[0]["fields"]] == ["title_id", "login", "pass", "initial", "data"]
    assert [name for name, _ in uploads[1]["fields"]] == ["title_id", "login", "data"]
    reply = game.ask(request(0xA, 2, string("HRW")), wait_ms=60000)
    assert reply.status == 0 and Reader(reply.payload).blob() == data


def test_a_guid_that_climbs_out_of_the_folder_is_refused(game, service):
    assert game.login(*ALICE) == 0
    for guid in ("..\\..\\evil", "C:evil", "a/b"):
        reply = game.ask(request(0xD, 1, string("HRW") + string(guid)))
        payload = Reader(reply.payload)
        assert reply.status == 1 and [payload.string() for _ in range(3)] == ["HRW", guid, ""]
    assert service.requests("/game_item_get.php") == []
