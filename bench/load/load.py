"""The real client under load and faults, from a given random seed (scripts/load runs it in a sandbox):

1. load: game requests of both channels, mixed, from one game, each answer checked against what the service holds,
   while a second chat user sends lines to the channel and to the player, and dialogs open and close; the client's
   handles, GDI objects and private memory are read before and after; then two games on the game library at once,
   each asking for its own replies, one of them a reply of more than 512 bytes, while a game that stops reading
   holds its replies and a game files its status twice;
2. faults: the service, the chat server and the game are each killed in the middle of their work and brought back,
   and the client must keep answering and come back to right answers;
3. exits: the client is started and told to exit at a random moment while a game and the chat keep talking to it,
   again and again; each exit must end in seconds with code 0, leave no crash report, and keep every setting.

It prints what it checked, every fault it saw, and a verdict; it ends with 0 only when nothing went wrong."""

import argparse
import hashlib
import os
import random
import struct
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "tests" / "programs" / "testgame"))

from driver import TESTGAME, LibGame, Reader, Reply, blob, i64, request, string, text_mapping, u32  # noqa: E402
from harness import Timeout, World, wait_for  # noqa: E402
from harness.irc import InspIRCd, IrcClient  # noqa: E402
from harness.service import ACCOUNTS, Service  # noqa: E402
from htmlview import Probe  # noqa: E402
from test_chat_window import CHANNEL, Chat  # noqa: E402
from test_client_session import PUBLISHER, Client  # noqa: E402

HARROW = "3F2A9C4E-7B1D-4E8A-9C2F-5D6E7A8B9C01"
TITLE = "HRW"
ALICE = ACCOUNTS["alice"]
ALICE_ID = 1001
WM_CLOSE = 0x0010
# Replies of a game request that say it could not be done: busy or logged out, and the web failures.
FAILED = "failed"
BUSY = f"{FAILED} with status 18"
# A request, a dialog or an exit that takes longer than this has hung.
HANG_SECONDS = 60
EXIT_SECONDS = 30
# Where the screenshots of a hang go.
EVIDENCE = Path(".")

SIZES = {
    "full": dict(requests=10000, lines=5000, exits=100),
    "short": dict(requests=1000, lines=500, exits=10),
}


def backtraces(name):
    """Every thread's stack of the client, for the evidence of a hang; the addresses are those of the unstripped
    build's Kestra.exe."""
    listing = subprocess.run(["wine", "winedbg", "--command", "info proc"], stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=60).stdout
    pids = [int(line.split()[0], 16) for line in listing.splitlines() if "Kestra.exe" in line and line.split()]
    for pid in pids[:1]:
        trace = subprocess.run(["wine", "winedbg", "--command", "bt all", str(pid)], stdin=subprocess.DEVNULL,
                               capture_output=True, text=True, timeout=120).stdout
        (EVIDENCE / f"{name}.txt").write_text(trace)


class Findings:
    """What was checked and what went wrong, counted by kind; the first few of each kind are kept word for word."""

    def __init__(self):
        self.lock = threading.Lock()
        self.checks = {}
        self.faults = {}

    def check(self, kind, ok, detail=""):
        with self.lock:
            self.checks[kind] = self.checks.get(kind, 0) + 1
            if not ok:
                self.faults.setdefault(kind, []).append(detail)
        return ok

    def fault(self, kind, detail):
        self.check(kind, False, detail)

    def say(self, text):
        print(text, flush=True)

    def summary(self):
        for kind, count in sorted(self.checks.items()):
            faults = self.faults.get(kind, [])
            print(f"  {kind:<34} {count:>7} checked  {len(faults):>5} wrong")
            for detail in faults[:5]:
                print(f"      {detail}")
        return not self.faults


