"""The client's dialogs, opened by the uishow test program with made-up data and worked with real mouse and keys.

What a user sees of a page comes from the program's snapshot of its elements (where each one is, what it shows),
and what a dialog returned or stored from the program's log.
"""

import html
import re
import select
import socket
import subprocess
import time

import pytest


from harness import BUILD, wait_for

UISHOW = BUILD / "tests" / "programs" / "uishow" / "uishow.exe"



def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


class Element:
    def __init__(self, fields, text):
        self.window = int(fields[1])
        self.id = fields[2]
        self.left, self.top, self.right, self.bottom = map(int, fields[3:7])
        self.visible, self.enabled, self.checked, self.focused = (f == "1" for f in fields[7:11])
        self.value = " ".join(fields[11:])[len("value="):]
        # The engine gives a plain element's text as its value too.
        self.text = text or self.value

    @property
    def centre(self):
        return (self.left + self.right) // 2, (self.top + self.bottom) // 2


class Dialog:
    """One run of uishow: a dialog, its page as the user sees it, and its log."""

    def __init__(self, world, name, *args, lang="en", wait=True):
        self.world = world
        folder = world.prefix.parent
        self.layout_file = folder / f"{name}.layout"
        self.out_file = folder / f"{name}.out"
        for path in (self.layout_file, self.out_file):
            path.unlink(missing_ok=True)
        self.process = world.start(UISHOW, name, "--lang", lang, "--layout", windows_path(self.layout_file),
                                   "--out", windows_path(self.out_file), *args)
        if wait:
            self.window()

    # What the user sees

    def snapshot(self):
        try:
            lines = self.layout_file.read_text(encoding="utf-8", errors="replace").splitlines()
        except OSError:
            return [], {}
        windows = [line.split() for line in lines if line.startswith("window ")]
        texts = {}
        for line in lines:
            if line.startswith("text "):
                _, window, element_id, *rest = line.split(" ")
                texts[(window, element_id)] = " ".join(rest)
        elements = {}
        for line in lines:
            if line.startswith("element "):
                fields = line.split(" ")
                elements.setdefault(fields[2], Element(fields, texts.get((fields[1], fields[2]), "")))
        return windows, elements

    def window(self, document=None, timeout=30, page=False):
        """The window's box on the screen, or with `page` the box of its page as the user sees it."""
        def found():
            for fields in self.snapshot()[0]:
                if document is None or fields[2] == document:
                    return tuple(map(int, fields[7:11] if page else fields[3:7]))
            return None

        return wait_for(found, timeout, f"the window of {document or 'the dialog'}")

    def in_front(self):
        """True while the dialog's window is the one the user types into."""
        return any(fields[11:12] == ["1"] for fields in self.snapshot()[0])

    def holds_mouse(self):
        """True while one of the dialog's windows has taken hold of the mouse, as a press on it does."""
        return any(fields[12:13] == ["1"] for fields in self.snapshot()[0])

    def cursor(self):
        """Where the program has the mouse cursor, which under Wine can differ from the pointer of the X server."""
        for fields in self.snapshot()[0]:
            return int(fields[13]), int(fields[14])
        return None

    def windows(self):
        """(handle, page, box) of every open dialog."""
        return [(int(fields[1]), fields[2], tuple(map(int, fields[3:7]))) for fields in self.snapshot()[0]]

    def options(self, list_id):
        """The (value, text) of a list's options, as the user reads them."""
        try:
            lines = self.layout_file.read_text(encoding="utf-8", errors="replace").splitlines()
        except OSError:
            return []
        found = []
        for line in lines:
            parts = line.split(" ", 4)
            if len(parts) == 5 and parts[0] == "option" and parts[2] == list_id:
                found.append((parts[3], html.unescape(re.sub(r"<[^>]*>", "", parts[4]))))
        return found

    def fresh(self):
        """Waits for a snapshot taken after this moment."""
        def stamp():
            try:
                return self.layout_file.stat().st_mtime_ns
            except OSError:
                return 0

        start = stamp()
        wait_for(lambda: stamp() != start, 10, "a new snapshot of the page")
        start = stamp()
        wait_for(lambda: stamp() != start, 10, "a new snapshot of the page")

    def element(self, element_id, timeout=15, check=None):
        def found():
            element = self.snapshot()[1].get(element_id)
            return element if element and (check is None or check(element)) else None

        return wait_for(found, timeout, f"the element {element_id}")

    def until(self, element_id, check, what, timeout=15):
        seen = []

        def holds():
            element = self.snapshot()[1].get(element_id)
            seen[:] = [element]
            return element is not None and check(element)

        try:
            return wait_for(holds, timeout, what)
        except AssertionError as failure:
            element = seen[0] if seen else None
            state = vars(element) if element else "no such element"
            raise AssertionError(f"{failure}; {element_id} was {state}") from None

    # What the user does

    def click(self, element_id, button=1, left_edge=False):
        """Clicks the element's centre, or with `left_edge` the start of its text (a check box's label)."""
        element = self.element(element_id, check=lambda e: e.visible and e.right > e.left)
        x, y = element.centre
        self.world.click(element.left + 30 if left_edge else x, y, button=button)
        return element

    def menu(self, element_id, *keys):
        """Right-clicks the element and works the popup menu that opens with its keys."""
        self.click(element_id, button=3)
        wait_for(lambda: any(w.cls == "#32768" for w in self.world.windows()), 10, "the popup menu")
        # At a person's pace: the menu moves its highlight before the next key comes.
        subprocess.run(["xdotool", "key", "--delay", "250", *keys], check=True)
        wait_for(lambda: not any(w.cls == "#32768" for w in self.world.windows()), 10, "the menu closed")

    def focus(self, element_id):
        self.click(element_id)
        self.until(element_id, lambda e: e.focused, f"the focus in {element_id}")

    # What the dialog said

    def log(self):
        try:
            lines = self.out_file.read_text(encoding="utf-8").splitlines()
        except OSError:
            return {}
        entries = {}
        for line in lines:
            key, _, value = line.partition("=")
            entries[key] = value
        return entries

    def result(self, key="result", timeout=15):
        return wait_for(lambda: self.log().get(key), timeout, f"{key} in the dialog's log")

    def finished(self, timeout=15):
        wait_for(lambda: self.process.poll() is not None, timeout, "the dialog program to end")
        return self.log()


