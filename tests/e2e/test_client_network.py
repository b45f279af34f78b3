"""How the client's requests travel: through the proxy the user chose (typed in, or Firefox's), with the proxy's
login, and never to a server whose certificate nobody trusts."""

import base64
import os
import select
import socket
import ssl
import stat
import subprocess
import threading
import time
from pathlib import Path

import pytest

from harness import wait_for
from harness.service import ACCOUNTS, Service
from test_client_session import Client, fields_of, fresh_settings, start_service  # noqa: F401

PROXY_PORT = 3128


class Proxy:
    """A forwarding HTTP proxy on the loopback address: CONNECT tunnels and plain requests, optionally with Basic
    authentication, each request line (and the login it came with) kept for the test."""

    def __init__(self, login=None):
        self.expected = "Basic " + base64.b64encode(login.encode()).decode() if login else None
        self.seen = []
        self.listener = socket.create_server(("127.0.0.1", PROXY_PORT))
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def close(self):
        # A thread blocked in accept holds the socket open until it is shut down.
        self.listener.shutdown(socket.SHUT_RDWR)
        self.listener.close()

    def _serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._handle, args=(client,), daemon=True).start()

    def _handle(self, client):
        with client:
            head = b""
            while b"\r\n\r\n" not in head:
                chunk = client.recv(4096)
                if not chunk:
                    return
                head += chunk
            header, _, rest = head.partition(b"\r\n\r\n")
            lines = header.decode("latin-1").split("\r\n")
            fields = {k.strip().lower(): v.strip() for k, _, v in (l.partition(":") for l in lines[1:])}
            authorization = fields.get("proxy-authorization")
            self.seen.append((lines[0], authorization))
            if self.expected and authorization != self.expected:
                client.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                               b"realm=\"kestra\"\r\nContent-Length: 0\r\n\r\n")
                return
            method, target, _ = lines[0].split(" ", 2)
            if method == "CONNECT":
                host, _, port = target.rpartition(":")
                upstream = socket.create_connection((host, int(port)))
                client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                self._pipe(client, upstream, rest)
            else:
                host = fields["host"]
                name, _, port = host.partition(":")
                upstream = socket.create_connection((name, int(port or 80)))
                path = target.split(host, 1)[-1] or "/"
                kept = [l for l in lines[1:] if not l.lower().startswith("proxy-")]
                upstream.sendall(("\r\n".join([f"{method} {path} HTTP/1.1"] + kept) + "\r\n\r\n").encode("latin-1")
                                 + rest)
                self._pipe(client, upstream, b"")

    @staticmethod
    def _pipe(a, b, pending):
        with b:
            if pending:
                b.sendall(pending)
            while True:
                ready, _, _ = select.select([a, b], [], [], 30)
                if not ready:
                    return
                for source in ready:
                    data = source.recv(65536)
                    if not data:
                        return
                    (b if source is a else a).sendall(data)


def reg_add(key, name, kind, value):
    subprocess.run(["wine", "reg", "add", key, "/v", name, "/t", kind, "/d", str(value), "/f"],
                   stdin=subprocess.DEVNULL, capture_output=True, timeout=60, check=True)


def recording_browser():
    """Makes Wine's browser a script that notes each address it is asked to open; returns the file of addresses."""
    opened = Path(os.environ["KESTRA_SANDBOX"]) / "opened.txt"
    browser = Path(os.environ["KESTRA_SANDBOX"]) / "browser.sh"
    browser.write_text(f'#!/bin/sh\necho "$1" >> {opened}\n')
    browser.chmod(browser.stat().st_mode | stat.S_IEXEC)
    reg_add(r"HKCU\Software\Wine\WineBrowser", "Browsers", "REG_SZ", str(browser))
    return opened


def app_data(world):
    users = world.prefix / "drive_c" / "users"
    user = next(p for p in users.iterdir() if p.name not in ("Public", "public"))
    return user / "AppData" / "Roaming"


@pytest.fixture
def service(world):
    running = start_service(Service(world))
    yield running
    running.stop()


def test_the_typed_proxy_with_its_login_carries_the_requests(world, service):
    proxy = Proxy(login="kt:secret")
    try:
        key = r"HKCU\Software\Kestra"
        reg_add(key, "proxy_mode", "REG_DWORD", 4)
        reg_add(key, "proxy", "REG_SZ", f"127.0.0.1:{PROXY_PORT}")
        reg_add(key, "proxy_login", "REG_SZ", "kt")
        # An earlier version kept the proxy's password in the clear; it still loads, and goes protected at exit.
        reg_add(key, "proxy_pass", "REG_SZ", "secret")
        client = Client(world).start()
        client.log_in(*ACCOUNTS["alice"])
        service.wait_for_request("/friends.php")
        tunnels = [s for s in proxy.seen if s[0].startswith("CONNECT api.kestra.example:443")]
        assert tunnels, proxy.seen
        assert any(auth == proxy.expected for _, auth in tunnels)
        client.exit()
        exported = client.registry_export()
        assert "secret".encode("utf-16-le") not in exported
    finally:
        proxy.close()