class GameLink:
    """One game process on both channels: pipe requests answered by id, and calls of the registered message, one at
    a time since they share the mapping names."""

    def __init__(self, world):
        # What a game says on its error stream is kept, for a game that ends when it should not.
        with open(EVIDENCE / "testgame.log", "ab") as log:
            self.process = subprocess.Popen(["wine", str(TESTGAME), "listen", str(24 * 3600 * 1000)],
                                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log, bufsize=0)
        self.cond = threading.Condition()
        self.replies = {}
        self.synced = {}
        self.listening = False
        self.ended = False
        # Replies that the client still sends to an earlier game of the same name must not pass for this one's.
        self.next_id = random.randrange(1, 2**31)
        self.send_lock = threading.Lock()
        self.sync_lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()
        self._wait(lambda: self.listening, 60, "the game to listen")

    def _read(self):
        for line in self.process.stdout:
            text = line.decode("utf-8", "replace").strip()
            with self.cond:
                if text == "listening":
                    self.listening = True
                elif text.startswith("reply "):
                    reply = Reply(bytes.fromhex(text[6:]))
                    self.replies.setdefault((reply.request_id, reply.code), []).append(reply)
                elif text.startswith("synced "):
                    number, _, rest = text[7:].partition(" ")
                    self.synced[int(number)] = [part.strip() for part in rest.split(" | ")]
                self.cond.notify_all()
        with self.cond:
            self.ended = True
            self.cond.notify_all()

    def _wait(self, condition, timeout, what):
        with self.cond:
            if not self.cond.wait_for(lambda: condition() or self.ended, timeout):
                raise Timeout(f"waited {timeout:g}s for {what}")
            if not condition():
                raise Timeout(f"the game ended ({self._end()}) while waiting for {what}")

    def _send(self, line):
        with self.send_lock:
            try:
                self.process.stdin.write((line + "\n").encode())
            except (BrokenPipeError, ValueError):
                # The game has ended: what was asked of it is a finding, not the end of the run.
                raise Timeout(f"the game ended ({self._end()}) before it could be asked: {line.split()[0]}") from None

    def _end(self):
        try:
            return f"exit code {self.process.wait(5)}"
        except subprocess.TimeoutExpired:
            return "its output closed, the process still running"

    def _number(self):
        with self.cond:
            number = self.next_id
            self.next_id += 1
            return number

    def post(self, code, arguments=b""):
        """Sends a pipe request and returns its id, for a reply that may never be read."""
        number = self._number()
        self._send(request(code, number, arguments).hex())
        return number

    def ask(self, code, arguments=b"", timeout=HANG_SECONDS):
        number = self.post(code, arguments)
        self._wait(lambda: (number, code) in self.replies, timeout, f"the reply to pipe request {code:#x}")
        with self.cond:
            return self.replies.pop((number, code))[0]

    def sync(self, code, argument=0, mappings=None, show=(), exchange=False, timeout=HANG_SECONDS):
        """The answer as a signed number and the mappings shown after the call, as driver.Game.sync gives them."""
        with self.sync_lock:
            number = self._number()
            items = [f"{name}={data.hex()}" for name, data in (mappings or {}).items()]
            items += [f"show={name}" for name in show] + (["exchange"] if exchange else [])
            self._send(" ".join(["sync", str(number), str(code), str(argument), *items]))
            self._wait(lambda: number in self.synced, timeout, f"the answer to call {code:#x}")
            with self.cond:
                lines = self.synced.pop(number)
        answer, seen = None, {}
        for line in lines:
            name, _, rest = line.partition(" ")
            if name == "answer":
                answer = int(rest)
            elif name != "no":
                seen[name] = bytes.fromhex(rest)
        return answer, seen

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


class Unverifiable(Exception):
    """An answer that cannot be set against the service, since the service is down."""


class State:
    """The service's state document, read when a check needs it."""

    def __init__(self, service):
        self.service = service
        self.down = False
        self.lock = threading.Lock()

    def now(self):
        with self.lock:
            if self.down:
                raise Unverifiable()
        try:
            return self.service.state()
        except OSError as error:
            raise Unverifiable() from error

    def title(self):
        return self.now()["titles"][TITLE]


def account(state, user_id=ALICE_ID):
    return state["accounts"][str(user_id)]


def item(state, guid=HARROW):
    return state["items"][guid]


# The mix. Each kind sends one request, checks its answer against the service and returns "ok", FAILED or a
# description of what is wrong. A status other than 0 is a refusal; it is wrong only where the request must succeed
# (the service is up and the player logged in): the caller knows which.

def pipe_nick(link, state, slot, rng):
    reply = link.ask(5)
    if reply.status:
        return f"{FAILED} with status {reply.status}"
    nick = Reader(reply.payload).string()
    return "ok" if nick == account(state.now())["nick"] else f"nick {nick!r}"


def pipe_set_user_stat(link, state, slot, rng):
    name, value = f"load_{slot}", rng.randrange(-10**12, 10**12)
    reply = link.ask(7, string(TITLE) + u32(1) + u32(2) + string(name) + i64(value))
    if reply.status:
        return f"{FAILED} with status {reply.status}"
    held = state.title().get("user_stats", {}).get(str(ALICE_ID), {}).get(name)
    return "ok" if held == value else f"set {name}={value}, the service holds {held}"


