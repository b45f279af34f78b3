"""What the account's own commands send: a registration that logs the new account in, a password reset, and the
purchases page opened in the browser with a one-time login token."""

import os
import stat
import time
from pathlib import Path

import pytest

from harness import wait_for
from harness.service import ACCOUNTS, Service
from test_client_session import LOGGED_OUT, PUBLISHER, Client, fields_of, fresh_settings, start_service  # noqa: F401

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
    # "Forgot password?" comes right after the password field; a click on it lands on the remember box beside it.
    client.click_in(dialog, Client.PASSWORD)
    world.key("Tab")
    world.key("space")
    change = world.window(title="Change password for " + ACCOUNTS["bob"][0], cls="ktHTMLBasedDlg")
    world.click(change.left + 40, change.top + 60)  # into the dialog, which then takes the Enter key
    world.key("Return")
    asked = service.wait_for_request("/new_pass.php")[-1]
    assert fields_of(asked) == {"login": ACCOUNTS["bob"][0]}
    press(world, "#32770", "OK")


def test_the_purchases_page_opens_with_a_fresh_token(world, service):
    # The browser is a script that notes the address it was asked to open.
    opened = Path(os.environ["KESTRA_SANDBOX"]) / "opened.txt"
    browser = Path(os.environ["KESTRA_SANDBOX"]) / "browser.sh"
    browser.write_text(f'#!/bin/sh\necho "$1" >> {opened}\n')
    browser.chmod(browser.stat().st_mode | stat.S_IEXEC)
    from test_client_network import reg_add
    reg_add(r"HKCU\Software\Wine\WineBrowser", "Browsers", "REG_SZ", str(browser))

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
    assert address.startswith("http://www.kestra.example/kestra/token_login.php?token="), address
    token = address.split("token=", 1)[1].split("&", 1)[0]
    assert token, address
    user_id = account_id(service, ACCOUNTS["alice"][0])
    assert address.endswith(f"&ret=/user.php?view=purchases%26login={user_id}"), address
    client.exit()
