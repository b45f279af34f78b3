"""The client's main window as other programs reach it: what they post to it does it no harm, and a WM_CLOSE from
another program, the end of the Windows session and a game's uninstaller each end the client with the exit's goodbye
to the service and the account kept for the next start."""

import re
import subprocess
import sys
import threading
import time
from pathlib import Path


sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "programs" / "testgame"))

from driver import Game, request, text_mapping  # noqa: E402
from harness import wait_for  # noqa: E402
from harness.irc import ScriptedServer  # noqa: E402
from harness.service import ACCOUNTS  # noqa: E402
from test_client_session import LOGGED_OUT, Client, fresh_settings, menu_height, said_goodbye, service  # noqa: E402,F401

ALICE, BOB = ACCOUNTS["alice"], ACCOUNTS["bob"]
WM_CLOSE, WM_QUERYENDSESSION, WM_ENDSESSION = 0x0010, 0x0011, 0x0016
# The main window's private messages whose lParam is a record of the client's own.
RECORD_MESSAGES = (0x8001, 0x8002, 0x8004, 0x8005, 0x8006, 0x800A, 0x800E, 0x8010)



class StalledChatServer(ScriptedServer):
    """A chat server that takes the client's QUIT and never closes the connection, as a stopped server does."""

    closes_on_quit = False


def credentials(account):
    return {"login": text_mapping(account[0], 258), "pass": text_mapping(account[1], 258)}


def logins_of(service, account):
    return [r for r in service.requests("/check_login.php") if dict(r.get("fields", [])).get("login") == account[0]]


def log_in(game, service, remember=1):
    """A game's login with the account's pair, as a game's own login screen gives it."""
    logins = len(service.requests("/check_login.php"))
    answer, _ = game.sync(0xD, remember, credentials(ALICE))
    assert answer == 0, answer
    service.wait_for_request("/check_login.php", count=logins + 1)
    wait_for(lambda: service.requests("/set_status.php"), 20, "the session's presence")


def ended(client, timeout=20):
    client.process.wait(timeout)
    return client.main_window() is None


def events(listener):
    return [reply.code for reply in listener.seen() if reply.request_id == 0]


def test_posted_records_from_another_program_are_ignored_and_its_close_says_goodbye(world, service):
    listener = Game(world).listen()
    client = Client(world).start()
    game = Game(world)
    log_in(game, service)
    wait_for(lambda: events(listener) == [1, 3], 20, "the login event")
    # Another account's login over the running session: one check, the old session ends and the new one starts; a
    # refused one leaves the running session as it is.
    checks = len(service.requests("/check_login.php"))
    assert game.sync(0xD, 1, credentials(BOB))[0] == 0
    wait_for(lambda: events(listener) == [1, 3, 4, 3], 20, "the log-out and login events")
    assert game.sync(0xD, 1, credentials((ALICE[0], "wrong")))[0] == 2
    assert len(service.requests("/check_login.php")) == checks + 2
    assert game.sync(3)[0] == 1 and events(listener) == [1, 3, 4, 3]
    listener.close()
    window = client.main_window()[0]
    for message in RECORD_MESSAGES:
        for value in (0, 0x10, 0x7FFE0000):
            assert world.wintool("post", window, message, 1, value)[0] == 0
    # A game's request comes behind the posts: its answer says the main window handled them all.
    reply = game.ask(request(5, 71))
    assert reply and reply.status == 0, reply
    assert not [w for w in world.windows() if "Fatal error" in w.title]
    assert client.process.poll() is None

    before = len(service.requests("/set_status.php"))
    world.wintool("post", window, WM_CLOSE, 0, 0)
    assert ended(client)
    assert said_goodbye(service, before)