def pipe_get_user_stat(link, state, slot, rng):
    name = f"load_{slot}"
    reply = link.ask(0x1C, string(TITLE) + u32(1) + string(name))
    if reply.status:
        return f"{FAILED} with status {reply.status}"
    held = state.title().get("user_stats", {}).get(str(ALICE_ID), {}).get(name)
    # The values found, then the names asked for.
    payload = Reader(reply.payload)
    found, asked = payload.u32(), payload.u32()
    if held is None:
        return "ok" if found == 0 and asked == 1 and payload.string() == name else f"{name} is not held: {found}"
    got = (payload.string(), payload.i64()) if found == 1 else None
    if got != (name, int(held)) or asked != 1 or payload.string() != name:
        return f"{name} read {got} of {asked}, the service holds {held!r}"
    return "ok"


def pipe_game_stat(link, state, slot, rng):
    """Only slot 0 counts matches up, so the service's count must grow by exactly one."""
    before = state.title()["game_stats"].get("matches", 0)
    reply = link.ask(6, string(TITLE) + u32(1) + u32(0) + string("matches") + i64(1))
    if reply.status:
        return f"{FAILED} with status {reply.status}"
    after = state.title()["game_stats"].get("matches", 0)
    return "ok" if after == before + 1 else f"matches went from {before} to {after}"


def pipe_user_data(link, state, slot, rng):
    """Only slot 0 writes the player's data: what it reads back is what it wrote, and what the service holds."""
    data = rng.randbytes(rng.randrange(1, 4000))
    reply = link.ask(9, string(TITLE) + blob(data))
    if reply.status:
        return f"{FAILED} with status {reply.status}"
    held = state.now()["user_data"].get(str(ALICE_ID), {}).get(TITLE)
    if held != hashlib.sha256(data).hexdigest():
        return f"wrote {len(data)} bytes, the service holds another block"
    reply = link.ask(0xA, string(TITLE))
    if reply.status:
        return f"{FAILED} with status {reply.status}"
    back = Reader(reply.payload).blob()
    return "ok" if back == data else f"wrote {len(data)} bytes, read {len(back)} others"


def pipe_title_data(link, state, slot, rng):
    reply = link.ask(0xB, string(TITLE))
    if reply.status:
        return f"{FAILED} with status {reply.status}"
    data = Reader(reply.payload).blob()
    held = state.title().get("data")
    return "ok" if hashlib.sha256(data).hexdigest() == held else f"title data {data[:40]!r}"


def pipe_item_info(link, state, slot, rng):
    reply = link.ask(0xE, string(HARROW))
    if reply.status:
        return f"{FAILED} with status {reply.status}"
    payload = Reader(reply.payload)
    texts = [payload.string() for _ in range(4)]
    price = payload.f32()
    held = item(state.now())
    if texts[:2] != [HARROW, held["title"]] or abs(price - float(held["price"])) > 0.001:
        return f"item {texts[:2]} at {price}"
    return "ok"


def sync_nick(link, state, slot, rng):
    answer, seen = link.sync(4, 0, {"nick": bytes(130)}, show=["nick"])
    if answer != 1:
        return f"{FAILED} with answer {answer}"
    nick = seen["nick"].decode("utf-16-le").split("\0")[0]
    return "ok" if nick == account(state.now())["nick"] else f"nick {nick!r}"


def sync_user_id(link, state, slot, rng):
    answer, seen = link.sync(0x12, 0, {"user_id": bytes(8)}, show=["user_id"])
    if answer != 1:
        return f"{FAILED} with answer {answer}"
    (user_id,) = struct.unpack("<q", seen["user_id"])
    return "ok" if user_id == ALICE_ID else f"user id {user_id}"


def sync_logged_in(link, state, slot, rng):
    answer, _ = link.sync(3)
    return "ok" if answer == 1 else f"{FAILED} with answer {answer}"


def sync_item_info(link, state, slot, rng):
    answer, seen = link.sync(0xA, 0, {"guid": text_mapping(HARROW, 74)}, exchange=True)
    block = seen.get("exchange")
    if answer is None or answer <= 16 or not block:
        return f"{FAILED} with answer {answer}"
    title_at, short_at, _, price = struct.unpack_from("<IIIf", block)
    title = block[title_at:short_at - 2].decode("utf-16-le", "replace")
    held = item(state.now())
    if title != held["title"] or abs(price - float(held["price"])) > 0.001:
        return f"item {title!r} at {price}"
    return "ok"


