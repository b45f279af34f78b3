"""The client's main road, as a user and the service see it: one client per session, a tray icon with its menu, a
login that reaches the service and is remembered, and an exit that says goodbye and ends in seconds."""

import os
import subprocess
import time
from pathlib import Path

import pytest

from harness import Timeout, wait_for
from harness.service import ACCOUNTS, Service

MAIN_CLASS = "Kestra_main_window_class__"
# The tray menu's rows as the client builds them; None is a separator.
LOGGED_OUT = ["Kestra store", None, "Log in...", None, "Language", "Options...", "About Kestra...", None, "Exit"]
PUBLISHER = ["Kestra store", None, "account", "Upload content (batch)...", "Upload achievements (batch)...", None, "Chat",
             "Friends", None, "Language", "Options...", "About Kestra...", None, "Exit"]
LANGUAGES = ["Русский", "English", "Deutsch", "Español", "Français", "Italiano", "Polski"]
ROW, SEPARATOR, BORDER = 16, 9, 3


class Client:
    """The real Kestra.exe from the product folder, worked through its tray icon."""

    def __init__(self, world):
        self.world = world
        self.exe = world.dist / "Kestra" / "Kestra.exe"
        self.process = None

    def main_window(self):
        return self.world.find_class(MAIN_CLASS)

    def start(self):
        self.process = self.world.start(self.exe)
        wait_for(lambda: (self.main_window() or (0, 0))[1] & 1, 30, "the client's main window to be ready")
        return self

    def tray_icon(self):
        tray = wait_for(lambda: next((w for w in self.world.windows() if w.cls == "__winex11_standalone_tray"), None),
                        15, "the system tray")
        return wait_for(lambda: next((c for c in self.world.children(tray) if c.cls == "__winex11_tray_icon"), None),
                        15, "the client's tray icon")

    def menus(self):
        return [w for w in self.world.windows() if w.cls == "#32768"]

    def open_menu(self):
        self.world.click(*self.tray_icon().centre, 3)
        return wait_for(lambda: self.menus() and self.menus()[0], 10, "the tray menu")

    def dismiss_menu(self):
        """Closes the open menu with a click beside it. Under Wine a press on the tray icon that follows that click
        within some tens of milliseconds is lost, so the next step comes at a person's pace."""
        self.world.click(900, 700)
        wait_for(lambda: not self.menus(), 10, "the menu to close")
        time.sleep(0.5)

    def click_row(self, menu, rows, label):
        """Popup menus of another process cannot be read under Wine, so a row is found from the known layout."""
        y = menu.top + BORDER
        for row in rows:
            height = SEPARATOR if row is None else ROW
            if row == label:
                self.world.click((menu.left + menu.right) // 2, y + height // 2)
                return
            y += height
        raise AssertionError(f"no row {label!r}")

    def choose(self, rows, label):
        self.click_row(self.open_menu(), rows, label)

    def choose_language(self, rows, name):
        menu = self.open_menu()
        self.click_row(menu, rows, "Language")
        submenu = wait_for(lambda: len(self.menus()) > 1 and next(m for m in self.menus() if m.hwnd != menu.hwnd),
                           10, "the language menu")
        self.click_row(submenu, LANGUAGES, name)

    # The login page's places from the dialog's top-left corner: e-mail and password; the buttons' row from its
    # bottom-left corner ("New user"); and in the new-user panel: e-mail, its confirmation and the licence box. OK is
    # the Enter key.
    EMAIL, PASSWORD, FORGOT = (193, 89), (193, 141), (321, 167)
    NEW_USER = (66, -31)
    NEW_EMAIL, NEW_CONFIRM, LICENCE = (248, 111), (248, 140), (24, 189)

    def login_dialog(self):
        return self.world.window(title="Log in please", cls="ktHTMLBasedDlg", timeout=30)

    def click_in(self, dialog, place):
        x, y = place
        self.world.click(dialog.left + x, (dialog.bottom if y < 0 else dialog.top) + y)

    def log_in(self, login, password):
        """The remember box starts ticked."""
        self.choose(LOGGED_OUT, "Log in...")
        dialog = self.login_dialog()
        self.click_in(dialog, self.EMAIL)
        self.world.key("ctrl+a")
        self.world.type(login)
        self.click_in(dialog, self.PASSWORD)
        self.world.type(password)
        self.world.key("Return")

    def run_to_end(self, program=None, timeout=60):
        """Starts the client (or a copy of it) and gives its exit code. The first window program of a prefix brings up
        Wine's desktop process, which inherits the starter's output: the exit is waited for, not the output's end."""
        process = self.world.start(program or self.exe)
        return process.wait(timeout)

    def exit(self, timeout=20):
        """Exit is the menu's last row in every state."""
        menu = self.open_menu()
        self.world.click((menu.left + menu.right) // 2, menu.bottom - BORDER - ROW // 2)
        self.process.wait(timeout)
        return self.process.returncode

    def registry_export(self):
        exported = self.world.prefix / "drive_c" / "kestra.reg"
        subprocess.run(["wine", "regedit", "/E", r"C:\kestra.reg", r"HKEY_CURRENT_USER\Software\Kestra"],
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        return exported.read_bytes()


@pytest.fixture(autouse=True)
def fresh_settings(world):
    """The tests of a file share one Wine prefix: each starts without the settings of the one before.

    The world of the test before stopped the Wine server. Its successor starts here with no inherited pipes, as the
    sandbox starts the first; else the first program whose output a test reads would keep that pipe open forever."""
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-p"], **quiet)
    subprocess.run(["wine", "wineboot"], timeout=120, **quiet)
    subprocess.run(["wine", "reg", "delete", r"HKCU\Software\Kestra", "/f"], stdin=subprocess.DEVNULL,
                   capture_output=True, timeout=60)
    yield
    # A client left running would outlive the test's Wine server and hold up the next test's programs.
    client = Client(world)
    window = client.main_window()
    if window:
        world.wintool("post", window[0], 0x0010, 0, 0)  # WM_CLOSE, as the exit does
        wait_for(lambda: client.main_window() is None, 30, "the client to end")


def start_service(service):
    """The harness knows the service is up from its output, which may still hold an earlier start's line."""
    output = service.folder / "server.out"
    if output.exists():
        output.unlink()
    return service.start()


@pytest.fixture
def service(world):
    running = start_service(Service(world))
    yield running
    running.stop()


def paths(service):
    return [r["path"] for r in service.requests()]


def fields_of(request):
    return dict((name, value) for name, value in request.get("fields", []))


def said_goodbye(service, since):
    """A presence request after the first `since` clears the logged-in key; the chat's own key may go apart."""
    later = [fields_of(r) for r in service.requests("/set_status.php")[since:]]
    return any(fields.get("clear[_ktclient_logged]") == "1" for fields in later)


def test_one_client_per_session(world):
    client = Client(world).start()
    first = client.main_window()

    started = time.monotonic()
    assert client.run_to_end() == 0
    assert time.monotonic() - started < 20
    assert client.main_window()[0] == first[0]
    assert not [w for w in world.windows() if w.cls == MAIN_CLASS], "the main window stays hidden"
    assert client.process.poll() is None

    client.exit()
    assert client.process.returncode == 0


def test_a_login_reaches_the_service_and_is_remembered_without_a_dialog(world, service):
    email, password = ACCOUNTS["alice"]
    client = Client(world).start()
    client.log_in(email, password)
    service.wait_for_request("/friends.php")
    for path in ("/check_login.php", "/set_status.php", "/userinfo.php", "/user_lang_set.php", "/get_news.php"):
        assert service.requests(path), f"no {path} after the login"
    status = fields_of(service.requests("/set_status.php")[-1])
    assert "set[_ktclient_logged][]" in status

    before = len(service.requests("/set_status.php"))
    started = time.monotonic()
    assert client.exit() == 0
    assert time.monotonic() - started < 15
    assert said_goodbye(service, before)

    exported = client.registry_export()
    for form in (password.encode("utf-16-le"), password.encode()):
        assert form not in exported, "the password can be read in the registry"

    logins = len(service.requests("/check_login.php"))
    Client(world).start()
    wait_for(lambda: len(service.requests("/check_login.php")) > logins, 20, "the remembered login")
    service.wait_for_request("/friends.php", count=2)
    assert not [w for w in world.windows() if w.title == "Log in please"], "no dialog for a remembered login"


def test_a_refused_password_is_forgotten_but_an_unreachable_service_keeps_it(world, service):
    email, password = ACCOUNTS["bob"]
    client = Client(world).start()
    client.log_in(email, password)
    service.wait_for_request("/friends.php")
    client.exit()

    service.stop()
    Client(world).start().exit()
    start_service(service)

    # The restarted service's log starts empty.
    again = Client(world).start()
    service.wait_for_request("/friends.php")
    assert fields_of(service.requests("/check_login.php")[-1])["login"] == email
    again.exit()

    logins = len(service.requests("/check_login.php"))
    service.fault("/check_login.php", "bytes", body="LOGINERROR", once=True)
    refused = Client(world).start()
    wait_for(lambda: len(service.requests("/check_login.php")) > logins, 20, "the refused login")
    refused.exit()
    count = len(service.requests("/check_login.php"))
    Client(world).start()
    time.sleep(3)
    assert len(service.requests("/check_login.php")) == count, "a refused password was tried again"


def test_exit_ends_in_seconds_while_a_request_stalls(world, service):
    email, password = ACCOUNTS["alice"]
    service.fault("/friends.php", "slow", seconds=120)
    client = Client(world).start()
    client.log_in(email, password)
    service.wait_for_request("/get_news.php")
    time.sleep(2)
    before = len(service.requests("/set_status.php"))
    started = time.monotonic()
    assert client.exit(timeout=30) == 0
    assert time.monotonic() - started < 20
    assert said_goodbye(service, before)


def test_exit_during_a_silent_login_check_ends_at_once(world, service):
    # The service takes the check and never answers: the tray still answers, and its Exit does not wait for the
    # check's time-outs or the tasks' grace period.
    service.fault("/check_login.php", "silent")
    client = Client(world).start()
    client.log_in(*ACCOUNTS["alice"])
    service.wait_for_request("/check_login.php")
    menu = client.open_menu()
    started = time.monotonic()
    client.world.click((menu.left + menu.right) // 2, menu.bottom - BORDER - ROW // 2)
    client.process.wait(20)
    assert time.monotonic() - started < 4
    assert client.process.returncode == 0
    assert not service.requests("/userinfo.php"), "logged in without an answer"


def menu_width(client, picture=None):
    menu = client.open_menu()
    if picture:
        client.world.screenshot(picture)
    client.dismiss_menu()
    return menu.right - menu.left


def test_russian_is_chosen_in_the_menu_and_survives_a_restart(world, service):
    email, password = ACCOUNTS["alice"]
    shots = Path(os.environ.get("KESTRA_SANDBOX_ARTIFACTS") or os.environ["KESTRA_SANDBOX"])
    client = Client(world).start()
    client.log_in(email, password)
    service.wait_for_request("/user_lang_set.php")
    english = menu_width(client, shots / "tray-menu-en.png")
    before = len(service.requests("/user_lang_set.php"))
    client.choose_language(PUBLISHER, "Русский")
    posted = wait_for(lambda: len(service.requests("/user_lang_set.php")) > before and
                      service.requests("/user_lang_set.php")[-1], 20, "the new language at the service")
    assert fields_of(posted)["lang"] == "ru"
    russian = menu_width(client, shots / "tray-menu-ru.png")
    assert russian != english, "the menu did not change with the language"
    client.exit()

    count = len(service.requests("/user_lang_set.php"))
    profiles = len(service.requests("/userinfo.php"))
    again = Client(world).start()
    posted = wait_for(lambda: len(service.requests("/user_lang_set.php")) > count and
                      service.requests("/user_lang_set.php")[-1], 20, "the language after the restart")
    assert fields_of(posted)["lang"] == "ru"
    # The publishing rows, which hold the widest texts, come with the profile's rights.
    wait_for(lambda: len(service.requests("/userinfo.php")) > profiles, 20, "the profile after the restart")
    time.sleep(2)
    assert menu_width(again) == russian


NON_PUBLISHER = ["Kestra store", None, "account", None, "Chat", "Friends", None, "Language", "Options...",
                 "About Kestra...", None, "Exit"]


def menu_height(rows):
    return 2 * BORDER + sum(SEPARATOR if row is None else ROW for row in rows)


def test_the_tray_menu_follows_the_session_and_the_accounts_rights(world, service):
    client = Client(world).start()
    heights = {}
    for state, login in (("logged out", None), ("publisher", ACCOUNTS["alice"]), ("user", ACCOUNTS["bob"])):
        if login:
            if state == "user":
                client.exit()
                subprocess.run(["wine", "reg", "delete", r"HKCU\Software\Kestra", "/f"], stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=60)
                client = Client(world).start()
            count = len(service.requests("/userinfo.php"))
            client.log_in(*login)
            wait_for(lambda: len(service.requests("/userinfo.php")) > count, 20, "the profile")
            time.sleep(2)
        menu = client.open_menu()
        heights[state] = menu.bottom - menu.top
        client.dismiss_menu()
    assert heights["logged out"] == menu_height(LOGGED_OUT), heights
    assert heights["publisher"] == menu_height(PUBLISHER), heights
    assert heights["user"] == menu_height(NON_PUBLISHER), heights
    client.exit()
