"""What a listening game sees of the client without asking, and the login that a game asks for."""

import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "programs" / "testgame"))

from driver import MAIN_CLASS, Client, Game, LibGame, request  # noqa: E402
from harness import wait_for  # noqa: E402
from harness.service import ACCOUNTS  # noqa: E402
from test_client_session import Client as SessionClient  # noqa: E402

ALICE = ACCOUNTS["alice"]


@pytest.fixture
def session(world):
    session = Game(world).listen()
    yield session
    session.close()


def events(session):
    return [reply.code for reply in session.seen() if reply.request_id == 0]


def test_a_listening_game_sees_start_login_logout_and_exit(world, service, session):
    client = Client(world).start()
    game = Game(world)
    wait_for(lambda: events(session) == [1], 20, "the start event")
    assert game.login(*ALICE) == 0
    wait_for(lambda: events(session) == [1, 3], 20, "the login event")
    assert game.sync(0x11, 0)[0] == 1
    wait_for(lambda: events(session) == [1, 3, 4], 20, "the log-out event")
    hwnd, _ = world.find_class(MAIN_CLASS)
    world.wintool("post", hwnd, 0x10, 0, 0)
    client.wait_gone()
    wait_for(lambda: events(session) == [1, 3, 4, 2], 20, "the exit event")
    assert all(reply.status == 0 and reply.payload == b"" for reply in session.seen())


def login_dialog(world):
    return world.window(title="Log in please", cls="ktHTMLBasedDlg", timeout=30)


def click_in(world, dialog, place):
    world.click(dialog.left + place[0], dialog.top + place[1])


def test_a_game_asks_for_the_login(world, service, session):
    Client(world).start()
    session.send(request(3, 21))
    dialog = login_dialog(world)
    # While the first waits in the dialog, a second is refused.
    session.send(request(3, 22))
    assert session.wait_reply(lambda r: r.request_id == 22).status == 18
    world.wintool("post", dialog.hwnd, 0x10, 0, 0)
    reply = session.wait_reply(lambda r: r.request_id == 21, what="the cancelled login's answer")
    assert (reply.code, reply.status) == (3, 1)

    # The next one logs in through the dialog, and the login event carries its id.
    session.send(request(3, 23))
    dialog = login_dialog(world)
    for place, text in ((SessionClient.EMAIL, ALICE[0]), (SessionClient.PASSWORD, ALICE[1])):
        click_in(world, dialog, place)
        world.key("ctrl+a")
        world.type(text)
    world.key("Return")
    reply = session.wait_reply(lambda r: r.request_id == 23, what="the login's answer")
    assert (reply.code, reply.status) == (3, 0)
    # Asked again once logged in, it is answered at once.
    session.send(request(3, 24))
    assert session.wait_reply(lambda r: r.request_id == 24).status == 0


def test_two_games_on_the_library_each_get_their_own_replies_and_every_event(world, service):
    Client(world).start()
    games = [LibGame(), LibGame()]
    try:
        # A login of the account before makes no new one: log out first, so that the login is one both see.
        player = Game(world)
        assert player.sync(0x11, 0)[0] == 1
        logins = [game.events().count(3) for game in games]
        assert player.login(*ALICE) == 0
        for game, before in zip(games, logins):
            wait_for(lambda game=game, before=before: game.events().count(3) > before, 20,
                     "the login event in each game")
        # Both ask at the same time, with the same request ids.
        for game in games:
            game.send("nick 10")
        for game in games:
            assert game.wait_line(lambda line: line.startswith("nicks "), 60) == "nicks 10 of 10"
        # Replies of more than one read and of far more, through the library's listener: 600 and 600,000 bytes.
        first = games[0]
        for size in (600 - 16, 600000 - 16):
            first.send(f"blob HRW {size}")
            assert first.wait_line(lambda line, size=size: line.startswith(f"blob {size} "), 90) == \
                f"blob {size} same 0"
    finally:
        for game in games:
            game.close()
