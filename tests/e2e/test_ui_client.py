"""The interface in the real Kestra.exe, opened from its tray menu and worked with mouse and keys; the page is read
through the engine's probe and what was stored from the registry after the client ended."""

import os
import ssl
import subprocess
import sys
import time
import urllib.parse
import urllib.request
from pathlib import Path

import pytest

from harness import ROOT, wait_for
from harness.service import ACCOUNTS, certificates
from htmlview import Probe
from publishing import DISABLED, FOCUSED, ClientPage, serving
from harness.irc import IrcClient
from test_chat_channels import channel_menu, prompt
from test_chat_window import CHANNEL, ircd, log_in_to_chat  # noqa: F401 (the fixture by name)
from test_client_network import recording_browser, reg_add
from test_client_session import LOGGED_OUT, PUBLISHER, Client, fresh_settings  # noqa: F401 (the fixture by name)

sys.path.insert(0, str(ROOT / "tests" / "programs" / "testgame"))
from driver import Game, request, string, u32  # noqa: E402

PROXY_FIELDS = ("NET_PROXY_SERVER", "NET_PROXY_PORT", "NET_PROXY_LOGIN", "NET_PROXY_PASS")


def dialog_gone(world, what, title=None):
    """Waits until no dialog is shown, or with `title` none of that title. The chat window, of the same class, lives
    hidden beside the dialogs: only shown dialogs count."""
    wait_for(lambda: not any(w.cls == "ktHTMLBasedDlg" and (title is None or w.title == title)
                             for w in world.windows()), 20, what)


def artifacts():
    return Path(os.environ.get("KESTRA_SANDBOX_ARTIFACTS") or os.environ["KESTRA_SANDBOX"])


def news_windows(world):
    return [w for w in world.windows() if w.title.startswith("Kestra specialities")]


def stored(client):
    return client.registry_export().decode("utf-16", "replace")


@pytest.mark.parametrize("close", ["OK", "Escape"])
def test_the_custom_proxy_enables_its_fields_and_only_ok_stores_them(world, close):
    client = Client(world).start()
    client.choose(LOGGED_OUT, "Options...")
    page = ClientPage(world)
    page.click("NETWORK_DESC")
    assert page.probe.find("NET_PROXY_SERVER").state & DISABLED
    page.click("NET_PROXY_CUSTOM")
    for field in PROXY_FIELDS:
        page.until(field, lambda e: not e.state & DISABLED, f"{field} enabled")
    page.type_into("NET_PROXY_SERVER", "192.168.7.1")
    page.type_into("NET_PROXY_PORT", "65000")
    page.type_into("NET_PROXY_LOGIN", "proxyuser")
    if close == "OK":
        page.click("OK")
    else:
        world.key("Escape")
    dialog_gone(world, "the options to close")
    assert client.exit() == 0
    settings = stored(client)
    if close == "OK":
        assert '"proxy_mode"=dword:00000004' in settings and '"proxy"="192.168.7.1:65000"' in settings
        assert '"proxy_login"="proxyuser"' in settings
    else:
        assert "192.168.7.1" not in settings and "proxyuser" not in settings
        assert '"proxy_mode"=dword:00000004' not in settings


def test_a_saved_account_is_suggested_and_down_enter_then_enter_log_in(world, service):
    serving(service)
    email, password = ACCOUNTS["alice"]
    client = Client(world).start()
    client.choose(LOGGED_OUT, "Log in...")
    page = ClientPage(world)
    page.type_into("LOGIN", email)
    page.type_into("PASSWORD", password)
    page.click("REMEMBER")  # not remembered: the next start asks again, and offers the account
    page.until("REMEMBER", lambda e: not e.checked, "the remember box cleared")
    world.key("Return")
    service.wait_for_request("/friends.php", timeout=60)
    assert client.exit() == 0

    logins = len(service.requests("/check_login.php"))
    client = Client(world).start()
    client.choose(LOGGED_OUT, "Log in...")
    # The field holds the last account; the user types over it.
    page.click("LOGIN")
    world.key("ctrl+a")
    world.type("ali")
    page.until("PREV_LOGINS", lambda e: e.visible, "the saved account offered")
    world.key("Down")
    world.key("Return")
    page.until("LOGIN", lambda e: e.value == email, "the saved account in the field")
    assert any(w.cls == "ktHTMLBasedDlg" for w in world.windows()), "picking the account must not close the dialog"
    world.key("Tab")
    page.until("PASSWORD", lambda e: e.state & FOCUSED, "the focus in the password")
    world.type(password)
    world.key("Return")
    wait_for(lambda: len(service.requests("/check_login.php")) > logins, 30, "the login with the picked account")
    # The news that a login brings may already be up by then.
    dialog_gone(world, "the login dialog to close", title="Log in please")
    assert client.exit() == 0