# ---- Login


def test_a_saved_account_is_suggested_picked_with_down_and_enter_and_the_next_enter_logs_in(world):
    dialog = Dialog(world, "login")
    dialog.focus("LOGIN")
    world.type("an")
    dialog.until("PREV_LOGINS", lambda e: e.visible, "the suggestion list")
    world.key("Down")
    dialog.until("PREV_LOGINS", lambda e: e.focused, "the focus in the suggestions")
    world.key("Return")
    dialog.until("LOGIN", lambda e: e.value == "anna.k" and e.focused, "the picked account in the field")
    assert not dialog.element("PREV_LOGINS").visible
    assert dialog.process.poll() is None, "picking a suggestion must not close the dialog"
    world.key("Tab")
    dialog.until("PASSWORD", lambda e: e.focused, "the focus in the password field")
    world.type("secret")
    world.key("Return")
    log = dialog.finished()
    assert (log["result"], log["login"], log["password"]) == ("1", "anna.k", "secret")


def test_fast_registration_waits_for_the_licence_box_and_its_link_opens(world):
    dialog = Dialog(world, "login")
    dialog.click("NEW_USER")
    dialog.until("NEW_USER_TAB", lambda e: e.visible, "the registration tab")
    assert not dialog.element("OK").enabled
    dialog.click("EULA_LINK")
    assert dialog.result("open_url").endswith("/eula.php")
    dialog.fresh()
    assert not dialog.element("EULA_ACCEPT").checked, "the link only opens, it leaves the box alone"
    assert not dialog.element("OK").enabled
    dialog.click("EULA_ACCEPT", left_edge=True)
    dialog.until("EULA_ACCEPT", lambda e: e.checked, "the licence box ticked")
    dialog.until("OK", lambda e: e.enabled, "OK enabled by the licence box")
    for field in ("FAST_LOGIN", "FAST_LOGIN2"):
        dialog.focus(field)
        world.type("new.user@example.com")
        dialog.until(field, lambda e: e.value == "new.user@example.com", f"the address in {field}")
    dialog.click("OK")
    log = dialog.finished()
    assert (log["result"], log["login"]) == ("3", "new.user@example.com")


