"""What the account's own commands send: a registration that logs the new account in, a password reset, and the
purchases page opened in the browser with a one-time login token; and a change of account that keeps each account's
options and friends its own."""

import http.client
import ssl
import time

import pytest

from harness import wait_for
from htmlview import Probe
from harness.service import ACCOUNTS, Service, certificates
from test_client_session import (LOGGED_OUT, NON_PUBLISHER, PUBLISHER, Client, fields_of,  # noqa: F401
                                 fresh_settings, start_service)

ACCOUNT_MENU = ["My purchases", "My profile on the site", "Related items", None, "Change account...", "Log out"]


@pytest.fixture
def service(world):
    running = start_service(Service(world))
    yield running
    running.stop()


def press(world, dialog_class, label):
    dialog = world.window(cls=dialog_class)
    button = next(c for c in world.children(dialog) if c.title.replace("&", "") == label)
    world.click(*button.centre)


def account_id(service, email):
    accounts = service.state()["accounts"]
    records = accounts.values() if isinstance(accounts, dict) else accounts
    return next(a["id"] for a in records if a.get("email") == email)


def test_a_registration_logs_the_new_account_in(world, service):
    client = Client(world).start()
    client.choose(LOGGED_OUT, "Log in...")
    dialog = client.login_dialog()
    client.click_in(dialog, Client.NEW_USER)
    client.click_in(dialog, Client.NEW_EMAIL)
    world.type("newcomer@example.com")
    client.click_in(dialog, Client.NEW_CONFIRM)
    world.type("newcomer@example.com")
    client.click_in(dialog, Client.LICENCE)
    world.key("Return")
    registered = service.wait_for_request("/register.php")[-1]
    assert fields_of(registered)["login"] == "newcomer@example.com"
    login = service.wait_for_request("/check_login.php")[-1]
    assert fields_of(login)["login"] == "newcomer@example.com"
    service.wait_for_request("/friends.php")
    client.exit()


def test_a_password_reset_is_asked_for_the_typed_address(world, service):
    client = Client(world).start()
    client.choose(LOGGED_OUT, "Log in...")
    dialog = client.login_dialog()
    client.click_in(dialog, Client.EMAIL)
    world.type(ACCOUNTS["bob"][0])
    client.click_in(dialog, Client.FORGOT)
    change = world.window(title="Change password for " + ACCOUNTS["bob"][0], cls="ktHTMLBasedDlg")
    world.click(change.left + 40, change.top + 60)  # into the dialog, which then takes the Enter key
    world.key("Return")
    asked = service.wait_for_request("/new_pass.php")[-1]
    assert fields_of(asked) == {"login": ACCOUNTS["bob"][0]}
    press(world, "#32770", "OK")


def test_the_purchases_page_opens_with_a_fresh_token(world, service):
    from test_client_network import recording_browser
    opened = recording_browser()

    client = Client(world).start()
    client.log_in(*ACCOUNTS["alice"])
    service.wait_for_request("/userinfo.php")
    time.sleep(1)
    menu = client.open_menu()
    client.click_row(menu, PUBLISHER, "account")
    submenu = wait_for(lambda: len(client.menus()) > 1 and next(m for m in client.menus() if m.hwnd != menu.hwnd),
                       10, "the account menu")
    client.click_row(submenu, ACCOUNT_MENU, "My purchases")
    service.wait_for_request("/get_login_token.php")
    address = wait_for(lambda: opened.exists() and opened.read_text().strip(), 30, "the browser to be asked")
    assert address.startswith("https://www.kestra.example/kestra/token_login.php?token="), address
    token = address.split("token=", 1)[1].split("&", 1)[0]
    assert token, address
    user_id = account_id(service, ACCOUNTS["alice"][0])
    assert address.endswith(f"&ret=/user.php?view=purchases%26login={user_id}"), address
    # The site serves the link over TLS: the token logs the browser in there, and nowhere in the clear.
    host, _, path = address.removeprefix("https://").partition("/")
    context = ssl.create_default_context(cafile=str(certificates() / "ca.pem"))
    site = http.client.HTTPSConnection(host, 443, context=context, timeout=20)
    site.request("GET", "/" + path)
    redeemed = site.getresponse()
    assert redeemed.status == 302 and redeemed.getheader("Location") == f"/user.php?view=purchases&login={user_id}"
    site.close()
    client.exit()


SEEDED_USERS = (1001, 1002, 1003, 1004)


def change_account(client, rows, email, password):
    """Through the account menu's change of account: the login dialog comes filled with the current account."""
    menu = client.open_menu()
    client.click_row(menu, rows, "account")
    submenu = wait_for(lambda: len(client.menus()) > 1 and next(m for m in client.menus() if m.hwnd != menu.hwnd),
                       10, "the account menu")
    client.click_row(submenu, ACCOUNT_MENU, "Change account...")
    dialog = client.login_dialog()
    for place, text in ((Client.EMAIL, email), (Client.PASSWORD, password)):
        client.click_in(dialog, place)
        client.world.key("ctrl+a")
        client.world.type(text)
    client.world.key("Return")