def test_the_news_page_forward_and_close_marks_them_read(world, service):
    serving(service)
    client = Client(world).start()
    client.log_in(*ACCOUNTS["alice"])
    page = ClientPage(world)
    # The stand-in has three unread items for every account.
    page.until("DLG_CAPTION", lambda e: "(1 of 3)" in e.text, "the first of three news items", timeout=60)
    assert page.probe.find("GO_BACK").state & DISABLED
    page.click("GO_FORVARD")
    page.until("DLG_CAPTION", lambda e: "(2 of 3)" in e.text, "the second of three")
    page.until("GO_BACK", lambda e: not e.state & DISABLED, "back enabled")
    world.screenshot(artifacts() / "news-2-of-3.png")
    page.click("CLOSE")
    wait_for(lambda: not news_windows(world), 20, "the news to close")
    assert client.exit() == 0

    # Remembered, the account logs in at the next start; the news it has read do not come again.
    news_asked = len(service.requests("/get_news.php"))
    client = Client(world).start()
    service.wait_for_request("/get_news.php", count=news_asked + 1, timeout=60)
    service.wait_for_request("/friends.php", count=2, timeout=60)
    assert not news_windows(world)
    assert client.exit() == 0


def test_the_login_fields_remove_a_word_walk_with_tab_and_cut_and_paste_cyrillic_from_the_menu(world):
    client = Client(world).start()
    client.choose(LOGGED_OUT, "Log in...")
    page = ClientPage(world)
    page.type_into("LOGIN", "hello big world")
    world.key("ctrl+BackSpace")
    page.until("LOGIN", lambda e: e.value == "hello big ", "the last word removed")
    world.key("Tab")
    page.until("PASSWORD", lambda e: e.state & FOCUSED, "Tab to the password")

    page.click("NEW_USER")
    page.until("NEW_USER_TAB", lambda e: e.visible, "the registration part")
    page.click("FAST_LOGIN")
    page.until("FAST_LOGIN", lambda e: e.state & FOCUSED, "the focus in the address")
    # Letters outside the keyboard's layout reach the program once the X server has mapped them: at a person's pace.
    subprocess.run(["xdotool", "type", "--delay", "200", "Привет мир"], check=True)
    page.until("FAST_LOGIN", lambda e: e.value == "Привет мир", "the Cyrillic text in the field")
    # The menu is worked with its keys, in its order: Cut, Copy, Paste, Delete, Select all (Up wraps to it).
    for field, keys in (("FAST_LOGIN", ("Up", "Return")), ("FAST_LOGIN", ("Down", "Return")),
                        ("FAST_LOGIN2", ("Down", "Down", "Down", "Return"))):
        box = page.until(field, lambda e: e.visible, f"the field {field}")
        world.click(*box.centre, 3)
        wait_for(lambda: client.menus(), 10, "the edit menu")
        subprocess.run(["xdotool", "key", "--delay", "250", *keys], check=True)
        wait_for(lambda: not client.menus(), 10, "the edit menu closed")
    page.until("FAST_LOGIN", lambda e: e.value == "", "the field emptied by Cut")
    page.until("FAST_LOGIN2", lambda e: e.value == "Привет мир", "the text pasted into the field clicked")
    world.key("Escape")
    dialog_gone(world, "the login dialog to close")
    assert client.exit() == 0


