"""IRC for end-to-end scenarios: a configured InspIRCd on the sandbox's loopback, a small independent client that
talks to it as a second user would, and a scripted server for when the exact bytes matter.

The sandbox maps the client's chat host, irc.kestra.example, to loopback. The client reaches the chat over TLS on
127.0.0.1:6697, where InspIRCd and the scripted server serve the stand-in's certificate; the second user speaks plain
IRC to InspIRCd on 6667.
"""

import re
import resource
import select
import socket
import ssl
import subprocess
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from . import wait_for
from .service import certificates

HOST = "127.0.0.1"
PORT = 6667
TLS_PORT = 6697
SERVER_NAME = "irc.kestra.test"
# The seeded accounts of the stand-in service may become server operators with their own passwords, as the chat
# engine's OPER sends them: its nick and the account's password.
OPERATORS = {"alice": "kestra-demo1", "bob": "kestra-demo1", "carol": "kestra-demo1"}

# No look-ups of names or ident, and no flood limits, so that a burst of test lines is neither delayed nor cut off.
# The administrators' mode is "+y" with the prefix "!", which the chat shows apart from operators.
CONFIG = """
<config format="xml">
<server name="{name}" description="Kestra chat" network="Kestra">
<admin name="Kestra" nick="kestra" email="chat@kestra.invalid">
<module name="ssl_gnutls">
<sslprofile name="chat" provider="gnutls" certfile="{certs}/server.pem" keyfile="{certs}/server.key" dhfile=""
            cafile="" crlfile="" requestclientcert="no" hash="sha256">
<bind address="{host}" port="{port}" type="clients">
<bind address="{host}" port="{tls_port}" type="clients" sslprofile="chat">
<connect name="main" allow="*" timeout="60" pingfreq="120" hardsendq="1M" softsendq="65536" recvq="65536"
         threshold="100000" commandrate="1000000" fakelag="no" localmax="1000" globalmax="1000" maxchans="100"
         resolvehostnames="no" useident="no" limit="5000">
<class name="All" commands="*" privs="*" usermodes="*" chanmodes="*">
<type name="Admin" classes="All">
{operators}
<files motd="{dir}/motd">
<pid file="{dir}/inspircd.pid">
<log method="file" type="* -USERINPUT -USEROUTPUT" level="default" target="{dir}/inspircd.log">
<options prefixquit="" suffixquit="" fixedquit="" syntaxhints="no" announcets="no" hostintopic="no">
<security hideserver="" userstats="Pu" customversion="" flatlinks="no" hidebans="no" hidesplits="no">
<performance clonesonconnect="no" quietbursts="yes">
<module name="customprefix">
<customprefix name="admin" letter="y" prefix="!" rank="350" ranktoset="350" ranktounset="350" depriv="yes">
"""


def listening(host=HOST, port=PORT):
    try:
        socket.create_connection((host, port), timeout=1).close()
        return True
    except OSError:
        return False


class InspIRCd:
    """Debian's InspIRCd, configured for the chat and run in the foreground from a folder of its own: plain IRC on
    `port`, and TLS with the stand-in's certificate on `tls_port`."""

    def __init__(self, folder, operators=None, port=PORT, tls_port=TLS_PORT):
        self.folder = Path(folder)
        self.operators = OPERATORS if operators is None else operators
        self.port = port
        self.tls_port = tls_port
        self.process = None

    def start(self):
        self.folder.mkdir(parents=True, exist_ok=True)
        (self.folder / "motd").write_text("Kestra\n")
        operators = "\n".join(f'<oper name="{nick}" password="{password}" host="*@*" type="Admin">'
                              for nick, password in self.operators.items())
        conf = self.folder / "inspircd.conf"
        conf.write_text(CONFIG.format(name=SERVER_NAME, host=HOST, port=self.port, tls_port=self.tls_port,
                                      certs=certificates(), dir=self.folder, operators=operators))
        # With its TLS module loaded, this InspIRCd ends its run with a crash when it is terminated; it leaves no core
        # file behind.
        self.process = subprocess.Popen(["inspircd", "--runasroot", "--nofork", f"--config={conf}"],
                                        stdin=subprocess.DEVNULL, stdout=open(self.folder / "inspircd.out", "ab"),
                                        stderr=subprocess.STDOUT, cwd=self.folder,
                                        preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0)))
        wait_for(lambda: listening(HOST, self.port) and listening(HOST, self.tls_port), 20, "InspIRCd to listen")
        return self

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        wait_for(lambda: not listening(HOST, self.port) and not listening(HOST, self.tls_port), 10,
                 "InspIRCd's ports to close")


