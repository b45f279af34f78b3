"""The test game seen from Python: starts the client against the stand-in service and plays a game through
testgame.exe, one sub-command per call, reading back what the client answered."""

import os
import re
import struct
import subprocess
import threading
import time
from pathlib import Path

from harness import BUILD, wait_for

TESTGAME = BUILD / "tests" / "programs" / "testgame" / "testgame.exe"
LIBGAME = BUILD / "tests" / "programs" / "testgame" / "libgame.exe"
RECORDER = BUILD / "tests" / "programs" / "testgame" / "recorder.exe"
MAIN_CLASS = "Kestra_main_window_class__"


def u32(value):
    return struct.pack("<I", value & 0xFFFFFFFF)


def i64(value):
    return struct.pack("<q", value)


def string(text):
    units = text.encode("utf-16-le")
    return u32(len(units) // 2) + units


def blob(data):
    return u32(len(data)) + data


def request(code, request_id, *arguments):
    return u32(code) + u32(1) + u32(request_id) + b"".join(arguments)


def text_mapping(text, size):
    """A game's text mapping: UTF-16, zero-filled to its fixed size."""
    data = text.encode("utf-16-le")
    return (data + bytes(size))[:size]


class Reply:
    def __init__(self, data):
        self.data = data
        self.request_id, self.code, self.status = struct.unpack_from("<III", data)
        self.payload = data[12:]

    def __repr__(self):
        return f"Reply(id={self.request_id}, code={self.code:#x}, status={self.status}, payload={self.payload.hex()})"


class Reader:
    """Reads a payload the way a game would."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def u32(self):
        (value,) = struct.unpack_from("<I", self.data, self.at)
        self.at += 4
        return value

    def i64(self):
        (value,) = struct.unpack_from("<q", self.data, self.at)
        self.at += 8
        return value

    def f32(self):
        (value,) = struct.unpack_from("<f", self.data, self.at)
        self.at += 4
        return value

    def string(self):
        count = self.u32()
        text = self.data[self.at : self.at + 2 * count].decode("utf-16-le")
        self.at += 2 * count
        return text

    def blob(self):
        count = self.u32()
        data = self.data[self.at : self.at + count]
        self.at += count
        return data


class Game:
    def __init__(self, world):
        self.world = world

    def _run(self, *args, timeout=90):
        result = subprocess.run(["wine", str(TESTGAME), *map(str, args)], stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=timeout)
        return result.stdout.decode("utf-8", "replace").splitlines()

    def _bytes_argument(self, data):
        if len(data) < 4096:
            return data.hex()
        path = self.world.prefix.parent / "testgame-request.bin"
        path.write_bytes(data)
        return "@" + str(path)

    def pipe(self, data, wait_ms=4000, replies=1):
        lines = self._run("pipe", self._bytes_argument(data), wait_ms, replies)
        return [Reply(bytes.fromhex(line.split()[1])) for line in lines if line.startswith("reply ")]

    def ask(self, data, wait_ms=4000):
        """One request and its one reply, or None."""
        replies = self.pipe(data, wait_ms)
        return replies[0] if replies else None

    def raw(self, data):
        self._run("raw", self._bytes_argument(data))

    def sync(self, code, argument=0, mappings=None, show=(), exchange=False):
        """The answer as a signed number, and the named mappings (plus "exchange") after the call."""
        args = ["sync", code, argument]
        for name, data in (mappings or {}).items():
            args.append(f"{name}={data.hex()}")
        args += [f"show={name}" for name in show]
        if exchange:
            args.append("exchange")
        lines = self._run(*args)
        answer = next((int(line.split()[1]) for line in lines if line.startswith("answer ")), None)
        seen = {}
        for line in lines:
            name, _, rest = line.partition(" ")
            if name != "answer" and re.fullmatch(r"[0-9a-f]*", rest or "x"):
                seen[name] = bytes.fromhex(rest)
        return answer, seen

    def file_status(self, hold_ms, values, clears=()):
        """A game that files its status values and stays for `hold_ms`; the answer comes back from `answer()`."""
        args = ["wine", str(TESTGAME), "status", str(hold_ms)] + [f"{k}={v}" for k, v in values.items()]
        args += [f"-{key}" for key in clears]
        return subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def listen(self, milliseconds=120000):
        return Session(milliseconds)

    def login(self, email, password):
        answer, _ = self.sync(0xD, 0, {"login": text_mapping(email, 258), "pass": text_mapping(password, 258)})
        return answer


class Client:
    """Kestra.exe from the product copy, started in the sandbox against the stand-in."""

    def __init__(self, world, record=None):
        self.world = world
        self.record = record
        self.process = None

    def start(self):
        exe = Path(os.environ["KESTRA_DIST"]) / "Kestra" / "Kestra.exe"
        env = {"KESTRA_RECORD": str(self.record)} if self.record else None
        self.process = self.world.start(exe, env=env)
        wait_for(lambda: self.ready(), 60, "the client's main window to be ready")
        return self

    def ready(self):
        # The first program of a fresh prefix may take longer than one look allows while Wine starts up.
        try:
            found = self.world.find_class(MAIN_CLASS)
        except subprocess.TimeoutExpired:
            return False
        return found is not None and found[1] & 1

    def running(self):
        try:
            return self.world.find_class(MAIN_CLASS) is not None
        except subprocess.TimeoutExpired:
            return True

    def wait_gone(self, timeout=60):
        wait_for(lambda: not self.running(), timeout, "the client to end")


class Session:
    """One game process that listens the whole time and sends requests on demand."""

    def __init__(self, milliseconds):
        self.process = subprocess.Popen(["wine", str(TESTGAME), "listen", str(milliseconds)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0)
        self.replies = []
        self.synced = {}
        self._calls = 0
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        wait_for(lambda: self.listening, 60, "the game to listen")

    listening = False

    def _read(self):
        for line in self.process.stdout:
            text = line.decode().strip()
            if text == "listening":
                self.listening = True
            elif text.startswith("reply "):
                with self._lock:
                    self.replies.append(Reply(bytes.fromhex(text.split()[1])))
            elif text.startswith("synced "):
                with self._lock:
                    self.synced[text.split()[1]] = (time.monotonic(), text)

    def sync(self, code, argument=0, timeout=60.0):
        """A call of the registered message made inside this game: its answer and the seconds it took."""
        self._calls += 1
        key = str(self._calls)
        started = time.monotonic()
        self.process.stdin.write(f"sync {key} {code} {argument}\n".encode())
        self.process.stdin.flush()
        arrived, text = wait_for(lambda: self.synced.get(key), timeout, "the call's answer")
        return int(text.split("answer ")[1].split()[0]), arrived - started

    def send(self, data):
        self.process.stdin.write((data.hex() + "\n").encode())
        self.process.stdin.flush()

    def wait_reply(self, test, timeout=20.0, what="a reply"):
        def found():
            with self._lock:
                for reply in self.replies:
                    if test(reply):
                        return reply
            return None

        return wait_for(found, timeout, what)

    def seen(self):
        with self._lock:
            return list(self.replies)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class LibGame:
    """A game on the game library, for as long as the test holds it; `lines` are what it printed."""

    def __init__(self):
        self.process = subprocess.Popen(["wine", str(LIBGAME)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, bufsize=0)
        self.lines = []
        self._lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()
        self.wait_line(lambda line: line == "ready", 60, "the library game to start")

    def _read(self):
        for line in self.process.stdout:
            with self._lock:
                self.lines.append(line.decode().strip())

    def send(self, command):
        self.process.stdin.write((command + "\n").encode())
        self.process.stdin.flush()

    def seen(self):
        with self._lock:
            return list(self.lines)

    def wait_line(self, test, timeout=30.0, what="a line"):
        return wait_for(lambda: next((line for line in self.seen() if test(line)), None), timeout, what)

    def events(self):
        return [int(line.split()[1]) for line in self.seen() if line.startswith("event ")]

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


# Programs that the service hands out, in the forms a test needs.

def sign(source, target, certificates):
    """A copy of the program signed with the stand-in's code-signing certificate (or another one's folder)."""
    target.unlink(missing_ok=True)
    subprocess.run(["osslsigncode", "sign", "-pkcs12", str(certificates / "codesign.pfx"), "-pass", "", "-h",
                    "sha256", "-in", str(source), "-out", str(target)], check=True, capture_output=True)
    return target


def tamper(path):
    """Changes one byte of the signed code, so the signature no longer matches."""
    data = bytearray(path.read_bytes())
    data[0x400] ^= 0xFF
    path.write_bytes(bytes(data))
    return path


def other_signer(certificates, folder):
    """A code-signing certificate from the same trusted authority, for another signer's name."""
    folder.mkdir(parents=True, exist_ok=True)
    for name in ("ca.pem", "ca.key"):
        (folder / name).write_bytes((certificates / name).read_bytes())
    root = Path(__file__).resolve().parents[3]
    subprocess.run(["bash", str(root / "standin" / "make_certs.sh"), str(folder), "Someone Else"], check=True,
                   capture_output=True)
    return folder


def program_forms(certificates, folder):
    """The recorder as the service may hand it out: signed, unsigned, tampered and signed by someone else."""
    folder.mkdir(parents=True, exist_ok=True)
    forms = {"signed": sign(RECORDER, folder / "signed.exe", certificates)}
    forms["unsigned"] = folder / "unsigned.exe"
    forms["unsigned"].write_bytes(RECORDER.read_bytes())
    forms["tampered"] = tamper(sign(RECORDER, folder / "tampered.exe", certificates))
    forms["wrong-signer"] = sign(RECORDER, folder / "wrong.exe", other_signer(certificates, folder / "other-ca"))
    return forms


def set_publisher(dist, publisher):
    """The signer's name that the product copy's Kestra.ini asks for."""
    ini = Path(dist) / "Kestra" / "Kestra.ini"
    text = ini.read_text()
    text = re.sub(r"(?m)^publisher=.*$", f"publisher={publisher}", text)
    ini.write_text(text)


def records(path):
    return path.read_text(encoding="utf-8").splitlines() if path.exists() else []