def test_forgot_password_returns_four_with_the_typed_address(world):
    dialog = Dialog(world, "login")
    dialog.focus("LOGIN")
    world.type("bob@example.com")
    dialog.click("CHANGE_PASS")
    log = dialog.finished()
    assert (log["result"], log["login"]) == ("4", "bob@example.com")


def test_ctrl_backspace_removes_the_last_word_and_tab_walks_the_fields(world):
    dialog = Dialog(world, "login")
    dialog.focus("LOGIN")
    world.type("hello big world")
    world.key("ctrl+BackSpace")
    dialog.until("LOGIN", lambda e: e.value == "hello big ", "the last word removed")
    world.key("Tab")
    dialog.until("PASSWORD", lambda e: e.focused, "Tab to the password")
    world.key("Escape")
    assert dialog.finished()["result"] == "2"


def test_cut_and_paste_from_the_menu_carry_cyrillic_text_into_the_field_clicked(world):
    # The text is in the field when the page opens; the menu's commands are what is tried here.
    dialog = Dialog(world, "options", "--proxy-mode", "4", "--value", "NET_PROXY_LOGIN=Привет мир")
    dialog.click("NETWORK_DESC")
    dialog.until("NET_PROXY_LOGIN", lambda e: e.value == "Привет мир", "the Cyrillic text in the field")
    # The menu is worked with its keys, which visit every item in order (Cut, Copy, Paste, Delete, Select all); Up
    # wraps to the last one.
    dialog.menu("NET_PROXY_LOGIN", "Up", "Return")
    dialog.menu("NET_PROXY_LOGIN", "Down", "Return")
    dialog.until("NET_PROXY_LOGIN", lambda e: e.value == "", "the field emptied by Cut")
    dialog.menu("NET_PROXY_SERVER", "Down", "Down", "Down", "Return")
    dialog.until("NET_PROXY_SERVER", lambda e: "Привет мир" in e.value, "the text pasted where clicked")
    world.key("Escape")
    dialog.finished()


# ---- Options


def test_the_custom_proxy_enables_its_fields_and_ok_stores_everything(world):
    dialog = Dialog(world, "options")
    dialog.click("NETWORK_DESC")
    assert not dialog.element("NET_PROXY_SERVER").enabled
    dialog.click("NET_PROXY_CUSTOM")
    for field in ("NET_PROXY_SERVER", "NET_PROXY_PORT", "NET_PROXY_LOGIN", "NET_PROXY_PASS"):
        dialog.until(field, lambda e: e.enabled, f"{field} enabled")
    dialog.until("NET_PROXY_SERVER", lambda e: e.focused, "the focus in the server field")
    world.key("ctrl+a")
    world.type("192.168.7.1")
    dialog.focus("NET_PROXY_PORT")
    world.key("ctrl+a")
    world.type("65000")
    dialog.click("OK")
    log = dialog.finished()
    assert log["result"] == "1"
    assert log["proxy_mode"] == "4"
    assert log["proxy"] == "192.168.7.1:65000"
    for key in ("send_status", "popups_pos", "friends_status_upd_time", "chat_strings", "chat_show_leave_msg",
                "autorun"):
        assert key in log, key


def test_escape_in_the_options_stores_nothing(world):
    dialog = Dialog(world, "options")
    dialog.click("NETWORK_DESC")
    dialog.click("NET_PROXY_CUSTOM")
    dialog.until("NET_PROXY_SERVER", lambda e: e.enabled, "the custom fields enabled")
    world.key("Escape")
    log = dialog.finished()
    assert log["result"] == "2"
    counts = ("handles", "gdi_objects", "user_objects", "private_bytes")
    assert not [key for key in log if key != "result" and not key.startswith(counts)]


# Each drop-down of the options, on its tab, with the row of its open list to click and what that row stores.
DROP_DOWNS = [("GUI_DESC", "POPUP_POSITION", 0, "popups_pos", "0"),
              ("KT_NETWORK_DESC", "UPD_STATUS_TIME", 3, "friends_status_upd_time", "10"),
              ("CHAT_OPTIONS_DESC", "CHAT_CHANNELS_UPD", 0, "chat_channels_upd_time", "1")]


