"""The chat in the real client against a real IRC server: after the login the client joins its language's channel
and talks there and privately with a second, independent IRC client, as two players would."""

import os
import subprocess
import time
from pathlib import Path

import pytest

from harness import BUILD, ROOT, wait_for
from harness.irc import InspIRCd, IrcClient
from harness.service import ACCOUNTS
from htmlview import Probe, windows_path
from test_client_session import PUBLISHER, Client, fields_of, fresh_settings, service  # noqa: F401

PUT_CLIPBOARD = BUILD / "tests" / "unit" / "client" / "chat" / "put_clipboard.exe"
SHOTS = Path(os.environ.get("KESTRA_SHOTS", ROOT / "build" / "test-results" / "chat-shots"))
CHAT_ROWS = ["Open the chat", None, "Online", "Busy", None, "Offline"]
CHANNEL = "#kestra_en"


@pytest.fixture
def ircd(tmp_path):
    server = InspIRCd(tmp_path / "ircd").start()
    yield server
    server.stop()


class Chat:
    """The client's chat window, worked as its user: the tray's chat menu, the window's elements through the probe,
    pasted text and Ctrl+Enter."""

    def __init__(self, world, client):
        self.world = world
        self.client = client
        self.probe = Probe(world)

    def choose(self, label):
        menu = self.client.open_menu()
        self.client.click_row(menu, PUBLISHER, "Chat")
        submenu = wait_for(lambda: len(self.client.menus()) > 1 and
                           next(m for m in self.client.menus() if m.hwnd != menu.hwnd), 10, "the chat menu")
        self.client.click_row(submenu, CHAT_ROWS, label)

    def window(self):
        return self.world.window(title="Chat", cls="ktHTMLBasedDlg")

    def open(self):
        self.choose("Open the chat")
        window = self.window()
        self.probe.element("CHAT_TEXT")
        return window

    def text(self, element_id):
        found = self.probe.find(element_id)
        return found.text if found else None

    def area(self, target):
        return self.text(f"CHAT_AREA_{target}") or ""

    def wait_area(self, target, text, timeout=20):
        return wait_for(lambda: text in self.area(target), timeout, f"{text!r} in the tab {target}")

    def select(self, selector):
        fields = self.probe.query("select", selector).split("\t")
        return fields[8] if fields[0] == "ok" and len(fields) > 8 else None

    def paste(self, text, send=True):
        """Puts the text on the clipboard and pastes it into the input; Ctrl+Enter sends it."""
        source = self.world.prefix.parent / f"paste-{time.monotonic_ns()}.txt"
        source.write_bytes(text.encode("utf-8"))
        assert self.world.run(PUT_CLIPBOARD, windows_path(source)).returncode == 0
        self.world.click(*self.probe.element("CHAT_TEXT").centre)
        self.world.key("ctrl+a", "ctrl+v")
        if send:
            self.world.key("ctrl+Return")

    def shot(self, name):
        return self.world.screenshot(SHOTS / f"{name}.png")


def log_in_to_chat(world, service, observer, account="alice"):
    """Starts the client, logs in and waits for its nick to join the language channel, where `observer` sits."""
    client = Client(world).start()
    client.log_in(*ACCOUNTS[account])
    observer.wait_line(lambda p: p[1] == "JOIN" and p[0] == account, 60, f"{account} to join the chat")
    return client, Chat(world, client)


def test_the_login_joins_the_language_channel_with_roles_and_text_passes_both_ways(world, service, ircd):
    carol = IrcClient("carol")
    carol.join(CHANNEL)
    bob = IrcClient("bob")
    bob.join(CHANNEL)
    carol.mode(CHANNEL, "+y", "bob")
    carol.wait_line(lambda p: p[1] == "MODE" and p[2][1:] == ["+y", "bob"])
    client, chat = log_in_to_chat(world, service, carol)
    assert "alice" in [n.lstrip("@!") for n in carol.names(CHANNEL)]
    wait_for(lambda: any(fields_of(r).get("set[_ktclient_in_chat][]") == "1"
                         for r in service.requests("/set_status.php")), 30, "the chat's presence to be published")

    chat.open()
    wait_for(lambda: chat.select("#PEOPLE_LIST option.chat_operator") == "carol", 20, "carol listed as operator")
    assert chat.select("#PEOPLE_LIST option.chat_admin") == "bob"
    people = chat.text("PEOPLE_LIST")
    assert all(nick in people for nick in ("alice", "bob", "carol")), people

    greeting = "Привет 😀 <b>x</b>"
    carol.say(CHANNEL, greeting)
    chat.wait_area(CHANNEL, greeting)
    chat.shot("channel")

    chat.paste("Здравствуй 🎉")
    carol.wait_line(lambda p: p[1] == "PRIVMSG" and p[0] == "alice" and p[2] == [CHANNEL, "Здравствуй 🎉"], 20,
                    "alice's answer")

    carol.say("alice", "лично 🙂")
    chat.wait_area("carol", "лично 🙂")
    chat.world.click(*chat.probe.element("CHAN_NAME_carol").centre)
    chat.paste("и тебе 👍", send=False)
    chat.shot("private")
    chat.world.key("ctrl+Return")
    carol.wait_line(lambda p: p[1] == "PRIVMSG" and p[0] == "alice" and p[2] == ["carol", "и тебе 👍"], 20,
                    "alice's private answer")


