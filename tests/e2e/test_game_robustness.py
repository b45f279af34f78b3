"""The client stays up for games that misbehave or meet a slow service: a busy command answers 18 while others
complete, and broken, oversized or random messages and mappings never crash or hang it, nor keep it from exiting."""

import random
import subprocess
import sys
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "programs" / "testgame"))

from driver import MAIN_CLASS, TESTGAME, Client, Game, i64, request, string, text_mapping, u32  # noqa: E402
from harness import wait_for  # noqa: E402
from harness.service import ACCOUNTS  # noqa: E402

HARROW = "3F2A9C4E-7B1D-4E8A-9C2F-5D6E7A8B9C01"


@pytest.fixture
def client(world, service):
    return Client(world).start()


def alive(game):
    reply = game.ask(request(5, 999))
    return reply is not None and reply.code == 5


def test_a_repeated_command_waits_its_turn_while_another_completes(world, service, client):
    game = Game(world)
    session = game.listen()
    try:
        service.fault("/iteminfo.php", "slow", seconds=6, once=True)
        # The second follows at once, well within the first one's six seconds at the service.
        session.send(request(0xE, 1, string(HARROW)))
        session.send(request(0xE, 2, string(HARROW)))
        assert session.wait_reply(lambda r: r.request_id == 2).status == 18
        session.send(request(0xB, 3, string("HRW")))
        assert session.wait_reply(lambda r: r.request_id == 3).status == 0
        assert not any(reply.request_id == 1 for reply in session.seen())
        assert session.wait_reply(lambda r: r.request_id == 1, timeout=30).status == 0
    finally:
        session.close()


def test_broken_messages_and_mappings_leave_the_client_working(world, service, client):
    game = Game(world)
    assert game.login(*ACCOUNTS["alice"]) == 0
    rng = random.Random(20261228)
    messages = [
        b"", b"\x05", request(5, 1)[:11],
        request(9, 2, string("HRW") + u32(0xFFFFFFF0)),  # a blob that announces far more than follows
        request(6, 3, string("HRW") + u32(0x7FFFFFFF)),  # an entry count that no request can hold
        request(0x11, 4, u32(0xFFFFFFFF)), request(0x17, 5, u32(0x40000000)),
        request(0xE, 6, u32(0x80000000) + b"ab"), request(0x19, 7, u32(1) + b"\x01\x02"),
        request(0xC, 8, string("HRW")),
        request(0xE, 9, string("x" * 20000)),  # oversized
    ] + [bytes(rng.randrange(256) for _ in range(rng.randrange(1, 200))) for _ in range(25)]
    for message in messages:
        game.raw(message)
    assert alive(game)

    # Mappings that are missing, too small, or of garbage.
    for code in (4, 6, 8, 0xA, 0xB, 0xD, 0xE, 0xF, 0x12, 0x14, 0x18, 0x19, 0x1B):
        game.sync(code, 0, {})
    for code, name in ((4, "nick"), (0xA, "guid"), (0xD, "login"), (0x12, "user_id"), (0x14, "uid"),
                       (0x19, "title_id"), (0x1B, "status_key")):
        game.sync(code, 0, {name: b"\x01"})
        game.sync(code, 0, {name: bytes(rng.randrange(256) for _ in range(300))})
    for code in (0x10, 0x17, 0x1A):
        game.sync(code, 0xFFFFFFF, {"exchange": b"\xff" * 64})
        game.sync(code, 64, {"exchange": bytes(rng.randrange(256) for _ in range(64))})
    assert alive(game)
    assert game.sync(3)[0] == 1


def test_a_writer_that_stalls_does_not_block_exit(world, service, client):
    staller = subprocess.Popen(["wine", str(TESTGAME), "stall"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    try:
        assert staller.stdout.readline().decode().strip() == "stalling"
        assert closing_time(world, client) < 25
    finally:
        staller.kill()


def closing_time(world, client):
    """Seconds from a close posted to the client's main window to the client's end."""
    hwnd, _ = world.find_class(MAIN_CLASS)
    posted = time.monotonic()
    world.wintool("post", hwnd, 0x10, 0, 0)
    client.wait_gone(30)
    return time.monotonic() - posted


def started(world, *args, line):
    """A test game with its arguments, once it has printed its first line."""
    process = subprocess.Popen(["wine", str(TESTGAME), *map(str, args)], stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    assert process.stdout.readline().decode().strip().startswith(line)
    return process


def test_games_that_stop_reading_flood_or_stall_hold_neither_the_window_nor_the_exit(world, service, client):
    # A game that takes its replies' connections and never reads them, one that writes requests without pause, a
    # writer that connects and stalls, and writers that come all at once, each signalling the event only once.
    session = Game(world).listen()
    others = [started(world, "deaf", 20, line="deaf"), started(world, "stall", line="stalling")]
    flood = subprocess.Popen(["wine", str(TESTGAME), "flood", "10000"], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    burst = subprocess.Popen(["wine", str(TESTGAME), "burst", "16"], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        # Meanwhile the window answers at once, and another game's request is answered.
        times = [session.sync(3)[1] for _ in range(5)]
        assert max(times) < 1.5, times
        session.send(request(5, 77))
        asked = time.monotonic()
        session.wait_reply(lambda r: r.request_id == 77, timeout=10)
        assert time.monotonic() - asked < 3
        assert burst.stdout.readline().decode().strip() == "burst 16 of 16"

        assert closing_time(world, client) < 8
    finally:
        for process in others + [flood, burst]:
            process.kill()
        session.close()