@pytest.mark.parametrize("close", ["OK", "Escape"])
def test_each_options_drop_down_opens_and_chooses_and_only_ok_stores_the_choice(world, close):
    dialog = Dialog(world, "options")
    for tab, list_id, row, _, value in DROP_DOWNS:
        dialog.click(tab)
        box = dialog.click(list_id)
        # The open list's rows lie below the box; a click there reaches an option only while the list is open.
        world.click((box.left + box.right) // 2, box.bottom + 10 + 20 * row)
        dialog.until(list_id, lambda e: e.value == value, f"{list_id} showing the chosen row")
    if close == "OK":
        dialog.click("OK")
    else:
        world.key("Escape")
    log = dialog.finished()
    stored = {key: log.get(key) for _, _, _, key, _ in DROP_DOWNS}
    if close == "OK":
        assert log["result"] == "1" and stored == {key: value for _, _, _, key, value in DROP_DOWNS}
    else:
        assert log["result"] == "2" and stored == {key: None for key in stored}


# ---- The small dialogs


@pytest.mark.parametrize("close", ["click", "Escape"])
def test_about_shows_the_version_and_ok_or_escape_returns_one(world, close):
    dialog = Dialog(world, "about")
    dialog.until("ABOUT_PROGRAM", lambda e: "0.7.16" in e.text, "the version in the about text")
    if close == "click":
        dialog.click("OK")
    else:
        # A press on the page's frame gives the window the keyboard.
        left, top, right, bottom = dialog.window(page=True)
        world.click(left + 4, bottom - 4)
        world.key("Escape")
    assert dialog.finished()["result"] == "1"


@pytest.mark.parametrize("name, field", [("login", "LOGIN"), ("entertext", "ENTER"), ("newchannel", "CHANNEL")])
def test_the_caret_waits_in_the_first_field_to_type_in(world, name, field):
    dialog = Dialog(world, name)
    dialog.until(field, lambda e: e.focused, f"the caret in {field} as the dialog opens")
    dialog.click(field)
    world.type("abc")
    dialog.until(field, lambda e: e.value == "abc", "the typed text in the field")


def test_an_own_password_must_be_strong_and_confirmed(world):
    dialog = Dialog(world, "pass-own")
    # The own-password part keeps its room while hidden: the window is 360 x 302 and nothing moves when it shows.
    left, top, right, bottom = dialog.window(page=True)
    assert (right - left, bottom - top) == (360, 302)
    ok = dialog.element("OK")
    assert not dialog.element("USER_PASS_FRAME").visible
    dialog.click("PASS_USER")
    dialog.until("USER_PASS_FRAME", lambda e: e.visible, "the own-password part")
    frame = dialog.element("USER_PASS_FRAME")
    assert dialog.element("OK").top == ok.top > frame.bottom
    assert dialog.window(page=True) == (left, top, right, bottom)
    dialog.focus("PASS")
    world.type("kestrel42x")
    dialog.focus("PASS2")
    world.type("kestrel42x")
    dialog.click("OK")
    log = dialog.finished()
    assert (log["result"], log["generate"], log["new_password"]) == ("1", "0", "kestrel42x")


def test_a_too_simple_password_is_refused_with_a_message_in_two_lines(world):
    dialog = Dialog(world, "pass-own")
    dialog.click("PASS_USER")
    dialog.until("USER_PASS_FRAME", lambda e: e.visible, "the own-password part")
    for field in ("PASS", "PASS2"):
        dialog.focus(field)
        world.type("aaaabbbb")
    dialog.click("OK")
    box = world.window(title="Too simple password", cls="#32770")
    # The message's line break ends wintool's line, so its output is read whole.
    listing = world.wintool("children", box.hwnd)[1].replace("\r", "")
    assert "hackers.\nFollow our recommendations" in listing and "\\n" not in listing, listing
    world.key("Return")
    wait_for(lambda: not any(w.cls == "#32770" for w in world.windows()), 10, "the message closed")
    dialog.until("PASS", lambda e: e.focused, "the focus back in the password")
    world.key("Escape")
    dialog.finished()


def test_the_generated_password_returns_empty(world):
    dialog = Dialog(world, "pass")
    assert not dialog.element("PASS_USER").enabled
    dialog.click("OK")
    log = dialog.finished()
    assert (log["result"], log["generate"], log["new_password"]) == ("1", "1", "")


def test_text_entry_returns_the_typed_text_also_on_escape(world):
    dialog = Dialog(world, "entertext")
    dialog.focus("ENTER")
    world.type("key42")
    world.key("Escape")
    log = dialog.finished()
    assert (log["result"], log["text"]) == ("2", "key42")


def test_a_new_channel_forgets_a_password_switched_off_again(world):
    dialog = Dialog(world, "newchannel")
    dialog.focus("CHANNEL")
    world.type("harrow_fans")
    dialog.click("PASS_PROTECTED")
    dialog.until("PASS", lambda e: e.visible, "the password field")
    dialog.focus("PASS")
    world.type("hidden")
    dialog.click("PASS_PROTECTED")
    dialog.until("PASS", lambda e: not e.visible, "the password field hidden")
    dialog.click("OK")
    log = dialog.finished()
    assert (log["result"], log["channel"], log["channel_password"]) == ("1", "harrow_fans", "")


def test_progress_rises_and_the_window_closes(world):
    dialog = Dialog(world, "progress")
    dialog.until("PROGRESS_COMMENT", lambda e: e.text.startswith(("50", "55", "60", "65", "70")), "rising progress")
    assert dialog.finished(timeout=30)["result"] == "2"


def test_the_fatal_report_sends_with_the_email_when_ticked(world):
    dialog = Dialog(world, "fatal", "--logged-in")
    dialog.until("ATTACH_EMAIL_ROW", lambda e: e.visible, "the e-mail row")
    assert not dialog.element("ATTACH_EMAIL").checked
    dialog.click("ATTACH_EMAIL")
    dialog.until("ATTACH_EMAIL", lambda e: e.checked, "the box ticked")
    dialog.click("SEND_REPORT")
    log = dialog.finished()
    assert (log["result"], log["attach_email"]) == ("1", "1")


# ---- News and profile


def test_three_news_items_page_and_close_marks_all_read(world):
    dialog = Dialog(world, "news")
    dialog.until("DLG_CAPTION", lambda e: "(1 of 3)" in e.text, "the first of three")
    assert not dialog.element("GO_BACK").enabled
    dialog.click("GO_FORVARD")
    dialog.until("DLG_CAPTION", lambda e: "(2 of 3)" in e.text, "the second of three")
    dialog.until("GO_BACK", lambda e: e.enabled, "back enabled")
    dialog.click("CLOSE")
    assert dialog.result("news_read") == "n1,n2,n3"


def test_a_profile_shows_its_rows_swaps_its_buttons_and_closes_while_the_avatar_stalls(world):
    # A server that takes the avatar's request and never answers it.
    stall = socket.socket()
    stall.bind(("127.0.0.1", 0))
    stall.listen(4)
    port = stall.getsockname()[1]
    dialog = Dialog(world, "profile", "--avatar", f"http://127.0.0.1:{port}/avatar.png")
    wait_for(lambda: select.select([stall], [], [], 0)[0], 15, "the avatar's request")
    dialog.until("NAME", lambda e: e.text == "Adam Nowak" and e.visible, "the name row")
    dialog.until("USER_LEVEL", lambda e: e.text == "Moderator" and e.visible, "the user class")
    dialog.until("ACHIEVEMENTS_DESC", lambda e: "5" in e.text and "2" in e.text, "the achievements")
    assert not dialog.element("OCCUPATION_FRAME").visible
    assert dialog.element("NICK").text == "<i>newcomer</i>"
    dialog.until("MENU_ADD_FRIEND", lambda e: e.visible, "the add-friend button")
    assert not dialog.element("MENU_REMOVE_FRIEND").visible
    dialog.click("MENU_ADD_FRIEND")
    dialog.until("MENU_REMOVE_FRIEND", lambda e: e.visible, "the buttons swapped after the friends list changed")
    assert not dialog.element("MENU_ADD_FRIEND").visible
    # The avatar's server never answers; OK still ends the dialog at once.
    dialog.click("OK")
    assert dialog.finished(timeout=5)["result"] == "1"


# ---- Keys alone


# Each dialog worked from the keyboard from the moment it opens: the control the focus starts on, then the keys (a
# "see:ID" step waits until that element is in sight, "click:ID" presses it), and what the dialog returned and stored.
KEYS_ALONE = [
    # Enter presses the focused button; the default button takes it only from what is no button.
    ("pass", [], "PASS_GENERATE", ["Tab", "Tab", "Return"], {"result": "2", "generate": "1"}),
    ("login", [], "LOGIN", ["type:bob@example.com", "Tab", "Tab", "Tab", "Return"],
     {"result": "4", "login": "bob@example.com"}),
    # Enter on Exit sends no report, with "Attach my e-mail" ticked; Enter on Cancel in the options stores nothing.
    ("fatal", ["--logged-in"], "FATAL_ERROR_DESC", ["Tab", "focus:ATTACH_EMAIL", "space", "Tab", "Tab", "focus:EXIT",
                                                     "Return"],
     {"result": "2", "attach_email": "0"}),
    ("options", [], "COMMON_OPTIONS", ["Tab", "focus:START_WITH_WINDOWS", "space", "shift+Tab", "shift+Tab",
                                       "focus:CANCEL", "Return"],
     {"result": "2", "autorun": None, "proxy_mode": None}),
    # No key reaches a page that went out of sight: Space after Ctrl+Tab ticks nothing on the page left behind.
    ("options", [], "COMMON_OPTIONS", ["Tab", "ctrl+Tab", "ctrl+Tab", "see:NET_PROXY_NONE", "space", "Return"],
     {"result": "1", "autorun": "0", "proxy_mode": "0"}),
    ("fatal", ["--logged-in"], "FATAL_ERROR_DESC", ["Tab", "ctrl+Tab", "see:FATAL_REPORT", "space", "Tab", "Return"],
     {"result": "1", "attach_email": "0"}),
    # A click on another tab takes the focus out of the field left behind, so typing and Enter change nothing there.
    ("options", ["--proxy-mode", "4"], "COMMON_OPTIONS",
     ["click:NETWORK_DESC", "click:NET_PROXY_SERVER", "click:GUI_DESC", "type:zz", "Return"],
     {"result": "1", "proxy": "10.0.0.5:3128"}),
    # Ctrl+Tab turns the tabs from outside the tab set, and the arrows move along a focused strip.
    ("options", [], "COMMON_OPTIONS", ["shift+Tab", "ctrl+Tab", "see:POPUP_POSITION", "Return"], {"result": "2"}),
    ("options", [], "COMMON_OPTIONS", ["Down", "Down", "see:NET_PROXY_NONE", "Tab", "Tab", "space", "Return"],
     {"result": "1", "proxy_mode": "1"}),
    ("about", [], "ABOUT_PROGRAM_DESC", ["Tab", "Tab", "ctrl+Tab", "see:NOTICES_DESC", "Return"], {"result": "1"}),
    ("friends", [], "FRIENDS_BY_NAME", ["ctrl+Tab", "see:BLACK_LIST", "ctrl+shift+Tab", "see:FRIENDS_LIST", "Escape"],
     {"result": "2"}),
    # The news start on Forward: Enter pages through the items, and Escape still closes once Forward is disabled.
    ("news", [], "GO_FORVARD", ["Return", "Return", "see:GO_BACK", "Escape"], {"news_read": "n1,n2,n3"}),
    # Enter on a focused link opens it and leaves the dialog open; Escape then closes it.
    ("about", [], "ABOUT_PROGRAM_DESC", ["Tab", "Return", "Escape"],
     {"open_url": "https://www.kestra.example/", "result": "1"}),
]


@pytest.mark.parametrize("name, args, first, keys, expected", KEYS_ALONE)
def test_keys_alone_act_only_on_what_is_shown_and_focused(world, name, args, first, keys, expected):
    dialog = Dialog(world, name, *args)
    dialog.until(first, lambda e: e.focused, f"the focus on {first} as the dialog opens")
    # The window manager gives the keyboard to a window pressed on; the press on the frame leaves the page alone.
    left, top, right, bottom = dialog.window(page=True)
    world.click(left + 4, bottom - 4)
    for key in keys:
        if key.startswith("see:"):
            dialog.until(key[4:], lambda e: e.visible, f"{key[4:]} in sight")
        elif key.startswith("focus:"):
            dialog.until(key[6:], lambda e: e.focused, f"the focus on {key[6:]}")
        elif key.startswith("type:"):
            world.type(key[5:])
        elif key.startswith("click:"):
            dialog.click(key[6:])
        else:
            world.key(key)
    log = dialog.finished()
    assert {key: log.get(key) for key in expected} == expected


def screen_pixels(box):
    """The screen's pixels inside the box, as rows of RGB bytes."""
    left, top, right, bottom = box
    shot = subprocess.run(["import", "-window", "root", "-crop", f"{right - left}x{bottom - top}+{left}+{top}",
                           "+repage", "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
    # A binary PPM: "P6", the size and the largest value, each ended by one white space, then the pixels.
    _, width, height, _ = shot.split(maxsplit=4)[:4]
    row = int(width) * 3
    pixels = shot[len(shot) - row * int(height):]
    return [pixels[i:i + row] for i in range(0, len(pixels), row)]


def element_pixels(rows, window, element):
    left, top = window[0], window[1]
    return b"".join(row[(element.left - left) * 3:(element.right - left) * 3]
                    for row in rows[element.top - top:element.bottom - top])


# Controls whose focus the user could not see; each dialog's Tab cycle is walked once from its first stop.
FOCUS_SEEN = [
    ("login", [], {"REMEMBER", "CHANGE_PASS", "NEW_USER", "OK", "CANCEL"}),
    ("pass", [], {"PASS_GENERATE", "OK", "CANCEL"}),
    ("fatal", ["--logged-in"], {"FATAL_ERROR_DESC", "ATTACH_EMAIL", "SEND_REPORT", "EXIT"}),
    ("friends", [], {"FRIENDS_BY_NAME", "FRIENDS_BY_STATUS", "FRIENDS_RELOAD", "FRIENDS_DESC"}),
    ("about", [], {"ABOUT_PROGRAM_DESC", "KESTRA_SITE", "OK"}),
    ("profile", [], {"OK", "USER_URL", "MENU_ADD_FRIEND", "MENU_PROFILE"}),
]


@pytest.mark.parametrize("name, args, wanted", FOCUS_SEEN)
def test_every_control_that_takes_the_focus_looks_different_with_it(world, name, args, wanted):
    dialog = Dialog(world, name, *args)
    box = dialog.window(page=True)
    world.click(box[0] + 4, box[3] - 4)
    subprocess.run(["xdotool", "mousemove", "1279", "799"], check=True)

    def painted():
        """The page once two screenshots in a row agree, with the element that has the focus by then."""
        seen = []

        def still():
            focused = [e for e in dialog.snapshot()[1].values() if e.focused]
            seen.append(screen_pixels(box))
            return len(seen) > 1 and seen[-1] == seen[-2] and len(focused) == 1 and (focused[0], seen[-1])

        return wait_for(still, 10, "the page painted at rest", interval=0.1)

    focused, rows = painted()
    first, looks = focused.id, {}
    while True:
        looks.setdefault(focused.id, [focused, element_pixels(rows, box, focused), None])
        world.key("Tab")
        dialog.until(focused.id, lambda e: not e.focused, f"the focus leaving {focused.id}")
        looks[focused.id][2] = element_pixels(painted()[1], box, focused)
        focused, rows = painted()
        if focused.id == first or len(looks) > 30:
            break
    assert wanted <= set(looks), sorted(looks)
    unmarked = [element_id for element_id, (_, on, off) in looks.items() if on == off]
    assert not unmarked, f"the focus does not show on {unmarked}"


# ---- The game-items wizard


def test_the_wizard_goes_on_with_enter_and_its_empty_short_description_shows_no_scroll_bar(world, service):
    dialog = Dialog(world, "gameitems")
    dialog.until("GAME_ITEM_NEW", lambda e: e.focused and e.visible, "the first choice focused once the title is read")
    box = dialog.window(page=True)
    world.click(box[0] + 4, box[3] - 4)
    # The choice has the focus, so Enter goes to the default button, Next; the item page starts at its title.
    world.key("Return")
    dialog.until("TITLE", lambda e: e.focused and e.visible, "the item page with the caret in the title")
    subprocess.run(["xdotool", "mousemove", "1279", "799"], check=True)
    field = dialog.element("SHORT_DESCRIPTION_EN", check=lambda e: e.visible)

    def strip(left):
        rows = screen_pixels((left, field.top + 4, left + 10, field.bottom - 4))
        return b"".join(rows)

    # The strip where a scroll bar would stand is as blank as the middle of the empty field.
    wait_for(lambda: strip(field.right - 14) == strip((field.left + field.right) // 2), 10,
             "the empty field drawn without a scroll bar")
    world.key("Escape")
    assert dialog.finished()["result"] == "2"
