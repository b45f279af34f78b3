"""The chat of the real client under load, against a real IRC server: a crowd that comes and goes, invitations whose
names would look alike to a hash, and a flood from a server that then stops answering. What is measured is what a
user feels: how long the window takes to answer, and how long the exit takes."""

import os
import signal
import threading
import time

from harness import WINTOOL, wait_for
from harness.irc import IrcClient, crowd_in
from test_chat_window import CHANNEL, ircd, log_in_to_chat, service  # noqa: F401
from test_client_session import fresh_settings  # noqa: F401

ACCEPT = 'button[id^="CHAT_ACCEPT_"]'
CROWD = 200


class AnswerTimes:
    """Asks the window, again and again, to answer an empty message, and keeps how long each answer took. A starting
    helper program costs the same each time; what is above the usual is the time the UI thread was away."""

    def __init__(self, world, hwnd):
        self.world, self.hwnd = world, hwnd
        self.times = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        while not self._stop.is_set():
            started = time.monotonic()
            self.world.wintool("send", self.hwnd, 0, 0, 0, timeout=120)
            self.times.append(time.monotonic() - started)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(130)

    def away(self, usual):
        return max(self.times) - usual


def usual_answer(world, hwnd):
    times = []
    for _ in range(5):
        started = time.monotonic()
        world.wintool("send", hwnd, 0, 0, 0)
        times.append(time.monotonic() - started)
    return sorted(times)[2]


def listed(chat, nick):
    return chat.probe.select(f'#PEOPLE_LIST option[value="{nick}"]') is not None


def test_a_crowd_invitations_and_a_flood_keep_the_window_answering_and_the_exit_short(world, service, ircd):
    crowd = crowd_in(CHANNEL, CROWD, 60)
    carol = IrcClient("carol")
    carol.join(CHANNEL)
    client, chat = log_in_to_chat(world, service, carol)
    window = chat.open()
    wait_for(lambda: listed(chat, "user199") and listed(chat, "carol"), 60, "the crowd in the user list")
    usual = usual_answer(world, window.hwnd)

    # A third of the crowd leaves and comes back, as a busy lobby does: each is one row, not the whole list again.
    movers = crowd[:60]
    with AnswerTimes(world, window.hwnd) as answers:
        for member in movers:
            member.send(f"PART {CHANNEL}")
        wait_for(lambda: not listed(chat, movers[-1].nick), 60, "the last of them to leave the list")
        for member in movers:
            member.send(f"JOIN {CHANNEL}")
        wait_for(lambda: listed(chat, movers[-1].nick), 60, "the last of them back in the list")
    print(f"usual answer {usual:.2f} s, the window away at most {answers.away(usual):.2f} s "
          f"over {len(answers.times)} asks")
    assert answers.away(usual) < 1.5
    assert listed(chat, movers[0].nick) and listed(chat, "user199")

    # Two invitations whose button ids, made of the names, would share a text id: each Accept joins its own.
    for channel in ("#abba", "#baab"):
        carol.join(channel)
        carol.mode(channel, "+i")
        carol.invite("alice", channel)
    wait_for(lambda: "#baab" in chat.area("carol"), 20, "both invitations")
    chat.shot("invitations")
    world.click(*chat.probe.select(ACCEPT).centre)
    carol.wait_line(lambda p: p[0] == "alice" and p[1] == "JOIN" and p[2][0] == "#abba", 20, "alice in #abba")
    assert not [p for p in carol.parsed() if p[0] == "alice" and p[1] == "JOIN" and p[2][0] == "#baab"]
    # The join makes its tab current; the invitations are in carol's.
    wait_for(lambda: chat.probe.find("CHAN_NAME_#abba"), 20, "the tab of #abba")
    world.click(*chat.probe.element("CHAN_NAME_carol").centre)
    wait_for(lambda: (chat.probe.select(ACCEPT) or None) and chat.probe.select(ACCEPT).visible, 20, "the second Accept")
    world.click(*chat.probe.select(ACCEPT).centre)
    carol.wait_line(lambda p: p[0] == "alice" and p[1] == "JOIN" and p[2][0] == "#baab", 20, "alice in #baab")

    # Twenty partners write at once: twenty tabs more than the strip holds. The scroll buttons stay above the
    # captions, and whichever tab is current shows in the strip.
    talkers = crowd[100:120]
    for member in talkers:
        member.say("alice", "hello from the crowd")
    wait_for(lambda: chat.probe.find(f"CHAN_NAME_{talkers[-1].nick}"), 30, "the twentieth tab")
    strip = chat.probe.element("CHAT_CHANNELS")
    buttons = wait_for(lambda: (lambda b: b if b.visible else None)(chat.probe.find("CHAT_SCROLL")), 10,
                       "the scroll buttons")

    def current_in_view():
        caption = chat.probe.select("#CHAT_CHANNELS > [panel]:current > .chat_caption")
        return caption and caption.x >= strip.x and caption.x + caption.w <= buttons.x

    world.click(*chat.probe.element(f"CHAN_NAME_{talkers[-1].nick}").centre)
    wait_for(current_in_view, 10, "the last tab in view")
    chat.shot("twenty-tabs")
    for _ in range(12):
        world.click(*chat.probe.element("CHAT_SCROLL_LEFT").centre)
    wait_for(lambda: current_in_view() and chat.probe.select("#CHAT_CHANNELS > [panel]:current > .chat_caption")
             .text == talkers[-13].nick, 10, "the tab twelve to the left, in view")
    chat.shot("twenty-tabs-scrolled")

    # A flood the window cannot show as fast as it comes, then a server that stops answering: the window keeps
    # answering, and the exit does not wait for the chat beyond a few seconds.
    with AnswerTimes(world, window.hwnd) as answers:
        for chunk in range(16):
            carol.sock.sendall("".join(f"PRIVMSG {CHANNEL} :flood line {chunk * 500 + n:05d} with words to lay out\r\n"
                                       for n in range(500)).encode())
        chat.wait_area(CHANNEL, "flood line 0", 30)
        wait_for(lambda: len(answers.times) >= 6, 60, "a few answers during the flood")
    print(f"during the flood the window was away at most {answers.away(usual):.2f} s")
    assert answers.away(usual) < 1.5
    os.kill(ircd.process.pid, signal.SIGSTOP)
    try:
        started = time.monotonic()
        assert client.exit(30) == 0
        took = time.monotonic() - started
        print(f"the exit took {took:.1f} s")
        assert took < 10
    finally:
        os.kill(ircd.process.pid, signal.SIGCONT)
    for member in crowd:
        member.close()