def test_the_firefox_profiles_proxy_carries_the_requests(world, service):
    proxy = Proxy()
    try:
        firefox = app_data(world) / "Mozilla" / "Firefox"
        (firefox / "Profiles" / "k.default").mkdir(parents=True, exist_ok=True)
        (firefox / "profiles.ini").write_text(
            "[General]\r\nStartWithLastProfile=1\r\n\r\n[Profile0]\r\nName=default\r\nIsRelative=1\r\n"
            "Path=Profiles/k.default\r\n")
        (firefox / "Profiles" / "k.default" / "prefs.js").write_text(
            'user_pref("network.proxy.http", "127.0.0.1");\nuser_pref("network.proxy.http_port", 3128);\n'
            'user_pref("network.proxy.ssl", "127.0.0.1");\nuser_pref("network.proxy.ssl_port", 3128);\n'
            'user_pref("network.proxy.type", 1);\n')
        reg_add(r"HKCU\Software\Kestra", "proxy_mode", "REG_DWORD", 2)
        client = Client(world).start()
        client.log_in(*ACCOUNTS["bob"])
        service.wait_for_request("/friends.php")
        assert any(line.startswith("CONNECT api.kestra.example:443") for line, _ in proxy.seen), proxy.seen
        client.exit()
    finally:
        proxy.close()


def test_a_server_that_nobody_trusts_is_refused(world, service):
    folder = Path(os.environ["KESTRA_SANDBOX"]) / "untrusted"
    folder.mkdir(exist_ok=True)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                    "/CN=api.kestra.example", "-addext", "subjectAltName=DNS:api.kestra.example",
                    "-keyout", str(folder / "key.pem"), "-out", str(folder / "cert.pem")],
                   check=True, capture_output=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(folder / "cert.pem", folder / "key.pem")
    listener = socket.create_server(("127.0.0.1", 8443))
    handshakes = []
    requests = []

    def serve():
        while True:
            try:
                raw, _ = listener.accept()
            except OSError:
                return
            handshakes.append(1)
            try:
                with context.wrap_socket(raw, server_side=True) as tls:
                    data = tls.recv(4096)
                    if data:
                        requests.append(data)
                        tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nDONE")
            except (ssl.SSLError, OSError):
                pass

    threading.Thread(target=serve, daemon=True).start()
    try:
        ini = world.dist / "Kestra" / "Kestra.ini"
        original = ini.read_text()
        ini.write_text(original.replace("api=https://api.kestra.example", "api=https://api.kestra.example:8443"))
        client = Client(world).start()
        client.log_in(*ACCOUNTS["alice"])
        wait_for(lambda: handshakes, 20, "the client to reach the untrusted server")
        box = world.window(title="Connection problem", timeout=30)
        assert not requests, "a request went to a server whose certificate is not trusted"
        assert not service.requests("/check_login.php")
        no = next(c for c in world.children(box) if c.title.replace("&", "") == "No")
        world.wintool("click", no.hwnd)
        client.exit()
        ini.write_text(original)
    finally:
        listener.shutdown(socket.SHUT_RDWR)
        listener.close()


def test_a_service_that_stalls_loops_redirects_or_cuts_its_reply_logs_nobody_in(world, service):
    """The remembered login at each start meets one fault of the service; the client stays logged out, answers, and
    exits. Then a friends list that never ends is given up on at its bound, and the client lives on."""
    client = Client(world).start()
    client.log_in(*ACCOUNTS["alice"])
    service.wait_for_request("/friends.php")
    assert client.exit() == 0

    faults = [
        ({"kind": "silent"}, 1),
        ({"kind": "loop"}, 4),
        ({"kind": "redirect", "status": 307, "body": "http://www.kestra.example/check_login.php", "once": True}, 1),
        ({"kind": "chunk_cut"}, 1),
    ]
    for fault, most in faults:
        service.fault("/check_login.php", **fault)
        before = len(service.requests())
        client = Client(world)
        client.process = world.start(client.exe)
        service.wait_for_request("/check_login.php", count=1, timeout=30)
        checks = lambda: [r for r in service.requests()[before:] if r["path"] == "/check_login.php"]  # noqa: E731
        window = wait_for(client.main_window, 30, "the client's main window")
        # The check runs beside the UI thread: while the service holds its reply, the window answers, and a close
        # ends the client at once, the check's worker given only the exit's grace period.
        held = fault["kind"] == "silent"
        if held:
            asked = time.monotonic()
            world.wintool("send", window[0], 0, 0, 0)
            assert time.monotonic() - asked < 3, "the UI thread is held by the login check"
        closed = time.monotonic()
        world.wintool("post", window[0], 0x0010, 0, 0)
        client.process.wait(30)
        assert time.monotonic() - closed < (10 if held else 25), fault
        assert client.process.returncode == 0, fault
        seen = service.requests()[before:]
        assert len(checks()) <= most, (fault, len(checks()))
        assert not [r for r in seen if r["path"] in ("/userinfo.php", "/friends.php")], (fault, "logged in")

    service.fault("/check_login.php", "none")
    service.fault("/friends.php", "endless")
    lists = len(service.requests("/friends.php"))
    client = Client(world).start()
    # The stand-in logs an endless reply once the client has given up on it.
    service.wait_for_request("/friends.php", timeout=120, count=lists + 1)
    assert client.main_window(), "the client ended on an endless reply"
    assert client.exit() == 0
