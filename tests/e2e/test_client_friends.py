"""The friends as the user handles them: a friend who comes into the chat shows one popup, and friends are removed,
added and blocked through the friends dialog and the profiles, each change reaching the service."""

import os
import ssl
import sys
import time
import urllib.parse
import urllib.request
from pathlib import Path

import pytest

from harness import ROOT, wait_for
from harness.service import ACCOUNTS, Service, certificates
from htmlview import Probe
from test_client_network import reg_add
from test_client_session import PUBLISHER, Client, fields_of, fresh_settings, start_service  # noqa: F401

sys.path.insert(0, str(ROOT / "tests" / "programs" / "testgame"))
from driver import Game, request, string, u32  # noqa: E402


@pytest.fixture
def service(world):
    running = start_service(Service(world))
    yield running
    running.stop()


def publish_presence(login, password, fields):
    """What another client of that account would send."""
    body = urllib.parse.urlencode([("login", login), ("pass", password), *fields]).encode()
    context = ssl.create_default_context(cafile=str(certificates() / "ca.pem"))
    with urllib.request.urlopen("https://api.kestra.example/set_status.php", body, context=context,
                                timeout=20) as reply:
        return reply.read()


def popups(world):
    return [w for w in world.windows() if w.cls == "ktHTMLBasedDlg" and w.title == "Your friend is online"]


def test_a_friend_coming_into_the_chat_shows_one_popup(world, service):
    alice, bob = ACCOUNTS["alice"], ACCOUNTS["bob"]
    client = Client(world).start()
    # The presence poll every minute instead of every seven, so that the test sees two passes.
    client.log_in(*alice)
    service.wait_for_request("/friends.php")
    client.exit()
    reg_add(rf"HKCU\Software\Kestra\{alice[0]}", "friends_status_upd_time", "REG_DWORD", 1)
    client = Client(world).start()
    service.wait_for_request("/get_status.php")
    for news in [w for w in world.windows() if w.cls == "ktHTMLBasedDlg"]:
        world.wintool("post", news.hwnd, 0x0010, 0, 0)
    assert publish_presence(*bob, [("set[_ktclient_in_chat][]", "1")]).startswith(b"DONE")
    polls = len(service.requests("/get_status.php"))
    wait_for(lambda: len(service.requests("/get_status.php")) > polls, 90, "the next presence poll")
    shown = wait_for(lambda: popups(world), 20, "the friend's popup")
    assert len(shown) == 1
    time.sleep(3)
    assert len([w for w in popups(world)]) <= 1
    client.exit()


FRIEND_MENU = ["Break friendship", None, "Profile"]


def manage_requests(service):
    return [fields_of(e) for e in service.requests("/manage_friends.php")]


def lists_of(service, email):
    accounts = service.state()["accounts"]
    account = next(a for a in (accounts.values() if isinstance(accounts, dict) else accounts) if a["email"] == email)
    return account["friends"], account["black"]


def close_news(world):
    for news in [w for w in world.windows() if w.cls == "ktHTMLBasedDlg" and w.title != "Friends"]:
        world.wintool("post", news.hwnd, 0x0010, 0, 0)


def test_friends_are_added_removed_and_blocked_through_the_dialogs(world, service):
    alice = ACCOUNTS["alice"]
    client = Client(world).start()
    client.log_in(*alice)
    service.wait_for_request("/friends.php")
    close_news(world)
    client.choose(PUBLISHER, "Friends")
    world.window(title="Friends", cls="ktHTMLBasedDlg", timeout=20)
    friends = Probe(world, title="Friends")
    bob = wait_for(lambda: friends.select("#FRIENDS_LIST option[value='u1002']"), 20, "bob in the friends list")

    # Removed from the friends dialog's own menu, on his row.
    world.click(*bob.centre, 3)
    client.click_row(wait_for(lambda: client.menus() and client.menus()[0], 10, "the friend's menu"), FRIEND_MENU,
                     "Break friendship")
    removed = wait_for(lambda: manage_requests(service), 20, "the removal at the service")[-1]
    assert (removed["friend_id"], removed.get("del_friend"), removed["login"]) == ("1002", "1", alice[0])
    wait_for(lambda: not friends.select("#FRIENDS_LIST option[value='u1002']"), 20, "bob to leave the list")
    assert lists_of(service, alice[0]) == ([], [])

    # Added and blocked from the profiles that a game opens, which the friends dialog then shows.
    game = Game(world)
    for nick, user_id, button, fields, listed in (
            ("carol", 1003, "MENU_ADD_FRIEND", {"add_friend": "1"}, "#FRIENDS_LIST"),
            ("mallory", 1004, "MENU_ADD_BLACK", {"add_friend": "1", "ban": "1"}, "#BLACK_LIST")):
        assert game.ask(request(0x19, user_id, u32(0) + string(nick) + string(""))).status == 0
        profile_window = world.window(title="Profile", cls="ktHTMLBasedDlg", timeout=30)
        profile = Probe(world, title="Profile")
        place = wait_for(lambda: (e := profile.find(button)) and e.visible and e, 30, f"{button} for {nick}")
        count = len(manage_requests(service))
        world.click(*place.centre)
        asked = wait_for(lambda: manage_requests(service)[count:], 20, f"{nick}'s change at the service")[-1]
        assert asked["friend_nick"] == nick and all(asked.get(k) == v for k, v in fields.items()), asked
        assert "del_friend" not in asked
        wait_for(lambda: friends.select(f"{listed} option[value='u{user_id}']"), 20, f"{nick} in {listed}")
        wait_for(lambda: not profile.find(button).visible, 20, f"{button} to go once {nick} is listed")
        world.screenshot(Path(os.environ.get("KESTRA_SANDBOX_ARTIFACTS") or os.environ["KESTRA_SANDBOX"]) /
                         f"profile-{nick}.png")
        world.click(*profile.element("OK").centre)
        wait_for(lambda: not [w for w in world.windows() if w.hwnd == profile_window.hwnd], 15, "the profile to close")
    assert lists_of(service, alice[0]) == ([1003], [1004])
    client.exit()