def text_of(raw):
    """The text of a PRIVMSG line, strictly decoded: a piece cut inside a character fails here."""
    return raw.split(b" :", 1)[1].decode("utf-8")


def test_a_long_paste_arrives_as_ordered_paced_lines_and_a_line_feed_never_starts_a_command(world, service, ircd):
    carol = IrcClient("carol")
    carol.join(CHANNEL)
    client, chat = log_in_to_chat(world, service, carol)
    chat.open()
    # Two, three and four bytes a character, so that pieces end at every kind of boundary.
    text = ("Жж€😀" * 280)[:1092]
    assert len(text.encode("utf-8")) >= 3000
    chat.paste(text)
    wait_for(lambda: sum(len(raw.split(b" :", 1)[1]) for raw, _ in carol.messages("alice", CHANNEL)) >=
             len(text.encode()), 60, "the whole paste")
    lines = carol.messages("alice", CHANNEL)
    assert "".join(text_of(raw) for raw, _ in lines) == text
    assert len(lines) >= 8, len(lines)
    # Paced: the server's flood limits would drop a burst. Gaps vary with the library's flushes; the total does not.
    assert lines[-1][1] - lines[0][1] >= 0.15 * (len(lines) - 1)

    chat.paste("first\nQUIT :gone\rMODE alice +i")
    wait_for(lambda: len(carol.messages("alice", CHANNEL)) >= len(lines) + 3, 20, "the three lines")
    assert [text_of(raw) for raw, _ in carol.messages("alice", CHANNEL)[len(lines):]] == \
        ["first", "QUIT :gone", "MODE alice +i"]
    assert "alice" in [n.lstrip("@!") for n in carol.names(CHANNEL)]
    assert not [p for p in carol.parsed() if p[0] == "alice" and p[1] == "QUIT"]


def tray_pixels(client):
    icon = client.tray_icon()
    shot = subprocess.run(["import", "-window", "root", "-crop",
                           f"{icon.right - icon.left}x{icon.bottom - icon.top}+{icon.left}+{icon.top}", "rgb:-"],
                          capture_output=True, check=True)
    return shot.stdout


def test_a_private_message_to_the_hidden_window_makes_a_tab_and_a_closed_tab_keeps_its_last_lines(world, service,
                                                                                                  ircd):
    from test_client_network import reg_add

    reg_add(r"HKCU\Software\Kestra\alice@example.com", "chat_strings", "REG_DWORD", 3)
    carol = IrcClient("carol")
    carol.join(CHANNEL)
    client, chat = log_in_to_chat(world, service, carol)
    quiet = wait_for(lambda: tray_pixels(client), 10, "the tray icon")
    for n in range(1, 6):
        carol.say("alice", f"line {n}")
    wait_for(lambda: tray_pixels(client) != quiet, 20, "the tray icon to tell of the message")

    chat.open()
    chat.wait_area("carol", "line 5")
    kept = chat.area("carol")
    assert "line 2" not in kept and all(f"line {n}" in kept for n in (3, 4, 5)), kept
    world.click(*chat.probe.select("#CHAT_TAB_carol button").centre)
    wait_for(lambda: not chat.probe.find("CHAN_NAME_carol").visible, 10, "the tab to close")
    carol.say("alice", "line 6")
    wait_for(lambda: chat.probe.find("CHAN_NAME_carol").visible, 20, "the tab to come back")
    chat.wait_area("carol", "line 6")
    kept = chat.area("carol")
    assert "line 3" not in kept and all(f"line {n}" in kept for n in (4, 5, 6)), kept


def test_a_chat_window_closed_by_the_system_comes_back_with_its_channel(world, service, ircd):
    carol = IrcClient("carol")
    carol.join(CHANNEL)
    client, chat = log_in_to_chat(world, service, carol)
    window = chat.open()
    chat.world.click(*chat.probe.element("CHAT_TEXT").centre)
    chat.world.key("alt+F4")
    wait_for(lambda: window.hwnd not in [w.hwnd for w in world.windows()], 10, "the window to go")
    carol.say(CHANNEL, "while it was gone")
    again = chat.open()
    # Closed by the system, the window was only hidden: it is the same one, and kept what came meanwhile.
    assert again.hwnd == window.hwnd
    carol.say(CHANNEL, "after it came back")
    chat.wait_area(CHANNEL, "after it came back")
    assert "while it was gone" in chat.area(CHANNEL)
    assert "alice" in (chat.text("PEOPLE_LIST") or "")
    chat.shot("reopened")
    assert client.exit(30) == 0
