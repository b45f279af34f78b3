"""The launcher of Harrow seen from a test: a game folder installed from the product copy, its window as a user
sees and works it, the launcher's trace, the game's FTP server, and what stands in for the Kestra client.

Observations of the page come from a probe script that the tests add to a copy of the launcher's data: it writes the
texts of elements to the trace, where `Game.probed` finds them.
"""

import io
import os
import re
import shutil
import socket
import subprocess
import time
import zipfile
from pathlib import Path

from . import BUILD, ROOT, wait_for

DIST = Path(os.environ.get("KESTRA_DIST", ROOT / "build" / "dist"))
PROGRAMS = BUILD / "tests" / "programs"
DATA = ROOT / "prog" / "_launcher" / "data"
WINDOW_CLASS = "GameLauncherWnd"
CLIENT_WIDTH, CLIENT_HEIGHT = 900, 560

# Where things are on the page, in client coordinates (the page places them absolutely).
TABS = {"news": (124, 207), "settings": (124, 247), "updates": (124, 287), "addons": (124, 327),
        "account": (124, 367)}
PLAY = (763, 499)
CLOSE = (864, 50)
PANEL = (236, 190)  # the panel's outer top left


def patient(look):
    """A look at the windows, or None when Wine was too busy starting a program to answer in time."""
    try:
        return look()
    except subprocess.TimeoutExpired:
        return None


def unescape(text):
    """A line as Wine's debug channel quotes it: C escapes, and \\xNN or \\uNNNN for what is not printable."""
    out, i = [], 0
    simple = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"', "'": "'", "0": "\0"}
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n in simple:
                out.append(simple[n])
                i += 2
                continue
            if n == "x" and re.fullmatch(r"[0-9a-fA-F]{2}", text[i + 2:i + 4]):
                out.append(chr(int(text[i + 2:i + 4], 16)))
                i += 4
                continue
            if n == "u" and re.fullmatch(r"[0-9a-fA-F]{4}", text[i + 2:i + 6]):
                out.append(chr(int(text[i + 2:i + 6], 16)))
                i += 6
                continue
        out.append(c)
        i += 1
    return "".join(out)


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def write_blk(path, **values):
    path.write_text("".join(f'{key}:t="{value}"\n' for key, value in values.items()), encoding="utf-8")


# The probe: wraps the page's script functions so that what they show reaches the trace.
PROBE = r"""
function probeDump(ids) {
    foreach (id in ids)
        debug("PROBE " + id + "=" + getText(id));
}
function probeHtml(id) {
    debug("PROBE html " + id + "=" + getHtml(id));
}
::probeIds <- ["UPDATE_STATUS", "UPDATE_INFO", "ADDON_STATUS", "ACCOUNT_STATUS", "ACCOUNT_NICK", "KESTRA_BAR",
               "STATUS", "SETTINGS_STATUS"];
::probeRealTick <- on3SecTick;
::on3SecTick <- function() {
    probeRealTick();
    probeDump(probeIds);
    foreach (id in ["AVAILABLE_ADDONS", "AVAILABLE_MODS", "DOWNLOADED_ADDONS", "DOWNLOADED_MODS"])
        probeHtml(id);
    debug("PROBE tick");
}
foreach (name in ["onUpdateFound", "onUpdateNone", "onUpdateDownloaded", "onAddonsChecked", "onAddonDownloaded"]) {
    local real = getroottable()[name];
    local tag = name;
    getroottable()[name] <- function(...) {
        local args = [this];
        args.extend(vargv);
        real.acall(args);
        // The event line comes last: a test that sees it finds the texts of that moment before it.
        probeDump(probeIds);
        debug("PROBE event " + tag);
    };
}
"""