def alert_option(world, client, rows, toggle=False):
    """Whether the options dialog shows "My friend become online" ticked; with `toggle`, untick or tick it first and
    keep the change with OK, else leave with Cancel."""
    client.choose(rows, "Options...")
    world.window(title="Settings", cls="ktHTMLBasedDlg", timeout=20)
    options = Probe(world, title="Settings")
    world.click(*options.element("KT_NETWORK_DESC").centre)
    box = wait_for(lambda: (e := options.find("KTNET_ALERT_FRIEND_ONLINE")) and e.visible and e, 15, "the alert box")
    ticked = box.checked
    if toggle:
        world.click(box.x + 8, box.y + box.h // 2)
        wait_for(lambda: options.find("KTNET_ALERT_FRIEND_ONLINE").checked != ticked, 15, "the box toggled")
        ticked = not ticked
    world.click(*options.element("OK" if toggle else "CANCEL").centre)
    wait_for(lambda: not [w for w in world.windows() if w.title == "Settings"], 15, "the options to close")
    return ticked


def listed_friends(world, client, rows, expected, seen=None, timeout=20):
    """The friends dialog's two lists, as user ids, once they show `expected`; each state shown on the way is added to
    `seen` when given."""
    client.choose(rows, "Friends")
    world.window(title="Friends", cls="ktHTMLBasedDlg", timeout=20)
    friends = Probe(world, title="Friends")

    def lists():
        shown = tuple(tuple(user for user in SEEDED_USERS if friends.select(f"#{name} option[value='u{user}']"))
                      for name in ("FRIENDS_LIST", "BLACK_LIST"))
        if seen is not None:
            seen.append(shown)
        return shown if shown == expected else None

    try:
        return wait_for(lists, timeout, f"the lists {expected}")
    finally:
        world.wintool("post", world.window(title="Friends", cls="ktHTMLBasedDlg").hwnd, 0x0010, 0, 0)
        wait_for(lambda: not [w for w in world.windows() if w.title == "Friends"], 15, "the friends to close")


def test_each_account_keeps_its_own_options_and_friends(world, service):
    alice, bob = ACCOUNTS["alice"], ACCOUNTS["bob"]
    client = Client(world).start()
    client.log_in(*alice)
    service.wait_for_request("/friends.php")
    for news in [w for w in world.windows() if w.cls == "ktHTMLBasedDlg"]:
        world.wintool("post", news.hwnd, 0x0010, 0, 0)
    assert alert_option(world, client, PUBLISHER, toggle=True) is False
    assert listed_friends(world, client, PUBLISHER, ((1002,), ()))

    count = len(service.requests("/friends.php"))
    change_account(client, PUBLISHER, *bob)
    service.wait_for_request("/friends.php", count=count + 1)
    assert fields_of(service.requests("/check_login.php")[-1])["login"] == bob[0]
    assert alert_option(world, client, NON_PUBLISHER) is True, "bob's options came from alice"
    assert listed_friends(world, client, NON_PUBLISHER, ((1001,), (1004,)))

    count = len(service.requests("/friends.php"))
    change_account(client, NON_PUBLISHER, *alice)
    service.wait_for_request("/friends.php", count=count + 1)
    assert alert_option(world, client, PUBLISHER) is False, "alice's options were lost"
    assert listed_friends(world, client, PUBLISHER, ((1002,), ()))
    client.exit()


def test_a_change_of_account_while_the_last_replies_are_due_keeps_each_accounts_own(world, service):
    alice, bob = ACCOUNTS["alice"], ACCOUNTS["bob"]
    client = Client(world).start()
    # The service answers friends and presence 6 s late, and logs such a request only when it answers it; no news
    # window comes in the way of the change.
    service._control("/control/state", {"news": []})
    for path in ("/friends.php", "/set_status.php"):
        service.fault(path, "slow", seconds=6)
    client.log_in(*alice)
    service.wait_for_request("/check_login.php")
    wait_for(lambda: not [w for w in world.windows() if w.title == "Log in please"], 20, "alice's login to end")
    time.sleep(2.5)  # the session's first friends refresh goes out a second after the login
    change_account(client, PUBLISHER, *bob)
    wait_for(lambda: any(fields_of(r)["login"] == bob[0] for r in service.requests("/check_login.php")), 20,
             "bob's login")
    assert not service.requests("/friends.php") and not service.requests("/set_status.php"), \
        "alice's replies came before the change"
    # Alice's friends reply comes during bob's session: his Friends window never lists her friends, and shows his own
    # once his refresh has been answered.
    wait_for(lambda: service.requests("/friends.php"), 20, "alice's friends reply")
    seen = []
    assert listed_friends(world, client, NON_PUBLISHER, ((1001,), (1004,)), seen, timeout=30)
    assert not [shown for shown in seen if 1002 in shown[0]], seen
    assert [fields_of(r)["login"] for r in service.requests("/friends.php")] == [alice[0], bob[0]]
    wait_for(lambda: any(fields_of(r)["login"] == bob[0] and "set[_ktclient_logged][]" in fields_of(r)
                         for r in service.requests("/set_status.php")), 30, "bob's presence")
    # Alice's key is cleared under her own login, and none of her clears goes out under bob's.
    posts = [fields_of(r) for r in service.requests("/set_status.php")]
    assert any(p["login"] == alice[0] and "clear[_ktclient_logged]" in p for p in posts), posts
    assert not any(p["login"] == bob[0] and any(k.startswith("clear[") for k in p) for p in posts), posts
    client.exit()
