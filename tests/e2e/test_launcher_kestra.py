"""The Kestra client as the launcher's page shows it: its status as it is installed, started, logged in and gone,
the login that the page starts, the nick it then shows, and an end that no waiting login holds up."""

import time

import pytest

from harness import wait_for
from harness.launcher import CLOSE, WINDOW_CLASS, Game, patient, wine_settled
from harness.service import ACCOUNTS

LOG_IN = (782, 425)
# The probe reads the page in the ANSI code page, so the nick keeps to its letters.
NICK = "Zo\u00eb \u00d8rsted-\u00d1u\u00f1o"
STATUS = {0: "Kestra is not installed.", 1: "Kestra is installed but not running.",
          2: "Kestra is running; nobody is logged in.", 3: "Logged in to Kestra as"}


@pytest.fixture(autouse=True)
def settled_wine(world):
    wine_settled(world)


def start(game):
    mark = game.mark()
    game.start(data=game.use_data_folder())
    game.window()
    return mark


def status(game, value, after=0, timeout=30):
    game.wait_probed("ACCOUNT_STATUS", lambda text: text == STATUS[value], timeout, after)


def client_window(world):
    return patient(lambda: world.find_class("Kestra_main_window_class__"))


def test_the_status_follows_the_client_as_it_is_installed_started_logged_in_and_gone(world):
    game = Game(world)
    status(game, 0, start(game))
    game.click(*CLOSE)
    game.wait_exit()

    peer = game.install_peer(nick=NICK, loggedIn=False, loginDelayMs=300)
    status(game, 1, start(game))
    client = world.start(peer / "Kestra.exe")
    wait_for(lambda: client_window(world), 30, "the client to run")
    status(game, 2)
    game.tab("account")
    mark = game.mark()
    game.click(*LOG_IN)
    status(game, 3, mark)
    game.wait_probed("ACCOUNT_NICK", lambda text: text == NICK, after=mark)
    game.wait_probed("KESTRA_BAR", lambda text: text == "Kestra: " + NICK, after=mark)

    mark = game.mark()
    hwnd, _ = client_window(world)
    world.wintool("post", hwnd, 0x10, 0, 0)  # WM_CLOSE: the client stops
    client.wait(30)
    status(game, 1, mark)
    game.wait_probed("ACCOUNT_NICK", lambda text: text == "", after=mark)


def test_log_in_starts_the_client_and_the_nick_shows_every_time(world):
    game = Game(world)
    game.install_peer(nick=NICK, loggedIn=False, loginDelayMs=500)
    status(game, 1, start(game))
    game.tab("account")
    mark = game.mark()
    game.click(*LOG_IN)
    wait_for(lambda: client_window(world), 60, "the launcher to start the client")
    game.wait_probed("ACCOUNT_NICK", lambda text: text == NICK, timeout=60, after=mark)
    for _ in range(3):
        game.click(*CLOSE)
        assert game.wait_exit() == 0
        mark = start(game)
        game.wait_probed("ACCOUNT_NICK", lambda text: text == NICK, after=mark)
    log = (game.folder / "Kestra" / "peer.log").read_text()
    assert log.count("request 3 ") == 1, "one login for all the starts"
    assert log.count("request 5 ") == 4, "one nick request for each start"


def test_the_real_client_logs_in_through_its_dialog_and_the_page_shows_its_nick(world, service):
    state = service.state()
    for account in state["accounts"].values():
        if account["email"] == ACCOUNTS["alice"][0]:
            account["nick"] = NICK
    service._control("/control/state", {"accounts": state["accounts"]})
    game = Game(world)
    game.install_client()
    status(game, 1, start(game))
    game.tab("account")
    mark = game.mark()
    game.click(*LOG_IN)
    # The client's own login dialog: the e-mail field, then the password field, under their labels.
    dialog = world.window(title="Log in please", cls="ktHTMLBasedDlg", timeout=90)
    for (x, y), text in zip(((193, 89), (193, 141)), ACCOUNTS["alice"]):
        world.click(dialog.left + x, dialog.top + y)
        world.key("ctrl+a")
        world.type(text)
    world.key("Return")
    status(game, 3, mark, timeout=90)
    game.wait_probed("ACCOUNT_NICK", lambda text: text == NICK, after=mark)


@pytest.mark.parametrize("case", ["a login waits", "the client was killed"])
def test_closing_ends_the_launcher_with_0_well_within_five_seconds(world, case):
    game = Game(world)
    peer = game.install_peer(nick="Bob", loggedIn=case != "a login waits", loginDelayMs=-1)
    client = world.start(peer / "Kestra.exe")
    wait_for(lambda: client_window(world), 30, "the client to run")
    mark = start(game)
    if case == "a login waits":
        status(game, 2, mark)
        game.tab("account")
        game.click(*LOG_IN)
        wait_for(lambda: "request 3" in (peer / "peer.log").read_text(), 30, "the login request")
    else:
        status(game, 3, mark)
        client.kill()
        client.wait(30)
    started = time.monotonic()
    game.click(*CLOSE)
    assert game.wait_exit(timeout=10) == 0
    assert time.monotonic() - started < 5


# A client whose window never answers again once asked, and one that takes 4.5 s over each answer, which never looks
# hung to the system and so is waited for up to the library's limit at every question.
@pytest.mark.parametrize("case, delay, shown", [("hangs", 600000, 2), ("answers late", 4500, 3)])
def test_a_client_that_does_not_answer_holds_up_neither_the_window_nor_the_close(world, case, delay, shown):
    """The launcher's window still comes at once and keeps answering through the page's checks of the client, the
    page shows what the client did answer, and a close ends the launcher."""
    game = Game(world)
    peer = game.install_peer(nick="Bob", loggedIn=True, syncDelayMs=delay)
    world.start(peer / "Kestra.exe")
    wait_for(lambda: client_window(world), 30, "the client to run")
    started = time.monotonic()
    mark = game.mark()
    game.start(data=game.use_data_folder())
    window = wait_for(lambda: patient(lambda: next((w for w in world.windows() if w.cls == WINDOW_CLASS), None)), 30,
                      "the launcher's window")
    assert time.monotonic() - started < 3, "the window waited for the client"

    # Through at least two of the page's 3-second checks, each empty message is answered at once.
    times = []
    while time.monotonic() - started < 10:
        asked = time.monotonic()
        world.wintool("send", window.hwnd, 0, 0, 0, timeout=30)
        times.append(time.monotonic() - asked)
    assert max(times) < 2, times
    status(game, shown, mark)

    closed = time.monotonic()
    game.click(*CLOSE, window=window)
    assert game.wait_exit(timeout=15) == 0
    assert time.monotonic() - closed < 5