def test_fast_registration_waits_for_the_licence_box_whose_link_only_opens(world):
    opened = recording_browser()

    client = Client(world).start()
    client.choose(LOGGED_OUT, "Log in...")
    page = ClientPage(world)
    page.click("NEW_USER")
    page.until("NEW_USER_TAB", lambda e: e.visible, "the registration part")
    assert page.probe.find("OK").state & DISABLED
    page.click("EULA_LINK")
    address = wait_for(lambda: opened.exists() and opened.read_text().strip(), 30, "the browser to be asked")
    assert address.endswith("/eula.php"), address
    licence = page.probe.find("EULA_ACCEPT")
    assert not licence.checked and page.probe.find("OK").state & DISABLED, "the link leaves the box alone"
    world.click(licence.x + 8, licence.y + licence.h // 2)
    page.until("EULA_ACCEPT", lambda e: e.checked, "the licence box ticked")
    page.until("OK", lambda e: not e.state & DISABLED, "OK enabled by the licence box")
    world.key("Escape")
    dialog_gone(world, "the login dialog to close")
    assert client.exit() == 0


def test_about_from_the_tray_shows_the_version_and_ok_closes_it(world):
    client = Client(world).start()
    client.choose(LOGGED_OUT, "About Kestra...")
    page = ClientPage(world)
    page.until("ABOUT_PROGRAM", lambda e: "Version 0.7.16" in e.text, "the version in the about text")
    page.click("TAB_3DPARTY_DESC")
    page.until("NOTICES_DESC", lambda e: e.visible and "components" in e.text, "the licences")
    page.click("OK")
    dialog_gone(world, "the about dialog to close")
    assert client.exit() == 0


def close_news(world):
    """The unread news that greet a login, closed so that the next dialog is the only page."""
    ClientPage(world).click("CLOSE")
    wait_for(lambda: not news_windows(world), 20, "the news to close")


def open_profile(world, game, user_id, nick):
    assert game.ask(request(0x19, user_id, u32(0) + string(nick) + string(""))).status == 0
    return world.window(title="Profile", cls="ktHTMLBasedDlg", timeout=30)


def test_a_profile_shows_its_rows_and_avatar_swaps_its_buttons_and_closes_while_the_avatar_stalls(world, service):
    serving(service)
    client = Client(world).start()
    client.log_in(*ACCOUNTS["alice"])
    service.wait_for_request("/friends.php", timeout=60)
    close_news(world)
    game = Game(world)

    # Carol's profile: the rows the service supplied, the others hidden, and her avatar.
    window = open_profile(world, game, 1003, "carol")
    page = ClientPage(world)
    for element_id, text in (("NICK", "carol"), ("NAME", "Carol Castell"), ("ADDRESS", "Graz"),
                             ("USER_URL", "https://carol.example"), ("USER_LEVEL", "Moderator")):
        page.until(element_id, lambda e: e.visible and e.text == text, f"{element_id} showing {text}")
    # An empty motto and the occupation, which the service does not send, keep their rows hidden.
    assert not page.probe.find("MOTTO_FRAME").visible and not page.probe.find("OCCUPATION_FRAME").visible
    wait_for(lambda: [e for e in service.requests("/img/avatars/carol.png") if e.get("status") == 200], 30,
             "the avatar fetched")
    avatar = page.until("USER_AVATAR", lambda e: e.visible and e.w >= 48 and e.h >= 48, "the avatar shown")
    world.screenshot(artifacts() / "profile-carol.png")
    page.click("OK")
    wait_for(lambda: not [w for w in world.windows() if w.hwnd == window.hwnd], 15, "carol's profile to close")
    assert avatar

    # A nick with markup in it, shown as it stands; its avatar never comes (the log holds a request once answered).
    for path in ("/img/avatars/<b>x.png", "/img/avatars/%3Cb%3Ex.png", "/img/avatars/%3cb%3ex.png"):
        service.fault(path, "slow", seconds=120)
    window = open_profile(world, game, 1005, "<b>x")
    page.until("NICK", lambda e: e.text == "<b>x", "the nick as it stands")
    page.until("NAME", lambda e: e.visible and e.text == "Bea Xavier", "the name row")
    page.until("MENU_ADD_FRIEND", lambda e: e.visible, "the add-friend button")
    assert not page.probe.find("MENU_REMOVE_FRIEND").visible
    page.click("MENU_ADD_FRIEND")
    page.until("MENU_REMOVE_FRIEND", lambda e: e.visible and e.w > 0, "the buttons swapped")
    assert not page.probe.find("MENU_ADD_FRIEND").visible
    world.screenshot(artifacts() / "profile-stalled-avatar.png")
    ok = page.until("OK", lambda e: e.visible and e.w > 0, "OK")
    started = time.monotonic()
    world.click(*ok.centre)
    wait_for(lambda: not [w for w in world.windows() if w.hwnd == window.hwnd], 10, "the profile to close")
    assert time.monotonic() - started < 5, "closing waited for the stalled avatar"
    assert client.exit() == 0


def as_account(path, account, fields):
    """What another client of that account (a name, or an address and password) would send to the service."""
    login, password = ACCOUNTS[account] if isinstance(account, str) else account
    body = urllib.parse.urlencode([("login", login), ("pass", password), *fields]).encode()
    context = ssl.create_default_context(cafile=str(certificates() / "ca.pem"))
    with urllib.request.urlopen(f"https://api.kestra.example{path}", body, context=context, timeout=20) as reply:
        return reply.read()


def drag(start, end):
    """A press, a move at a hand's pace in steps of a few pixels, and a release."""
    subprocess.run(["xdotool", "mousemove", str(start[0]), str(start[1]), "mousedown", "1"], check=True)
    time.sleep(0.2)
    steps = max(8, max(abs(end[0] - start[0]), abs(end[1] - start[1])) // 8)
    for i in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * i // steps
        y = start[1] + (end[1] - start[1]) * i // steps
        subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=True)
        time.sleep(0.02)
    time.sleep(0.2)
    subprocess.run(["xdotool", "mouseup", "1"], check=True)


def box_of(world, title):
    window = world.window(title=title, cls="ktHTMLBasedDlg", timeout=20)
    return window.left, window.top, window.right, window.bottom


def at_rest(world, title):
    """The window's box once three snapshots in a row agree on it."""
    seen = []

    def same():
        seen.append(box_of(world, title))
        return len(seen) > 3 and seen[-1] == seen[-2] == seen[-3] and seen[-1]

    return wait_for(same, 10, "the window at rest", interval=0.2)


# A nick with no place to break, far wider than the window and than the screen.
LONG_NICK = "Wide" * 1000
# The friends window's usual width: its page's 200 pixels and the system's frame around it.
FRIENDS_WIDTH = 206


def test_friends_shrink_to_their_minimum_snap_to_an_edge_reopen_in_place_and_show_a_nick_as_it_is(world, service):
    serving(service)
    state = service.state()
    state["accounts"]["1003"]["nick"] = LONG_NICK
    service._control("/control/state", {"accounts": state["accounts"]})
    for friend in ("1005", "1003"):
        assert as_account("/manage_friends.php", "alice", [("friend_id", friend), ("add_friend", "1")]) \
            .startswith(b"DONE")
    client = Client(world).start()
    client.log_in(*ACCOUNTS["alice"])
    service.wait_for_request("/friends.php", timeout=60)
    close_news(world)
    client.choose(PUBLISHER, "Friends")
    friends = Probe(world, title="Friends")
    nick = wait_for(lambda: friends.select("#FRIENDS_LIST option[value='u1005']"), 20, "the friend <b>x listed")
    assert nick.text == "<b>x", nick.text
    long = wait_for(lambda: friends.select("#FRIENDS_LIST option[value='u1003']"), 20, "the long nick listed")
    left, top, right, bottom = at_rest(world, "Friends")
    # The window's growth is for its texts: the long nick wraps, whole, inside the list at the page's own width.
    world.screenshot(artifacts() / "friends-long-nick.png")
    listbox = friends.element("FRIENDS_LIST")
    assert right - left == FRIENDS_WIDTH and 0 <= left and right <= 1280, (left, top, right, bottom)
    assert listbox.x <= long.x and long.x + long.w <= listbox.x + listbox.w, (long.x, long.w, listbox.x, listbox.w)
    assert long.text == LONG_NICK, len(long.text)

    # The corner is dragged far past the window's own top-left, until the window no longer gives way.
    boxes = [(left, top, right, bottom)]
    while len(boxes) < 2 or boxes[-1] != boxes[-2]:
        assert len(boxes) < 8, f"the window kept shrinking: {boxes}"
        corner = friends.element("FRAME_RB")
        drag(corner.centre, (corner.centre[0] - 600, corner.centre[1] - 600))
        boxes.append(at_rest(world, "Friends"))
    shrunk = boxes[-1]
    width, height = shrunk[2] - shrunk[0], shrunk[3] - shrunk[1]
    assert shrunk[:2] == (left, top) and width <= right - left and height < bottom - top, boxes
    assert width >= 150 and height >= 150, f"a minimum that holds the list: {boxes}"
    world.screenshot(artifacts() / "friends-smallest.png")

    world.click(*friends.element("FRIENDS_RELOAD").centre)
    moves = [at_rest(world, "Friends")]
    # Dragged by the start of its caption towards the left edge, in hand-sized moves, until it is close to it; then
    # one move that ends a few pixels off the edge, within the snapping distance.
    for target in (100, 40, 40, 40, 6):
        if target != 6 and moves[-1][0] <= 40:
            continue
        caption = friends.element("DLG_CAPTION")
        grab = (caption.x + 4, caption.centre[1])
        drag(grab, (grab[0] - (moves[-1][0] - target), grab[1]))
        moves.append(at_rest(world, "Friends"))
    snapped = moves[-1]
    # The visible page begins one fixed frame inside the window; that edge lies on the screen's edge.
    assert -4 <= snapped[0] <= 0, f"snapped to the left edge: {moves}"
    assert {(b[2] - b[0], b[3] - b[1]) for b in moves} == {(moves[0][2] - moves[0][0], moves[0][3] - moves[0][1])}
    world.screenshot(artifacts() / "friends-snapped.png")

    world.click(*friends.element("APP_MINIMIZE").centre)
    wait_for(lambda: not [w for w in world.windows() if w.title == "Friends"], 15, "the friends window to close")
    client.choose(PUBLISHER, "Friends")
    assert at_rest(world, "Friends") == snapped, "the window opens again where it was, at the size it had"
    assert wait_for(lambda: friends.select("#FRIENDS_LIST option[value='u1005']"), 20, "the list again").text == "<b>x"
    world.screenshot(artifacts() / "friends-reopened.png")
    assert client.exit() == 0


def active_title():
    result = subprocess.run(["xdotool", "getactivewindow", "getwindowname"], capture_output=True, timeout=10)
    return result.stdout.decode("utf-8", "replace").strip()


def test_three_friends_coming_online_pop_up_one_after_another_in_the_chosen_corner_without_the_focus(world, service):
    serving(service)
    for friend in (1003, 1005):
        assert as_account("/manage_friends.php", "alice", [("friend_id", str(friend)), ("add_friend", "1")]) \
            .startswith(b"DONE")
    client = Client(world).start()
    client.log_in(*ACCOUNTS["alice"])
    service.wait_for_request("/friends.php", timeout=60)
    close_news(world)
    assert client.exit() == 0
    # The bottom-left corner, stored as the options store it, and the presence poll every minute instead of every
    # seven.
    user_key = rf"HKCU\Software\Kestra\{ACCOUNTS['alice'][0]}"
    reg_add(user_key, "popups_pos", "REG_DWORD", 3)
    reg_add(user_key, "friends_status_upd_time", "REG_DWORD", 1)

    client = Client(world).start()
    service.wait_for_request("/get_status.php", timeout=60)
    # The friends window is where the user works; the popups must leave it in front.
    client.choose(PUBLISHER, "Friends")
    friends = world.window(title="Friends", cls="ktHTMLBasedDlg", timeout=20)
    world.click(friends.left + 60, friends.top + 40)
    wait_for(lambda: active_title() == "Friends", 10, "the friends window in front")
    for login in ("bob@example.com", "carol@example.com", "bx@example.com"):
        assert as_account("/set_status.php", (login, "kestra-demo1"), [("set[_ktclient_in_chat][]", "1")]) \
            .startswith(b"DONE")
    polls = len(service.requests("/get_status.php"))
    wait_for(lambda: len(service.requests("/get_status.php")) > polls, 90, "the next presence poll")

    shown, shots = [], []

    def three_shown():
        popups = [w for w in world.windows() if w.title == "Your friend is online"]
        assert len(popups) <= 1, f"popups show one at a time: {popups}"
        assert active_title() == "Friends", f"a popup took the focus: {active_title()!r}"
        if popups and (not shown or popups[0].hwnd != shown[-1].hwnd):
            shown.append(popups[0])
            shots.append(world.screenshot(artifacts() / f"popup-{len(shown)}.png"))
        return len(shown) == 3 and not popups

    wait_for(three_shown, 90, "three popups one after another", interval=0.2)
    for popup in shown:
        assert popup.left == 64 and popup.bottom == 800 - 64, f"bottom left, two icons from the edges: {popup}"
    # Each popup shows its friend's picture, fetched from the service.
    for nick in ("bob", "carol", "<b>x"):
        fetched = [e for e in service.requests() if e.get("path", "").startswith("/img/avatars/") and
                   urllib.parse.unquote(e["path"]) == f"/img/avatars/{nick}.png" and e.get("status") == 200]
        assert fetched, f"the picture of {nick}"
    assert active_title() == "Friends"
    assert client.exit() == 0


def test_opening_and_closing_the_about_box_two_hundred_times_leaves_the_counts_flat(world):
    client = Client(world).start()
    icon = client.tray_icon().centre
    probe = Probe(world)

    def about_box():
        return [w for w in world.windows() if w.cls == "ktHTMLBasedDlg" and w.title == "Kestra"]

    def about_once():
        world.click(*icon, 3)
        menu = wait_for(lambda: client.menus() and client.menus()[0], 10, "the tray menu")
        client.click_row(menu, LOGGED_OUT, "About Kestra...")
        return wait_for(about_box, 20, "the about box")

    def counts():
        fields = wait_for(lambda: (f := probe.query("counts").split("\t"))[0] == "ok" and f, 15, "the counts")
        return dict(zip(("handles", "gdi_objects", "private_bytes"), map(int, fields[1:4])))

    about_once()
    page = ClientPage(world)
    page.until("ABOUT_PROGRAM", lambda e: "Version" in e.text, "the about text")
    ok = page.until("OK", lambda e: e.visible and e.w > 0, "the about box's OK")
    caption = page.until("DLG_CAPTION", lambda e: e.visible and e.w > 0, "the about box's caption")
    world.screenshot(artifacts() / "about.png")
    # The box opens in the same place each time: its OK is clicked where it was found.
    first = None
    for round in range(1, 201):
        if round > 1:
            about_once()
        if round in (2, 200):
            seen = counts()
            first = first or seen
        # The window manager gives a new window no focus of its own: a click on the caption makes it active.
        world.click(caption.x + 4, caption.centre[1])
        wait_for(lambda: active_title() == "Kestra", 10, f"the about box active ({round})")
        world.click(*ok.centre)
        wait_for(lambda: not about_box(), 20, f"the about box to close ({round})")
    last = seen
    (artifacts() / "about-counts.txt").write_text(f"after the 2nd: {first}\nafter the 200th: {last}\n")
    for name, slack in (("handles", 20), ("gdi_objects", 20), ("private_bytes", 4 * 1024 * 1024)):
        assert first[name] > 0, f"{name} cannot be counted here"
        assert last[name] - first[name] <= slack, f"{name}: {first[name]} then {last[name]}"
    assert client.exit() == 0


def test_a_new_channel_whose_password_was_switched_off_again_is_made_without_a_key(world, service, ircd):
    serving(service)
    carol = IrcClient("carol")
    carol.join(CHANNEL)
    client, chat = log_in_to_chat(world, service, carol)
    chat.open()
    chat.world.click(*chat.probe.element("CHANNELS_DESC").centre)
    wait_for(lambda: (e := chat.probe.find("CHANNELS_LIST")) and e.visible and e.h > 0, 20, "the channel list")
    channel_menu(chat, 0)
    dialog = prompt(chat, "New channel")
    chat.world.click(*chat.probe.element("CHANNEL").centre)
    chat.world.type("open_house")
    box = chat.probe.element("PASS_PROTECTED")
    chat.world.click(box.x + 8, box.y + box.h // 2)
    wait_for(lambda: chat.probe.find("PASS").visible, 10, "the password field")
    chat.world.click(*chat.probe.element("PASS").centre)
    chat.world.type("forgotten")
    chat.world.click(box.x + 8, box.y + box.h // 2)
    wait_for(lambda: not chat.probe.find("PASS").visible, 10, "the password field hidden")
    chat.shot("new-channel-without-key")
    chat.world.key("Return")
    wait_for(lambda: dialog.hwnd not in [w.hwnd for w in world.windows()], 10, "the dialog to close")

    bob = IrcClient("bob")

    def modes():
        bob.send("MODE #open_house")
        return next((p[2][2] for p in bob.parsed() if p[1] == "324" and p[2][1] == "#open_house"), None)

    assert "k" not in wait_for(modes, 20, "the modes of #open_house", interval=0.5)
    bob.join("#open_house")
    assert not [p for p in bob.parsed() if p[1] == "475"], "the channel asks for no key"
    assert client.exit() == 0