def sync_friends(link, state, slot, rng):
    answer, seen = link.sync(0x13, 0, exchange=True)
    block = seen.get("exchange")
    if answer is None or answer < 0 or not block:
        return f"{FAILED} with answer {answer}"
    rows = Reader(block)
    got = sorted((rows.i64(), rows.string()) for _ in range(rows.u32()))
    now = state.now()
    held = sorted((f, account(now, f)["nick"]) for f in account(now)["friends"])
    return "ok" if got == held else f"friends {got}, the service holds {held}"


def sync_achievements(link, state, slot, rng):
    answer, seen = link.sync(0x18, 0, {"title_id": text_mapping(TITLE, 20)}, exchange=True)
    block = seen.get("exchange")
    if answer is None or answer < 0 or not block:
        return f"{FAILED} with answer {answer}"
    listed = Reader(block)
    got = sorted(listed.string() for _ in range(listed.u32()))
    held = sorted(state.now()["user_achievements"].get(str(ALICE_ID), {}).get(TITLE, []))
    return "ok" if got == held else f"achievements {got}, the service holds {held}"


PIPE_KINDS = [pipe_nick, pipe_set_user_stat, pipe_get_user_stat, pipe_title_data, pipe_item_info]
SLOT0_KINDS = PIPE_KINDS + [pipe_game_stat, pipe_user_data]
SYNC_KINDS = [sync_nick, sync_user_id, sync_logged_in, sync_item_info, sync_friends, sync_achievements]


class Mix:
    """Game requests from several threads at once until `total` have been answered: slots of pipe requests, each in
    its own order, and one line of calls of the registered message."""

    SLOTS = 6

    def __init__(self, link, state, findings, seed, must_succeed=True):
        self.link, self.state, self.findings = link, state, findings
        self.seed = seed
        self.must_succeed = must_succeed
        self.count = 0
        self.failed = 0
        self.unverified = 0
        self.busy = 0
        self.lock = threading.Lock()
        self.stop = threading.Event()

    def one(self, kind, slot, rng):
        """Runs one request; False when the game or the client is gone (the run of this slot ends). A command
        refuses a second request while its first runs, with status 18, as games expect: the request is sent again,
        as a game would."""
        try:
            for _ in range(100):
                result = kind(self.link, self.state, slot, rng)
                if result != BUSY:
                    break
                with self.lock:
                    self.busy += 1
        except Timeout as error:
            if not self.link.ended and not self.stop.is_set():
                if "hang" not in self.findings.faults:
                    backtraces("hang")
                self.findings.fault("hang", f"{kind.__name__}: {error}")
            return False
        except Unverifiable:
            result = "unverified"
        except (IndexError, KeyError, struct.error, ValueError) as error:
            result = f"unreadable answer ({error!r})"
        refused = result.startswith(FAILED)
        with self.lock:
            self.count += 1
            self.failed += refused
            self.unverified += result == "unverified"
        if result == "unverified":
            pass
        elif refused:
            self.findings.check(f"refusal ({kind.__name__})", not self.must_succeed, result)
        else:
            self.findings.check(f"reply ({kind.__name__})", result == "ok", result)
        return True

    def _slot(self, slot, kinds, total):
        rng = random.Random(f"{self.seed}-{slot}")
        while not self.stop.is_set():
            with self.lock:
                if self.count >= total:
                    return
            if not self.one(rng.choice(kinds), slot, rng):
                return

    def run(self, total, wait=True):
        threads = [threading.Thread(target=self._slot, args=(slot, SLOT0_KINDS if slot == 0 else PIPE_KINDS, total),
                                    daemon=True) for slot in range(self.SLOTS)]
        threads.append(threading.Thread(target=self._slot, args=(self.SLOTS, SYNC_KINDS, total), daemon=True))
        for thread in threads:
            thread.start()
        if wait:
            for thread in threads:
                thread.join()
        return threads


class Talker:
    """A second chat user who sends lines to the channel and privately to the player, in bursts."""

    TEXTS = ["plain words", "Привет 😀 <b>bold</b> & &amp;", "a long line " + "x" * 300, "\x02bold\x02 \x0304red",
             "http://www.kestra.example/news/101", "ünïcödé ✓", "<script>alert(1)</script>", "#kestra_en"]

    def __init__(self, nick, seed):
        self.nick = nick
        self.rng = random.Random(f"{seed}-{nick}")
        self.irc = None
        self.sent = 0
        self.last = {}

    def connect(self):
        self.irc = IrcClient(self.nick)
        self.irc.join(CHANNEL)
        return self

    def send(self, count, player):
        for _ in range(count):
            target = player if self.rng.random() < 0.1 else CHANNEL
            text = f"{self.sent} {self.rng.choice(self.TEXTS)}"
            self.irc.say(target, text)
            self.last[target] = text
            self.sent += 1
            # Ten lines a second, a very busy channel's pace, in bursts.
            if self.sent % 10 == 0:
                time.sleep(1)
        # Plain last lines, which the chat shows as they were sent.
        for target in (CHANNEL, player):
            self.last[target] = f"end of {self.sent} lines to {target}"
            self.irc.say(target, self.last[target])

    def close(self):
        if self.irc:
            self.irc.close()