class Game:
    """An installed copy of the game: the launcher and its data, the game program, and a Kestra client or none."""

    def __init__(self, world, name="harrow"):
        self.world = world
        self.folder = world.prefix.parent / name
        self.log = world.prefix.parent / f"{name}-launcher.log"
        self.process = None
        self._started = 0
        # A folder of the same name from an earlier test of the file starts over.
        shutil.rmtree(self.folder, ignore_errors=True)
        if self.log.exists():
            self.log.unlink()
        self.folder.mkdir(parents=True, exist_ok=True)
        for item in ("launcher.exe", "launcherr.dat", "htmlayout.dll"):
            shutil.copy(DIST / item, self.folder / item)
        shutil.copy(PROGRAMS / "hrgame" / "hrgame.exe", self.folder / "hrgame.exe")

    # What the game folder holds

    def use_data_folder(self, probe=True, script_extra=""):
        """The launcher's data as a folder beside it, with the probe added to its script; returns the folder."""
        data = self.folder / "data"
        if data.exists():
            shutil.rmtree(data)
        shutil.copytree(DATA, data)
        script = (DATA / "script.nut").read_text(encoding="utf-8")
        (data / "script.nut").write_text(script + (PROBE if probe else "") + script_extra, encoding="utf-8")
        return data

    def ftp_account(self, host="ftp.harrow.example", user="anonymous", password="harrow@"):
        write_blk(self.folder / "ftp.blk", host=host, user=user, password=password)

    def install_peer(self, **script):
        """The scripted stand-in of the Kestra client as Kestra\\Kestra.exe, with its script (see kestrapeer)."""
        client = self.folder / "Kestra"
        client.mkdir(exist_ok=True)
        shutil.copy(PROGRAMS / "kestrapeer" / "Kestra.exe", client / "Kestra.exe")
        lines = [f"{key}={int(value) if isinstance(value, bool) else value}" for key, value in script.items()]
        (client / "peer.ini").write_text("\n".join(lines) + "\n", encoding="utf-8")
        return client

    def install_client(self):
        """The real Kestra client from the product copy."""
        shutil.copytree(DIST / "Kestra", self.folder / "Kestra", dirs_exist_ok=True)
        return self.folder / "Kestra"

    # Running

    def start(self, *args, data=None, env=None):
        self._started = len(self.trace())
        arguments = list(args)
        if data is not None:
            arguments.append("-data=" + data.name)
        log = open(self.log, "ab")
        environment = {**os.environ, "WINEDEBUG": "warn+debugstr", **(env or {})}
        self.process = subprocess.Popen(["wine", str(self.folder / "launcher.exe"), *arguments], cwd=self.folder,
                                        stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                        env=environment)
        self.world.processes.append(self.process)
        return self.process

    def run(self, *args, timeout=120, env=None):
        """Runs the launcher to its end and returns its exit code."""
        process = self.start(*args, env=env)
        return process.wait(timeout)

    def window(self, timeout=60):
        # The page's first status check ends its start; Wine can stall a look at the windows made before that.
        mark = self._started
        wait_for(lambda: any("KTC_" in line or "KESTRA_LOGGED_IN" in line for line in self.trace()[mark:]), timeout,
                 "the launcher's page to start")
        return wait_for(lambda: patient(lambda: next((w for w in self.world.windows() if w.cls == WINDOW_CLASS),
                                                     None)), timeout, "the launcher's window")

    def origin(self, window=None):
        """The top left of the window's client area on the screen."""
        window = window or self.window()
        frame = (window.right - window.left - CLIENT_WIDTH) // 2
        return window.left + frame, window.bottom - frame - CLIENT_HEIGHT

    def click(self, x, y, window=None):
        left, top = self.origin(window)
        self.world.click(left + x, top + y)

    def tab(self, name):
        self.click(*TABS[name])

    def wait_exit(self, timeout=30):
        return self.process.wait(timeout)

    # The trace

    def trace(self):
        if not self.log.exists():
            return []
        lines = []
        for raw in self.log.read_bytes().decode("utf-8", "replace").splitlines():
            marker = 'OutputDebugStringA "'
            at = raw.find(marker)
            if at < 0:
                continue
            text = raw[at + len(marker):].rstrip()
            if text.endswith('"'):
                text = text[:-1]
            text = unescape(text)
            lines.append(text[:-1] if text.endswith("\n") else text)
        return lines

    def traced(self, text):
        return any(text in line for line in self.trace())

    def wait_trace(self, text, timeout=30.0):
        return wait_for(lambda: next((line for line in self.trace() if text in line), None), timeout,
                        f"the trace line {text!r}")

    def probed(self, element, after=0):
        """The last text the probe wrote for the element, looking only at lines from `after` on."""
        prefix = f"PROBE {element}="
        values = [line[len(prefix):] for line in self.trace()[after:] if line.startswith(prefix)]
        return values[-1] if values else None

    def wait_probed(self, element, test, timeout=30.0, after=0):
        def seen():
            value = self.probed(element, after)
            return value is not None and test(value) and (value or True)

        wait_for(seen, timeout, f"{element} to show what the test expects (last: {self.probed(element, after)!r})")
        return self.probed(element, after)

    def mark(self):
        """A position in the trace; later waits can look only at what comes after it."""
        return len(self.trace())


