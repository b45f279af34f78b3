"""Channels in the real client's chat window against a real IRC server: keys, invitations, kicks, a crowded channel
and a private partner who leaves, each checked from a second, independent IRC client."""

import re
import subprocess

from harness import wait_for
from harness.irc import IrcClient, crowd_in
from test_chat_window import CHANNEL, ircd, log_in_to_chat, service  # noqa: F401
from test_client_session import fresh_settings  # noqa: F401

BORDER, ROW, SEPARATOR = 3, 16, 9
DISABLED = 0x80
# An invitation's buttons carry the window's own number for it.
ACCEPT, DECLINE = 'button[id^="CHAT_ACCEPT_"]', 'button[id^="CHAT_DECLINE_"]'


def double_click(x, y):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "--repeat", "2", "--delay", "60", "1"],
                   check=True)


def channel_option(chat, channel):
    chat.world.click(*chat.probe.element("CHANNELS_DESC").centre)
    return wait_for(lambda: chat.probe.query("select", f'#CHANNELS_LIST option[value="{channel}"]').startswith("ok"),
                    20, f"{channel} in the channel list") and \
        [int(v) for v in chat.probe.query("select", f'#CHANNELS_LIST option[value="{channel}"]').split("\t")[1:5]]


def join_from_list(chat, channel):
    x, y, w, h = channel_option(chat, channel)
    double_click(x + w // 2, y + h // 2)


def channel_menu(chat, row):
    """The channel list's own menu: "Create channel", a separator, "Refresh"."""
    box = chat.probe.element("CHANNELS_LIST")
    chat.world.click(box.x + box.w // 2, box.y + box.h - 20, 3)
    menu = wait_for(lambda: next((w for w in chat.world.windows() if w.cls == "#32768"), None), 10, "the menu")
    y = menu.top + BORDER + (0 if row == 0 else ROW + SEPARATOR) + ROW // 2
    chat.world.click((menu.left + menu.right) // 2, y)


def prompt(chat, title):
    """A dialog the window opened, made active: the window manager gives a new window no focus of its own."""
    window = chat.world.window(title=title, cls="ktHTMLBasedDlg")
    chat.world.click(window.left + 12, window.top + 44)
    wait_for(lambda: title in subprocess.run(["xdotool", "getactivewindow", "getwindowname"], capture_output=True,
                                             text=True).stdout, 10, f"{title!r} to be active")
    return window


def answer_prompt(chat, key, shot=None):
    window = prompt(chat, "Password for connection")
    field = chat.probe.element("ENTER")
    if shot:
        chat.shot(shot)
    chat.world.click(*field.centre)
    chat.world.type(key)
    chat.world.key("Return")
    wait_for(lambda: window.hwnd not in [w.hwnd for w in chat.world.windows()], 10, "the prompt to close")


def joined(observer, channel, nick="alice"):
    return [p for p in observer.parsed() if p[0] == nick and p[1] == "JOIN" and p[2][0] == channel]


def synced(chat, carol, word):
    """Carol's private line has passed through the client: everything the client sent before it is handled."""
    carol.say("alice", word)
    chat.wait_area("carol", word)


def test_keys_invitations_and_a_kick_lead_to_real_joins(world, service, ircd):
    carol = IrcClient("carol")
    carol.join(CHANNEL)
    carol.join("#vault")
    carol.mode("#vault", "+k", "sesame")
    carol.wait_line(lambda p: p[1] == "MODE" and p[2][:2] == ["#vault", "+k"])
    client, chat = log_in_to_chat(world, service, carol)
    chat.open()

    # A wrong key opens nothing; the right one then joins.
    join_from_list(chat, "#vault")
    answer_prompt(chat, "wrong", shot="password-prompt")
    synced(chat, carol, "after the wrong key")
    assert not joined(carol, "#vault") and not chat.probe.find("CHAN_NAME_#vault")
    join_from_list(chat, "#vault")
    answer_prompt(chat, "sesame")
    carol.wait_line(lambda p: p[0] == "alice" and p[1] == "JOIN" and p[2][0] == "#vault", 20, "alice in #vault")
    wait_for(lambda: chat.probe.find("CHAN_NAME_#vault"), 20, "the tab of #vault")

    # A channel made with a key keeps out whoever comes without it.
    channel_menu(chat, 0)
    dialog = prompt(chat, "New channel")
    chat.world.click(*chat.probe.element("CHANNEL").centre)
    chat.world.type("club")
    box = chat.probe.element("PASS_PROTECTED")
    chat.world.click(box.x + 8, box.y + box.h // 2)
    chat.world.click(*chat.probe.element("PASS").centre)
    chat.world.type("opensesame")
    chat.shot("new-channel")
    chat.world.key("Return")
    wait_for(lambda: dialog.hwnd not in [w.hwnd for w in chat.world.windows()], 10, "the dialog to close")
    bob = IrcClient("bob")

    def key_set():
        bob.send("MODE #club")
        return any(p[1] == "324" and p[2][1] == "#club" and "k" in p[2][2] for p in bob.parsed())

    wait_for(key_set, 20, "the key of #club", interval=0.5)
    bob.send("JOIN #club")
    bob.wait_line(lambda p: p[1] == "475" and p[2][1] == "#club", 20, "the refusal without the key")
    bob.join("#club", "opensesame")

    # An invitation declined is not asked again; one accepted joins.
    carol.join("#party")
    carol.mode("#party", "+i")
    carol.invite("alice", "#party")
    wait_for(lambda: chat.probe.select(DECLINE), 20, "the invitation's buttons")
    chat.shot("invitation")
    world.click(*chat.probe.select(DECLINE).centre)
    wait_for(lambda: not chat.probe.select(DECLINE), 10, "the buttons to go")
    carol.invite("alice", "#party")
    synced(chat, carol, "after the second invitation")
    assert not chat.probe.select(ACCEPT) and not joined(carol, "#party")
    carol.join("#games")
    carol.invite("alice", "#games")
    world.click(*wait_for(lambda: chat.probe.select(ACCEPT), 20, "the invitation to #games").centre)
    carol.wait_line(lambda p: p[0] == "alice" and p[1] == "JOIN" and p[2][0] == "#games", 20, "alice in #games")

    # After a kick, joining again is a real join.
    carol.kick(CHANNEL, "alice")
    wait_for(lambda: "alice" not in [n.lstrip("@!") for n in carol.names(CHANNEL)], 20, "alice out")
    join_from_list(chat, CHANNEL)
    wait_for(lambda: len(joined(carol, CHANNEL)) == 2, 20, "alice back in the channel")
    assert "alice" in [n.lstrip("@!") for n in carol.names(CHANNEL)]


def test_a_crowded_channel_lists_everyone_and_a_partner_who_quits_disables_the_input(world, service, ircd):
    crowd = crowd_in(CHANNEL, 150, 30)
    carol = IrcClient("carol")
    carol.join(CHANNEL)
    client, chat = log_in_to_chat(world, service, carol)
    chat.open()
    wanted = {m.nick for m in crowd} | {"alice", "carol"}
    # The options' texts run together in the list's text; each nick is whole, though.
    wait_for(lambda: set(re.findall(r"alice|carol|user\d{3}", chat.text("PEOPLE_LIST") or "")) == wanted, 30,
             "all 152 in the user list")
    chat.shot("crowded")

    carol.say("alice", "bye soon")
    chat.wait_area("carol", "bye soon")
    world.click(*chat.probe.element("CHAN_NAME_carol").centre)
    wait_for(lambda: not chat.probe.find("CHAT_TEXT").state & DISABLED, 10, "the input to be enabled")
    carol.quit("gone")
    # A partner in no known channel is asked for by a ping every 30 seconds of the window's own clock; the answer
    # that he is gone disables the input, so it can take up to a whole period.
    wait_for(lambda: chat.probe.find("CHAT_TEXT").state & DISABLED, 45, "the input to be disabled")
    for member in crowd:
        member.close()