def wine_path_of(world, path):
    shown = subprocess.run(["winepath", "-u", path], capture_output=True, text=True, timeout=60).stdout.strip()
    return Path(shown)


class Product:
    """The client and what it keeps: its process, its settings (Kestra.ini and the registry key) and its crash
    report."""

    def __init__(self, world, findings):
        self.world = world
        self.findings = findings
        self.tray = Client(world)
        self.ini = world.dist / "Kestra" / "Kestra.ini"
        temp = subprocess.run(["wine", "cmd", "/c", "echo %TEMP%"], stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=60).stdout.strip()
        self.dump = wine_path_of(world, temp) / "ktcrush.bin"

    @property
    def process(self):
        return self.tray.process

    def start(self):
        self.tray.process = self.world.start(self.tray.exe)
        wait_for(lambda: (self.tray.main_window() or (0, 0))[1] & 1 or self.tray.process.poll() is not None,
                 HANG_SECONDS, "the client's main window to be ready")
        if self.tray.process.poll() is not None:
            raise AssertionError(f"the client ended at its start with {self.tray.process.returncode}")
        return self

    def settings(self):
        return {"Kestra.ini": self.ini.read_bytes(), "registry": registry_values(self.tray.registry_export())}

    def crashed(self):
        if self.dump.exists():
            return "a crash report was written"
        fatal = [w.title for w in self.world.windows() if "Fatal error" in w.title]
        return f"the window {fatal[0]!r}" if fatal else None

    def counts(self):
        fields = wait_for(lambda: (f := Probe(self.world).query("counts").split("\t"))[0] == "ok" and f, 30,
                          "the client's counts")
        return dict(zip(("handles", "gdi_objects", "private_bytes"), map(int, fields[1:4])))

    def close_dialogs(self):
        """Every dialog but the chat, whose window lives from the start to the exit."""
        for window in self.world.windows():
            if window.cls == "ktHTMLBasedDlg" and window.title != "Chat":
                self.world.wintool("post", window.hwnd, WM_CLOSE, 0, 0)

    def exit(self):
        """Tells the client to exit as its tray's Exit does; its exit code, or None when it hung."""
        window = self.tray.main_window()
        if window:
            self.world.wintool("post", window[0], WM_CLOSE, 0, 0)
        try:
            return self.process.wait(EXIT_SECONDS)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        subprocess.run(["wine", "taskkill", "/f", "/im", "Kestra.exe"], stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=60)
        wait_for(lambda: self.tray.main_window() is None, 30, "the client to be gone")


def logged_in(link):
    try:
        return link.sync(3, timeout=20)[0] == 1
    except Timeout:
        return False


def log_in(link, findings):
    answer, _ = link.sync(0xD, 1, {"login": text_mapping(ALICE[0], 258), "pass": text_mapping(ALICE[1], 258)})
    findings.check("login through the game", answer == 0, f"answer {answer}")
    return answer == 0


class Dialogs:
    """Opens and closes the client's dialogs over and over: the about box and the friends window from the tray, and a
    player's profile at a game's request; each must show and go within the deadline."""

    def __init__(self, world, product, link, findings, seed):
        self.world, self.product, self.link, self.findings = world, product, link, findings
        self.rng = random.Random(f"{seed}-dialogs")
        self.stop = threading.Event()
        self.opened = 0

    def shown(self, title):
        return [w for w in self.world.windows() if w.cls == "ktHTMLBasedDlg" and w.title == title]

    def open_from_tray(self, row, title):
        tray = self.product.tray
        self.world.click(*tray.tray_icon().centre, 3)
        menu = wait_for(lambda: tray.menus() and tray.menus()[0], 20, "the tray menu")
        tray.click_row(menu, PUBLISHER, row)
        return wait_for(lambda: self.shown(title), HANG_SECONDS, f"the dialog {title}")

    def open_profile(self):
        reply = self.link.ask(0x19, u32(0) + string("bob") + string(""))
        if reply.status:
            return None
        return wait_for(lambda: self.shown("Profile"), HANG_SECONDS, "the profile")

    def once(self):
        choice = self.rng.choice([("About Kestra...", "Kestra"), ("Friends", "Friends"), (None, "Profile")])
        row, title = choice
        windows = self.open_profile() if row is None else self.open_from_tray(*choice)
        if not windows:
            return
        self.opened += 1
        for window in windows:
            self.world.wintool("post", window.hwnd, WM_CLOSE, 0, 0)
        wait_for(lambda: not self.shown(title), HANG_SECONDS, f"the dialog {title} to close")
        self.findings.check("dialog opened and closed", True)

    def run(self):
        while not self.stop.is_set():
            try:
                self.once()
            except Timeout as error:
                if not self.stop.is_set():
                    self.findings.fault("dialog opened and closed", str(error))
                    self.product.close_dialogs()
                    self.world.key("Escape")