def parse(line):
    """(prefix nick, command, params) of one IRC line, the trailing parameter last."""
    prefix = ""
    if line.startswith(":"):
        prefix, _, line = line[1:].partition(" ")
    head, sep, trailing = line.partition(" :")
    words = head.split()
    params = words[1:] + ([trailing] if sep else [])
    return prefix.partition("!")[0], (words[0] if words else ""), params


class IrcClient:
    """A second user: a plain socket, a reader thread that keeps every line it gets, and the few commands a test
    needs. It answers PING and CTCP PING itself, as any client does."""

    def __init__(self, nick, host=HOST, port=PORT, password=None, timeout=20):
        self.nick = nick
        self.lines = []
        self.raw = []
        self.times = []
        self._lock = threading.Lock()
        self.sock = socket.create_connection((host, port), timeout=timeout)
        self.sock.settimeout(None)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        if password:
            self.send(f"PASS :{password}")
        self.send(f"NICK {nick}")
        self.send(f"USER {nick} 0 * :{nick}")
        self.wait_line(lambda p: p[1] == "001", timeout, "the server's welcome")

    def _read(self):
        buffer = b""
        while True:
            try:
                data = self.sock.recv(65536)
            except OSError:
                data = b""
            if not data:
                with self._lock:
                    self.lines.append(None)
                return
            buffer += data
            while b"\r\n" in buffer:
                raw, buffer = buffer.split(b"\r\n", 1)
                line = raw.decode("utf-8", "replace")
                nick, command, params = parse(line)
                if command == "PING":
                    self.send("PONG :" + (params[-1] if params else ""))
                elif command == "PRIVMSG" and params[-1].startswith("\x01PING"):
                    self.send(f"NOTICE {nick} :{params[-1]}")
                with self._lock:
                    self.raw.append(raw)
                    self.times.append(time.monotonic())
                    self.lines.append(line)

    def send(self, line):
        self.sock.sendall(line.encode("utf-8") + b"\r\n")

    def parsed(self):
        with self._lock:
            return [parse(line) for line in self.lines if line is not None]

    @property
    def closed(self):
        with self._lock:
            return bool(self.lines) and self.lines[-1] is None

    def wait_line(self, match, timeout=20, what=None):
        """The first line so far for which `match(parsed)` holds, waiting for it."""
        return wait_for(lambda: next((p for p in self.parsed() if match(p)), None), timeout,
                        what or f"a line at {self.nick}")

    def join(self, channel, key=None, timeout=20):
        self.send(f"JOIN {channel}" + (f" {key}" if key else ""))
        self.wait_line(lambda p: p[1] == "366" and p[2][1] == channel, timeout, f"{self.nick} in {channel}")

    def say(self, target, text):
        self.send(f"PRIVMSG {target} :{text}")

    def kick(self, channel, nick, reason=None):
        self.send(f"KICK {channel} {nick}" + (f" :{reason}" if reason is not None else ""))

    def mode(self, target, *args):
        self.send(" ".join(["MODE", target, *args]))

    def invite(self, nick, channel):
        self.send(f"INVITE {nick} {channel}")

    def names(self, channel, timeout=20):
        """The channel's members with their prefixes, as the server lists them now."""
        def ends():
            return [i for i, (_, c, p) in enumerate(self.parsed()) if c == "366" and p[1] == channel]

        before = len(ends())
        self.send(f"NAMES {channel}")
        wait_for(lambda: len(ends()) > before, timeout, f"the names of {channel}")
        lines = self.parsed()
        last = ends()[before]
        first = max([-1] + [i for i in ends() if i < last]) + 1
        names = []
        for nick, command, params in lines[first:last]:
            if command == "353" and params[2] == channel:
                names += params[3].split()
        return names

    def online(self, nick, timeout=20):
        """Whether the server knows the nick now."""
        count = len([p for p in self.parsed() if p[1] == "303"])
        self.send(f"ISON {nick}")
        self.wait_line(lambda p: p[1] == "303" and len([q for q in self.parsed() if q[1] == "303"]) > count, timeout,
                       "the server's answer to ISON")
        return nick in [p for p in self.parsed() if p[1] == "303"][count][2][-1].split()

    def messages(self, source=None, target=None):
        """(raw bytes, arrival time) of the PRIVMSG lines received, from `source` and to `target` when given."""
        with self._lock:
            lines = list(zip(self.raw, self.times))
        return [(raw, at) for raw, at in lines
                if (lambda n, c, p: c == "PRIVMSG" and (source is None or n == source) and
                    (target is None or p[0] == target))(*parse(raw.decode("utf-8", "replace")))]

    def quit(self, reason="bye"):
        try:
            self.send(f"QUIT :{reason}")
        except OSError:
            pass
        wait_for(lambda: self.closed, 10, f"{self.nick}'s connection to end")
        self.sock.close()

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()