def test_the_end_of_the_windows_session_says_goodbye_and_a_killed_client_keeps_the_account(world, service):
    client = Client(world).start()
    log_in(Game(world), service)
    # Nothing but the login stored the account: the next start logs in without a dialog.
    client.process.kill()
    client.process.wait(10)
    logins = len(service.requests("/check_login.php"))
    client = Client(world).start()
    wait_for(lambda: len(service.requests("/check_login.php")) > logins, 20, "the remembered login")
    wait_for(lambda: len(service.requests("/set_status.php")) > 1, 20, "the session's presence")

    before = len(service.requests("/set_status.php"))
    subprocess.run(["wine", "wineboot", "--end-session"], stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    wait_for(lambda: client.main_window() is None, 20, "the client to end with the session")
    assert said_goodbye(service, before)


def test_the_uninstaller_of_the_clients_folder_named_in_another_form_closes_it(world):
    client = Client(world).start()
    game = Game(world)
    folder = subprocess.run(["winepath", "-w", str(Path(world.dist) / "Kestra")], capture_output=True,
                            text=True).stdout.strip()
    for other in (folder + "x", folder + r"\..", "Kestra"):
        size = 2 * (len(other) + 1)
        assert game.sync(0x17, size, {"exchange": text_mapping(other, size)})[0] == 0
    assert client.process.poll() is None
    text = folder + r"\..\Kestra\."
    size = 2 * (len(text) + 1)
    game.sync(0x17, size, {"exchange": text_mapping(text, size)})
    assert ended(client, 30)


def log_out_against(chat, world, service):
    """Alice logged in from a game, whose log-out then waits on the stalled chat server: the client and the thread
    whose game waits for the log-out's answer."""
    client = Client(world).start()
    game = Game(world)
    log_in(game, service)
    chat.welcome("alice")
    logout = threading.Thread(target=lambda: game.sync(0x11, 0), daemon=True)
    logout.start()
    chat.wait_received(rb"QUIT[^\r\n]*\r\n")
    return client, logout


def test_a_login_and_a_close_during_a_log_out_wait_for_it_and_run_in_turn(world, service):
    chat = StalledChatServer()
    try:
        # A game logs out; leaving the chat waits for a server that never lets go, and meanwhile another game logs in
        # as bob and another program closes the client.
        client, logout = log_out_against(chat, world, service)
        window = client.main_window()[0]
        answer, _ = Game(world).sync(0xD, 1, credentials(BOB))
        # The leaving of the chat takes no message, so bob's login is either refused while alice's log-out runs or
        # waits for it to end: in no case does it run inside it.
        assert answer in (0, 1), answer
        logout.join(30)
        assert not logout.is_alive(), "the log-out never ended"
        if answer == 0:
            log = service.requests()
            cleared = [i for i, r in enumerate(log) if r.get("path", "").endswith("/set_status.php")
                       and dict(r.get("fields", [])).get("clear[_ktclient_logged]") == "1"]
            bob = [i for i, r in enumerate(log) if r.get("path", "").endswith("/check_login.php")
                   and dict(r.get("fields", [])).get("login") == BOB[0]]
            assert cleared and bob and cleared[0] < bob[0], "bob's login ran inside alice's log-out"
        else:
            assert not logins_of(service, BOB), "bob's login ran inside alice's log-out"
        before = len(service.requests("/set_status.php"))
        world.wintool("post", window, WM_CLOSE, 0, 0)
        assert ended(client, 60)
        # Bob, when his login came after the log-out, is the one who says goodbye.
        assert said_goodbye(service, before) == (answer == 0)
    finally:
        chat.close()


def test_the_tray_during_a_log_out_opens_after_it_and_its_exit_opens_no_login(world, service):
    chat = StalledChatServer()
    try:
        client, logout = log_out_against(chat, world, service)
        # The user opens the tray menu while the log-out waits for the chat server: the menu comes once the log-out
        # has ended, with the logged-out rows, and never holds it.
        world.click(*client.tray_icon().centre, 3)
        menu = wait_for(lambda: client.menus() and client.menus()[0], 30, "the tray menu")
        wait_for(lambda: not logout.is_alive(), 10, "the log-out to end while the tray menu is open")
        assert menu.bottom - menu.top == menu_height(LOGGED_OUT), menu
        client.click_row(menu, LOGGED_OUT, "Exit")
        login = wait_for(lambda: client.process.poll() is not None
                         or next((w for w in world.windows() if w.title == "Log in please"), None),
                         30, "the client to end")
        assert login is True, "a login dialog opened during the exit"
        assert ended(client)
    finally:
        chat.close()