class FtpServer:
    """vsftpd on this sandbox's port 21, anonymous, passive, serving a folder; `rate` throttles it (bytes/s)."""

    def __init__(self, world, rate=0):
        self.world = world
        self.base = world.prefix.parent / "ftp"
        self.root = self.base / "root"
        self.rate = rate
        self.process = None
        shutil.rmtree(self.base, ignore_errors=True)
        self.root.mkdir(parents=True, exist_ok=True)
        (self.base / "empty").mkdir(exist_ok=True)

    def put(self, relative, data):
        path = self.root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))
        return path

    def start(self):
        config = self.base / "vsftpd.conf"
        config.write_text("\n".join([
            "listen=YES", "listen_address=127.0.0.1", "listen_port=21", "background=NO",
            "run_as_launching_user=YES", "anonymous_enable=YES", "local_enable=NO", f"anon_root={self.root}",
            "no_anon_password=YES", "write_enable=NO", "pasv_enable=YES", "pasv_address=127.0.0.1",
            "pasv_min_port=30000", "pasv_max_port=30100", "seccomp_sandbox=NO", "isolate=NO",
            "isolate_network=NO", "check_shell=NO", f"secure_chroot_dir={self.base / 'empty'}",
            f"vsftpd_log_file={self.base / 'vsftpd.log'}", "xferlog_enable=YES", f"anon_max_rate={self.rate}",
        ]) + "\n")
        os.chmod(self.root, 0o755)
        self.process = subprocess.Popen(["/usr/sbin/vsftpd", str(config)], stdin=subprocess.DEVNULL,
                                        stdout=open(self.base / "vsftpd.out", "ab"), stderr=subprocess.STDOUT)
        # The world ends it with the test.
        self.world.processes.append(self.process)
        wait_for(self.listening, 20, "vsftpd to listen")
        return self

    def listening(self):
        with socket.socket() as s:
            s.settimeout(1)
            return s.connect_ex(("127.0.0.1", 21)) == 0

    def transfers(self):
        """The paths of the files sent so far, as vsftpd logged them."""
        log = self.base / "vsftpd.log"
        if not log.exists():
            return []
        lines = [line for line in log.read_text(errors="replace").splitlines() if "OK DOWNLOAD" in line]
        return [re.findall(r'"([^"]*)"', line)[1] for line in lines]

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        wait_for(lambda: not self.listening(), 10, "vsftpd to stop")


# What an FTP server offers in the add-ons' layout: a description in the text form of the engine's settings files
# beside each archive, for add-ons and mods alike.

def blk_text(text):
    return text.replace("~", "~~").replace('"', '~"')


def description(caption, text, title):
    return "".join(f'{key}:t="{blk_text(value)}"\n' for key, value in
                   (("caption", caption), ("description", text), ("title", title)))


def zipped(files):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_STORED) as archive:
        for name, data in files.items():
            archive.writestr(name, data)
    return buffer.getvalue()


def offer(ftp, name, files, title=None, mod=False, caption=None, text=None):
    kind = "mods" if mod else "addons"
    title = title or name.capitalize()
    ftp.put(f"{kind}/info/{name}.blk", description(caption or title + " caption", text or "About " + title, title))
    ftp.put(f"{kind}/files/{name}.zip", zipped(files))


def settle(seconds):
    """For a few places where the thing waited for is an absence: nothing may happen within the time."""
    time.sleep(seconds)


def wine_settled(world):
    """Waits until Wine answers again: a Wine server that an earlier test ended may still be going."""
    def answers():
        try:
            world.wintool("windows", timeout=10)
            return True
        except subprocess.TimeoutExpired:
            return False

    wait_for(answers, 120, "Wine to answer")
    # Each test starts with no saved choices of the game.
    subprocess.run(["wine", "reg", "delete", r"HKCU\Software\Corvane", "/f"], capture_output=True, timeout=60)