class ScriptedServer:
    """A server that says only what the test tells it, for the exact bytes: it accepts connections on the port one
    at a time, keeps every byte each one sent, and sends what the test gives it. Like every server it ends a
    connection that sent QUIT. With `tls` it speaks TLS with the stand-in's certificate, as the chat server does, or
    with the server context given; the bytes kept are those inside."""

    # False for a server that takes the QUIT and keeps the connection open, as a stopped one does.
    closes_on_quit = True

    def __init__(self, host=HOST, port=TLS_PORT, tls=True):
        self.context = tls if isinstance(tls, ssl.SSLContext) else None
        if tls is True:
            certs = certificates()
            self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.context.load_cert_chain(certs / "server.pem", certs / "server.key")
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((host, port))
        self.listener.listen(4)
        self.connections = []
        self._lock = threading.Lock()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        record = {"sock": conn, "data": bytearray(), "times": [], "closed": False}
        if self.context:
            inside = self._inside_tls(conn)
            record["sock"] = inside or conn
            record["closed"] = inside is None
        with self._lock:
            self.connections.append(record)
        if not record["closed"]:
            self._read(record)

    def _inside_tls(self, conn):
        """The plain end of a socket pair whose other end one thread carries over TLS on `conn`, so that reads,
        sends and closes work as on a plain connection and every TLS call is made on that one thread; None when
        the handshake fails."""
        try:
            tls = self.context.wrap_socket(conn, server_side=True)
        except OSError:
            conn.close()
            return None
        outer, inner = socket.socketpair()
        threading.Thread(target=self._carry_tls, args=(tls, inner), daemon=True).start()
        return outer

    @staticmethod
    def _carry_tls(tls, inner):
        tls.setblocking(False)
        pending = b""
        try:
            while True:
                readable, _, _ = select.select([tls, inner], [tls] if pending else [], [], 1)
                if tls in readable:
                    while True:
                        try:
                            data = tls.recv(65536)
                        except ssl.SSLWantReadError:
                            break
                        if not data:
                            return
                        inner.sendall(data)
                        if not tls.pending():
                            break
                if inner in readable:
                    data = inner.recv(65536)
                    if not data:
                        return
                    pending += data
                if pending:
                    try:
                        pending = pending[tls.send(pending[:16384]):]
                    except (ssl.SSLWantWriteError, ssl.SSLWantReadError):
                        pass
        except OSError:
            return
        finally:
            tls.close()
            inner.close()

    def _read(self, record):
        while True:
            try:
                data = record["sock"].recv(65536)
            except OSError:
                data = b""
            with self._lock:
                if not data:
                    record["closed"] = True
                    return
                record["data"] += data
                record["times"].append((time.monotonic(), len(record["data"])))
                quit = re.search(rb"(^|\r\n)QUIT( [^\r\n]*)?\r\n", bytes(record["data"]))
            if quit and self.closes_on_quit:
                record["sock"].close()
                record["closed"] = True
                return

    def connection(self, index=-1, timeout=30):
        wait_for(lambda: len(self.connections) > (index if index >= 0 else 0), timeout, "a connection")
        return self.connections[index]

    def received(self, index=-1):
        with self._lock:
            return bytes(self.connections[index]["data"]) if self.connections else b""

    def lines(self, index=-1):
        return [l for l in self.received(index).split(b"\r\n") if l]

    def wait_received(self, pattern, index=-1, timeout=30):
        """Waits until the bytes of the connection match the regular expression (bytes), and returns the match."""
        compiled = re.compile(pattern)
        return wait_for(lambda: compiled.search(self.received(index)), timeout, f"{pattern!r} from the client")

    def send(self, data, index=-1):
        self.connection(index)["sock"].sendall(data)

    def welcome(self, nick, index=-1):
        """What a server says once the registration is accepted."""
        self.wait_received(rb"USER [^\r\n]*\r\n", index)
        self.send(f":{SERVER_NAME} 001 {nick} :Welcome\r\n".encode(), index)

    def close(self):
        # A blocked accept holds the port until the socket is shut down.
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()
        for record in self.connections:
            try:
                record["sock"].close()
            except OSError:
                pass


def crowd_in(channel, count, wait, **options):
    """`count` users, user000 onwards, connected side by side and each in the channel once the server has said so,
    which it must within `wait` seconds a user; `options` go to each IrcClient."""
    with ThreadPoolExecutor(16) as pool:
        crowd = list(pool.map(lambda n: IrcClient(f"user{n:03}", **options), range(count)))
    for member in crowd:
        member.send(f"JOIN {channel}")
    for member in crowd:
        member.wait_line(lambda p: p[1] == "366", wait, "the crowd in the channel")
    return crowd