def settle(world):
    """The news after a login, and any other dialog, closed."""
    for window in world.windows():
        if window.cls == "ktHTMLBasedDlg" and window.title not in ("Chat",):
            world.wintool("post", window.hwnd, WM_CLOSE, 0, 0)


def load_phase(world, product, state, findings, talker, link, size, seed):
    findings.say(f"load: {size['requests']} game requests, {size['lines']} chat lines, dialogs opening and closing")
    # The chat shown for both counts: its window lives from the start, its page is shown here once.
    chat = Chat(world, product.tray)
    chat.open()
    warm = Mix(link, state, findings, f"{seed}-warm")
    warm.run(100)
    before = product.counts()
    started = time.monotonic()
    dialogs = Dialogs(world, product, link, findings, seed)
    dialog_thread = threading.Thread(target=dialogs.run, daemon=True)
    dialog_thread.start()
    chat_thread = threading.Thread(target=talker.send, args=(size["lines"], "alice"), daemon=True)
    chat_thread.start()
    mix = Mix(link, state, findings, seed)
    mix.run(size["requests"])
    chat_thread.join()
    dialogs.stop.set()
    dialog_thread.join(HANG_SECONDS * 2)
    elapsed = time.monotonic() - started
    findings.say(f"  {mix.count} requests answered ({mix.failed} refused, {mix.busy} busy and sent again), "
                 f"{talker.sent} lines sent, "
                 f"{dialogs.opened} dialogs opened and closed, in {elapsed:.0f} s")

    # Every line reached the chat: the last of the channel and of the private talk are on show.
    product.close_dialogs()
    chat.open()
    for target, text in talker.last.items():
        shown = target if target.startswith("#") else talker.nick
        try:
            chat.wait_area(shown, text, 120)
            findings.check("chat line shown", True)
        except Timeout as error:
            findings.fault("chat line shown", str(error))
    product.close_dialogs()
    wait_for(lambda: not [w for w in world.windows() if w.cls == "ktHTMLBasedDlg" and w.title != "Chat"], 30,
             "the dialogs to close")
    after = product.counts()
    findings.say(f"  handles {before['handles']} -> {after['handles']}, GDI objects {before['gdi_objects']} -> "
                 f"{after['gdi_objects']}, private memory {before['private_bytes'] / 2**20:.1f} MB -> "
                 f"{after['private_bytes'] / 2**20:.1f} MB")
    for name, slack in (("handles", 30), ("gdi_objects", 30), ("private_bytes", 16 * 2**20)):
        findings.check(f"flat {name}", after[name] - before[name] <= slack, f"{before[name]} then {after[name]}")
    return before, after


