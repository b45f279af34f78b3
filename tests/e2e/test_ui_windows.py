"""The client's windows that live beside the others: the friends window on the desktop, the notification popups,
and what a dialog leaves behind when it has been opened and closed many times."""

import re
import subprocess

import pytest


from harness import wait_for
from test_ui_dialogs import Dialog

# Where Wine reads the display's DPI: the user's desktop setting and the machine's font setting.
DPI_KEYS = (r"HKCU\Control Panel\Desktop", r"HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts")


def reg(*args):
    return subprocess.run(["wine", "reg", *args], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=60)


@pytest.fixture
def display_dpi(world):
    """Sets the display's DPI for the programs started afterwards; the prefix gets back what it had, so that no
    other test of the sandbox runs at this DPI."""
    before = {}
    for key in DPI_KEYS:
        found = re.search(r"LogPixels\s+REG_DWORD\s+0x([0-9a-fA-F]+)", reg("query", key, "/v", "LogPixels").stdout)
        before[key] = int(found.group(1), 16) if found else None

    def set_dpi(dpi):
        for key in DPI_KEYS:
            assert reg("add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f").returncode == 0

    yield set_dpi
    for key, value in before.items():
        if value is None:
            reg("delete", key, "/v", "LogPixels", "/f")
        else:
            reg("add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(value), "/f")



def pixel(image, x, y):
    out = subprocess.run(["convert", str(image), "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                         capture_output=True, check=True)
    return out.stdout.decode().splitlines()[-1].split()[2]


def drag(dialog, start, end, release_on=None):
    """Presses at `start`, moves to `end` and lets go; with `release_on`, lets go over that element once the window
    is at rest, as a hand that stops on the corner it dragged."""
    subprocess.run(["xdotool", "mousemove", str(start[0]), str(start[1]), "mousedown", "1"], check=True)
    # A hand waits for the window to take hold of the mouse before it moves: until the press is taken, a move
    # that leaves the window is told to the window under the pointer.
    wait_for(dialog.holds_mouse, 10, "the window holding the mouse")
    # Steps of a few pixels, as a hand moves: the last ones are short enough for an edge to hold the window.
    steps = max(8, max(abs(end[0] - start[0]), abs(end[1] - start[1])) // 8)
    for i in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * i // steps
        y = start[1] + (end[1] - start[1]) * i // steps
        subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=True)
    if release_on:
        # Where a resize stops at the minimum, the window puts the cursor back onto the edge; under Wine the X
        # server's pointer stays where it went, and a release away from the window is lost (the window would go on
        # holding the mouse). A hand lets go where the cursor was put: over the page that spot is taken, as a
        # move to anywhere else would drag the edge again; otherwise over the corner it dragged, which lies inward.
        settled(dialog)
        x, y = dialog.cursor()
        page_left, page_top, page_right, page_bottom = dialog.window(page=True)
        if not (page_left + 4 <= x < page_right - 4 and page_top + 4 <= y < page_bottom - 4):
            x, y = dialog.element(release_on).centre
        subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=True)
    subprocess.run(["xdotool", "mouseup", "1"], check=True)
    wait_for(lambda: not dialog.holds_mouse(), 10, "the mouse let go")


def shown_at(title, x, y):
    """True once the X window under the point is the one window with that title. Under Wine the window closed
    before it can stand there for a moment after the new one is shown, and a click there would be lost."""

    def ask(*command):
        # A window that goes while it is asked about fails the question: not yet.
        done = subprocess.run(command, capture_output=True, text=True)
        return done.stdout if done.returncode == 0 else None

    subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=True)
    where = ask("xdotool", "getmouselocation", "--shell")
    every = ask("xwininfo", "-root", "-tree")
    name = f'"{title}"'
    if where is None or every is None or every.count(name) != 1:
        return False
    under = dict(line.split("=", 1) for line in where.split())["WINDOW"]
    return name in (ask("xwininfo", "-id", under, "-tree") or "")


def settled(dialog):
    """The window's box once two snapshots in a row agree on it."""
    seen = []

    def same():
        seen.append(dialog.window())
        return len(seen) > 3 and seen[-1] == seen[-2] == seen[-3] and seen[-1]

    return wait_for(same, 10, "the window at rest", interval=0.2)


def test_friends_shrink_to_their_minimum_snap_to_an_edge_and_reopen_in_place(world):
    dialog = Dialog(world, "friends", "--reopen", "1")
    wait_for(lambda: ("u11", "<b>x") in dialog.options("FRIENDS_LIST"), 15, "the nick <b>x shown as it is")
    left, top, right, bottom = dialog.window()
    corner = dialog.element("FRAME_RB").centre
    wait_for(lambda: shown_at("Friends", *corner), 10, "the window under the pointer")

    def shrink():
        corner = dialog.element("FRAME_RB")
        drag(dialog, corner.centre, (corner.centre[0] - 600, corner.centre[1] - 600), release_on="FRAME_RB")
        return settled(dialog)

    # Under Wine a step can start from a size the window manager has not yet answered for the step before, and a
    # drag end a step above the minimum: the window is dragged again, as a hand would, until a drag changes nothing.
    sizes = [shrink(), shrink()]
    while sizes[-1] != sizes[-2] and len(sizes) < 5:
        sizes.append(shrink())
    shrunk = sizes[-1]
    assert shrunk[2] - shrunk[0] <= right - left and shrunk[3] - shrunk[1] < bottom - top
    assert sizes[-1] == sizes[-2], f"the window stops at its minimum size: {sizes}"

    dialog.click("FRIENDS_RELOAD")
    settled(dialog)
    # Near the edge first, then within the snapping distance of it, where the next step along the edge snaps. Under
    # Wine a window that the window manager has not yet answered for one step can read as standing a step back,
    # so a drag may end short of where it aimed: it is dragged again, as a hand would, until it is within.
    def drag_caption(target):
        caption = dialog.element("DLG_CAPTION")
        grab = (caption.left + 4, caption.centre[1])
        drag(dialog, grab, (grab[0] - (dialog.window(page=True)[0] - target), grab[1]))
        return settled(dialog) and dialog.window(page=True)[0]

    drag_caption(100)
    for _ in range(5):
        if drag_caption(12) < 20:
            break
    drag_caption(dialog.window(page=True)[0] - 6)
    # The visible page begins one fixed frame inside the window; that edge lies on the screen's edge.
    try:
        wait_for(lambda: -4 <= dialog.window()[0] <= 0, 10, "the page at the screen's left edge")
    except AssertionError as failure:
        raise AssertionError(f"{failure}; the window was at {dialog.window()}") from None
    snapped = settled(dialog) and dialog.window(page=True)

    world.key("Escape")
    wait_for(lambda: dialog.log().get("opened") == "2", 15, "the window opened again")
    settled(dialog)
    assert dialog.window(page=True) == snapped, "the page opens again where it was, at the size it had"
    minimize = dialog.element("APP_MINIMIZE").centre
    wait_for(lambda: shown_at("Friends", *minimize), 10, "the window opened again under the pointer")
    dialog.click("APP_MINIMIZE")
    dialog.finished()


def test_three_popups_show_one_after_another_in_the_corner_without_taking_the_focus(world):
    # A dialog the user is typing into; the popups must leave it in front.
    login = Dialog(world, "login")
    login.focus("LOGIN")
    wait_for(login.in_front, 10, "the login dialog in front")

    dialog = Dialog(world, "popups", "--popups", "3", "--popups-pos", "3")
    shown = []
    last = None

    def popups_done():
        nonlocal last
        windows = dialog.windows()
        assert len(windows) <= 1, "popups show one at a time"
        assert login.in_front(), "a popup never takes the focus"
        current = windows[0] if windows else None
        if current and (last is None or current[0] != last[0]):
            shown.append(current)
        last = current
        return dialog.log().get("popups_done")

    wait_for(popups_done, 60, "three popups shown", interval=0.1)
    assert [page for _, page, _ in shown] == ["dlg_user_online.htm", "dlg_connection.htm", "dlg_user_online.htm"]
    screen_height = 800
    for _, _, (left, top, right, bottom) in shown:
        assert left == 64 and bottom == screen_height - 64, "bottom left, two icons from the edges"
    assert login.in_front(), "a popup never takes the focus"


def test_opening_and_closing_a_dialog_two_hundred_times_leaves_the_counts_flat(world):
    dialog = Dialog(world, "about", "--repeat", "200", "--auto-close", "30", wait=False)
    log = dialog.finished(timeout=300)
    for name, slack in (("handles", 20), ("gdi_objects", 20)):
        assert int(log[name + "_first"]) > 0, f"{name} cannot be counted here"
        assert int(log[name]) - int(log[name + "_first"]) <= slack, name
    assert int(log["private_bytes"]) - int(log["private_bytes_first"]) <= 4 * 1024 * 1024


# A stored place or size that would put the window out of sight (a monitor since removed, damaged values): the window
# opens whole on the 1280 x 800 screen, centred where the stored place lay off every work area.
@pytest.mark.parametrize("place, centred", [("5000,3000", True), ("-2147483648,-2147483648", True),
                                            ("1200,700", True), ("40,40,100000,100000", False)])
def test_a_window_stored_off_the_screen_opens_whole_on_it(world, place, centred):
    dialog = Dialog(world, "friends", "--place", f"dlg_friends={place}")
    # The page is what shows: the system's frame around it is cut away.
    left, top, right, bottom = dialog.window(page=True)
    assert 0 <= left < right <= 1280 and 0 <= top < bottom <= 800, (left, top, right, bottom)
    if centred:
        assert abs((left + right) // 2 - 640) <= 2 and abs((top + bottom) // 2 - 400) <= 12, (left, top, right, bottom)


# What the service sends as news may be wider than the window: a long word, a wide table or picture. It scrolls in
# the news box; the window keeps its width and stays on the screen with Close in reach.
def test_a_wide_news_item_scrolls_inside_the_news_box(world):
    wide = "<p>" + "x" * 400 + "</p><table width=2000><tr><td>wide</td></tr></table>"
    dialog = Dialog(world, "news", "--news-html", wide)
    left, top, right, bottom = dialog.window(page=True)
    assert right - left == 540 and 0 <= left and right <= 1280 and bottom <= 800, (left, top, right, bottom)
    close = dialog.element("CLOSE", check=lambda e: e.visible)
    assert left < close.left < close.right < right


# A page is drawn at the display's DPI: at 144 DPI the login's window and its 9 pt texts are half as large again as
# at 96, so that they keep their size on the screen.
# The window's rounded corners are cut as far in as the page's frame is drawn: 4 px up from a bottom corner, the
# pixel next to the edge is the desktop's, at 1.5 times that at 144 DPI.
def test_a_dialog_and_its_text_grow_with_the_display_dpi(world, display_dpi):
    measured = {}
    for dpi in (96, 144):
        display_dpi(dpi)
        desktop = world.screenshot(world.prefix.parent / f"desktop-{dpi}.png")
        dialog = Dialog(world, "login")
        left, top, right, bottom = dialog.window(page=True)
        label = dialog.element("LOGIN_DESC", check=lambda e: e.visible)
        measured[dpi] = (right - left, bottom - top, label.bottom - label.top)
        shot = world.screenshot(world.prefix.parent / f"login-{dpi}.png")
        up = bottom - round(4 * dpi / 96)
        for x in (left + 1, right - 2):
            assert pixel(shot, x, up) == pixel(desktop, x, up), (dpi, x - left, bottom - up)
        dialog.process.kill()
        dialog.process.wait(timeout=15)
    (width, height, text), (width15, height15, text15) = measured[96], measured[144]
    assert width == 380 and text > 10, measured
    # The page's lengths scale exactly; a text's height is its font's ascent and descent, each rounded to a pixel.
    assert abs(width15 - width * 1.5) <= 1 and abs(height15 - height * 1.5) <= 3, measured
    assert abs(text15 - text * 1.5) <= 1, measured


# At 144 DPI the news window (540 x 680 at 96) and the game-items wizard (460 x 560) are higher than the 800-pixel
# screen and are held to it: the news item and the wizard's page give up the height, and scroll, while the buttons
# below them stay whole in the window.
@pytest.mark.parametrize("name, content, button", [("news", "BROWSER", "CLOSE"), ("gameitems", "PAGES", "CANCEL")])
def test_a_window_held_to_a_low_screen_keeps_its_buttons_in_sight(world, display_dpi, name, content, button):
    display_dpi(144)
    dialog = Dialog(world, name)
    left, top, right, bottom = dialog.window(page=True)
    assert 0 <= top and bottom <= 800, (left, top, right, bottom)
    box = dialog.element(content, check=lambda e: e.visible)
    pressed = dialog.element(button, check=lambda e: e.visible)
    assert box.bottom <= pressed.top and pressed.bottom <= bottom, (box.bottom, pressed.top, pressed.bottom, bottom)