class HostileFtp:
    """An FTP server of our own on this sandbox's port 21 that serves a folder as `FtpServer` does, and misbehaves
    on purpose where a test tells it to: per file, `stall` sends that many bytes and then nothing more while holding
    the connection, `cut` sends that many bytes and ends the transfer as if complete, `final` is the reply that
    ends a complete transfer, and `listed_size` is the size its listing shows. `commands` records what the launcher asked, as (command, argument)."""

    def __init__(self, world):
        import threading
        self.world = world
        self.base = world.prefix.parent / "hostile-ftp"
        self.root = self.base / "root"
        shutil.rmtree(self.base, ignore_errors=True)
        self.root.mkdir(parents=True, exist_ok=True)
        self.stall, self.cut, self.final, self.listed_size = {}, {}, {}, {}
        self.commands = []
        self.silent_banner = False
        self._lock = threading.Lock()
        self._open = []
        self._server = None
        self._stop = threading.Event()

    put = FtpServer.put
    listening = FtpServer.listening

    def start(self):
        import threading
        self._server = socket.create_server(("127.0.0.1", 21), reuse_port=False)
        self._server.settimeout(0.5)
        threading.Thread(target=self._accept, daemon=True).start()
        # The world ends it with the test, as it ends the processes it started.
        self.world.processes.append(self)
        wait_for(self.listening, 20, "the FTP server to listen")
        return self

    def poll(self):
        return 0 if self._stop.is_set() else None

    def kill(self):
        self.stop()

    def stop(self):
        self._stop.set()
        with self._lock:
            for s in self._open:
                try:
                    s.close()
                except OSError:
                    pass
        if self._server:
            self._server.close()

    def asked(self, command):
        with self._lock:
            return [argument for name, argument in self.commands if name == command]

    def _accept(self):
        import threading
        while not self._stop.is_set():
            try:
                conn, _ = self._server.accept()
            except (socket.timeout, OSError):
                continue
            with self._lock:
                self._open.append(conn)
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        cwd = Path("/")
        passive = None
        reader = conn.makefile("rb")

        def reply(text):
            conn.sendall((text + "\r\n").encode("utf-8"))

        def local(name):
            path = (cwd / name) if not name.startswith("/") else Path(name)
            return self.root / str(path).lstrip("/")

        def data():
            s, _ = passive.accept()
            with self._lock:
                self._open.append(s)
            return s

        try:
            if self.silent_banner:
                self._stop.wait()
                return
            reply("220 Harrow files")
            while not self._stop.is_set():
                line = reader.readline()
                if not line:
                    return
                command, _, argument = line.decode("utf-8", "replace").strip().partition(" ")
                command = command.upper()
                with self._lock:
                    self.commands.append((command, argument))
                if command == "USER":
                    reply("331 Any password")
                elif command == "PASS":
                    reply("230 In")
                elif command in ("TYPE", "MODE", "STRU", "NOOP", "OPTS"):
                    reply("200 OK")
                elif command in ("SYST",):
                    reply("215 UNIX Type: L8")
                elif command == "PWD":
                    reply(f'257 "{cwd}"')
                elif command == "CWD":
                    target = local(argument)
                    if target.is_dir():
                        cwd = Path("/") / target.relative_to(self.root)
                        reply("250 OK")
                    else:
                        reply("550 No such folder")
                elif command == "PASV":
                    passive = socket.create_server(("127.0.0.1", 0))
                    passive.settimeout(20)
                    port = passive.getsockname()[1]
                    reply(f"227 Entering Passive Mode (127,0,0,1,{port >> 8},{port & 255})")
                elif command == "SIZE":
                    target = local(argument)
                    reply(f"213 {target.stat().st_size}" if target.is_file() else "550 No such file")
                elif command in ("LIST", "NLST"):
                    folder = local(argument) if argument and not argument.startswith("-") else local(".")
                    entries = sorted(folder.iterdir()) if folder.is_dir() else ([folder] if folder.is_file() else [])
                    reply("150 Listing")
                    s = data()
                    lines = []
                    for entry in entries:
                        size = self.listed_size.get(entry.name, entry.stat().st_size if entry.is_file() else 0)
                        kind = "d" if entry.is_dir() else "-"
                        lines.append(f"{kind}rw-r--r--    1 0        0        {size:>8} Dec 30 10:00 {entry.name}")
                    s.sendall(("\r\n".join(lines) + ("\r\n" if lines else "")).encode("utf-8"))
                    s.close()
                    reply("226 Listed")
                elif command == "RETR":
                    target = local(argument)
                    if not target.is_file():
                        reply("550 No such file")
                        continue
                    reply("150 Sending")
                    s = data()
                    payload = target.read_bytes()
                    stall = self.stall.get(target.name)
                    if stall is not None:
                        s.sendall(payload[:stall])
                        self._stop.wait()
                        return
                    s.sendall(payload[:self.cut.get(target.name, len(payload))])
                    s.close()
                    reply(self.final.get(target.name, "226 Sent"))
                elif command == "QUIT":
                    reply("221 Bye")
                    return
                else:
                    reply("502 Not here")
        except OSError:
            pass
        finally:
            conn.close()