def games_phase(world, service, link, findings, size):
    """Two games on the library at once and a game that stops reading, beside the load's game; a status filed
    twice by one game."""
    findings.say("games: two on the library at once, one that stops reading, a status filed twice")
    deaf = subprocess.Popen(["wine", str(TESTGAME), "deaf", "40"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    games = []
    try:
        findings.check("a game that stops reading starts", deaf.stdout.readline().decode().strip() == "deaf")
        games = [LibGame(), LibGame()]
        count = max(size["requests"] // 50, 10)
        for game in games:
            game.send(f"nick {count}")
        # The window answers while the deaf game holds its replies and the library games ask.
        started = time.monotonic()
        answer, _ = link.sync(3)
        took = time.monotonic() - started
        findings.check("window answers beside a game that stops reading", answer == 1 and took < 2,
                       f"answer {answer} after {took:.1f} s")
        for number, game in enumerate(games, 1):
            line = game.wait_line(lambda text: text.startswith("nicks "), HANG_SECONDS, "the nicks")
            findings.check("library game gets all of its own replies", line == f"nicks {count} of {count}",
                           f"game {number}: {line}")
        games[0].send("blob HRW 2000")
        line = games[0].wait_line(lambda text: text.startswith("blob 2000 "), HANG_SECONDS, "the user data")
        findings.check("reply over 512 bytes through the library", line == "blob 2000 same 0", line)

        # One game files its status, then files it again: the service comes to hold the second values.
        filer = subprocess.run(["wine", str(TESTGAME), "status", "20000", "mood=brave", "+", "mood=calm"],
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=HANG_SECONDS)
        answers = [line for line in filer.stdout.decode().splitlines() if line.startswith("answer ")]
        findings.check("status filed twice", answers == ["answer 1", "answer 1"], str(answers))

        def moods():
            return [value for entry in service.requests("/set_status.php") for name, value in entry["fields"]
                    if name == "set[mood][]"]
        try:
            wait_for(lambda: "calm" in moods(), HANG_SECONDS, "the second status at the service")
            findings.check("the service holds the status filed last", moods()[-1] == "calm", str(moods()))
        except Timeout as error:
            findings.fault("the service holds the status filed last", str(error))
    finally:
        deaf.kill()
        for game in games:
            game.close()


def recovers(link, state, findings, seed, what):
    """After a fault: requests come right again within two minutes, logging in again through the game if the
    client logged out meanwhile."""
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        if not logged_in(link):
            log_in(link, findings)
            continue
        mix = Mix(link, state, Findings(), f"{seed}-{what}-probe")
        mix.run(20)
        if mix.failed == 0:
            Mix(link, state, findings, f"{seed}-{what}-after").run(100)
            findings.check(f"recovery after {what}", True)
            return True
        time.sleep(1)
    findings.fault(f"recovery after {what}", "requests kept failing for two minutes")
    return False


def fault_phase(world, product, service, ircd, state, findings, talker, link, seed):
    findings.say("faults: the service, the chat server and the game killed and brought back")

    # The service dies under the requests: each still gets an answer, none reports a success it did not have.
    mix = Mix(link, state, findings, f"{seed}-service-down", must_succeed=False)
    threads = mix.run(400, wait=False)
    time.sleep(2)
    with state.lock:
        state.down = True
    service.kill()
    time.sleep(10)
    service.start(fresh=False)
    with state.lock:
        state.down = False
    for thread in threads:
        thread.join()
    findings.say(f"  service killed and started again: {mix.count} requests meanwhile, {mix.failed} refused, "
                 f"{mix.unverified} answered while the service could not be asked")
    recovers(link, state, findings, seed, "the service's death")

    # The chat server dies: the client keeps answering the game. The system closes a killed server's links in
    # order, so the client's session ends as closed, not broken, and the client stays offline (it tries again by
    # itself only after a broken link); its next start joins the server that came back (see the exits).
    ircd.process.kill()
    ircd.process.wait()
    talker.close()
    Mix(link, state, findings, f"{seed}-irc-down").run(200)
    ircd.start()
    talker.connect()
    findings.say("  chat server killed and started again")

    # The game dies with requests under way: a new game gets its answers.
    for _ in range(12):
        link.post(0xE, string(HARROW))
        link.post(0xA, string(TITLE))
    link.close()
    link = GameLink(world)
    recovers(link, state, findings, seed, "the game's death")
    findings.say("  game killed with requests under way, and a new one started")
    return link


def exit_phase(world, product, state, findings, talker, size, seed, baseline):
    findings.say(f"exits: {size['exits']} starts, each told to exit at a random moment under load")
    rng = random.Random(f"{seed}-exits")
    for round in range(1, size["exits"] + 1):
        product.start()
        link = GameLink(world)
        if round == 1:
            try:
                talker.irc.wait_line(lambda p: p[1] == "JOIN" and p[0] == "alice", HANG_SECONDS,
                                     "alice to join the chat server that came back")
                findings.check("chat joined after the server came back", True)
            except Timeout as error:
                findings.fault("chat joined after the server came back", str(error))
        mix = Mix(link, state, Findings(), f"{seed}-exit-{round}", must_succeed=False)
        mix.run(10**9, wait=False)
        chat = threading.Thread(target=talker.send, args=(200, "alice"), daemon=True)
        chat.start()
        if round % 5 == 0:
            # The remembered login, whose password is one of the sealed settings, still opens the session.
            try:
                wait_for(lambda: logged_in(link), HANG_SECONDS, "the remembered login")
                findings.check("remembered login", True)
            except Timeout as error:
                findings.fault("remembered login", f"round {round}: {error}")
        moment = 0 if rng.random() < 0.2 else rng.uniform(0, 8)
        time.sleep(moment)
        started = time.monotonic()
        code = product.exit()
        took = time.monotonic() - started
        mix.stop.set()
        link.close()
        chat.join()
        if code is None:
            world.screenshot(EVIDENCE / f"exit-hang-{round}.png")
            findings.fault("exit ends in seconds", f"round {round}: still running {EXIT_SECONDS} s after the exit, "
                           f"told {moment:.1f} s after its start")
            product.kill()
            continue
        findings.check("exit ends in seconds", True)
        findings.check("exit code 0", code == 0, f"round {round}: exit code {code}")
        crash = product.crashed()
        findings.check("no crash report", crash is None, f"round {round}: {crash}")
        if crash:
            product.dump.unlink(missing_ok=True)
        settings = product.settings()
        for name, value in settings.items():
            findings.check(f"setting kept ({name})", value == baseline[name],
                           f"round {round}: {changes(baseline[name], value)}")
        if round % 10 == 0:
            findings.say(f"  {round} exits, the last {took:.1f} s after being told, {moment:.1f} s after its start")


def registry_values(exported):
    """Each value of the exported key as "[key] name" and its data. A protected value (binary) is sealed anew with a
    fresh random salt at every save: only that it is there counts, and the remembered login shows it still opens."""
    values, key = {}, None
    text = exported.decode("utf-16", "replace").replace("\\\r\n", "").replace("\\\n", "")
    for line in text.splitlines()[1:]:
        line = line.strip()
        if line.startswith("["):
            key = line
        elif "=" in line:
            name, _, data = line.partition("=")
            values[f"{key} {name}"] = "(sealed)" if data.startswith("hex:") else data.replace(" ", "")
    return values


def changes(before, after):
    if isinstance(before, bytes):
        return f"Kestra.ini changed: {before[:200]!r} -> {after[:200]!r}"
    lost = {k: v for k, v in before.items() if after.get(k) != v}
    gained = {k: v for k, v in after.items() if k not in before}
    return f"registry lost or changed {lost}, gained {gained}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--short", action="store_true", help="a tenth of the sizes, a few minutes")
    parser.add_argument("--out", type=Path, default=None, help="folder for the screenshots of what went wrong")
    parser.add_argument("--exits", type=int, default=None, help="how many starts are told to exit")
    args = parser.parse_args()
    global EVIDENCE
    EVIDENCE = args.out or Path(os.environ.get("KESTRA_SANDBOX", "."))
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(10**6)
    size = dict(SIZES["short" if args.short else "full"])
    if args.exits is not None:
        size["exits"] = args.exits
    findings = Findings()
    findings.say(f"seed {seed}, {'short' if args.short else 'full'} run")
    started = time.monotonic()

    world = World()
    service = Service(world).start()
    ircd = InspIRCd(world.prefix.parent / "ircd").start()
    state = State(service)
    talker = Talker("carol", seed).connect()
    product = Product(world, findings)
    link = None
    try:
        product.start()
        link = GameLink(world)
        log_in(link, findings)
        talker.irc.wait_line(lambda p: p[1] == "JOIN" and p[0] == "alice", HANG_SECONDS, "alice to join the chat")
        service.wait_for_request("/get_news.php", 30)
        wait_for(lambda: [w for w in world.windows() if w.cls == "ktHTMLBasedDlg"], 30, "the news")
        settle(world)

        load_phase(world, product, state, findings, talker, link, size, seed)
        games_phase(world, service, link, findings, size)
        link = fault_phase(world, product, service, ircd, state, findings, talker, link, seed)

        link.close()
        link = None
        code = product.exit()
        findings.check("exit code 0", code == 0, f"after the faults: exit code {code}")
        if code is None:
            product.kill()
        baseline = product.settings()
        exit_phase(world, product, state, findings, talker, size, seed, baseline)
    except (Timeout, AssertionError) as error:
        findings.fault("run ended early", str(error))
        world.screenshot(EVIDENCE / "ended-early.png")
    finally:
        if link:
            link.close()
        talker.close()
        world.close()
        ircd.stop()
        service.stop()

    findings.say(f"checked, in {time.monotonic() - started:.0f} s (seed {seed}):")
    ok = findings.summary()
    findings.say("verdict: " + ("no crash, hang, lost setting or wrong reply" if ok else "FAULTS FOUND"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
