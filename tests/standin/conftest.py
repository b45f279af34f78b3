"""Runs the stand-in service on free loopback ports in a temporary state folder and talks to it as
the client does: url-encoded and multipart form posts, and GETs."""

import hashlib
import http.client
import json
import subprocess
import sys
import time
import urllib.parse
from pathlib import Path

import pytest

SERVER = Path(__file__).resolve().parents[2] / "standin" / "server.py"
ALICE = ("alice@example.com", "kestra-demo1")
BOB = ("bob@example.com", "kestra-demo1")


class Reply:
    def __init__(self, status, body, headers):
        self.status, self.body, self.headers = status, body, headers

    @property
    def text(self):
        return self.body.decode("utf-8")


def multipart(parts, login=""):
    """A body as the client builds it: boundary = MD5 of the login's UTF-16LE bytes; empty text parts
    left out; file parts with a content type and binary transfer encoding."""
    boundary = hashlib.md5(login.encode("utf-16-le")).hexdigest()
    body = b""
    for part in parts:
        name, value = part[0], part[1]
        value = value.encode("utf-8") if isinstance(value, str) else value
        if len(part) == 2:
            if not value:
                continue
            header = f'--{boundary}\r\nContent-Disposition: form-data; name="{name}"\r\n\r\n'
        else:
            header = (
                f'--{boundary}\r\nContent-Disposition: form-data; name="{name}"; filename="{part[2]}"\r\n'
                "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\n"
            )
        body += header.encode("utf-8") + value + b"\r\n"
    body += f"--{boundary}--\r\n".encode("ascii")
    return body, boundary


class Standin:
    def __init__(self, folder, *extra):
        self.folder = Path(folder)
        self.log_file = self.folder / "requests.log"
        command = [sys.executable, str(SERVER), "--state", str(self.folder / "state"), "--http-port", "0",
                   "--control-port", "0", "--log", str(self.log_file), *extra]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("standin ready"):
            self.process.kill()
            raise RuntimeError("stand-in did not start: " + line + self.process.stderr.read())
        self.ports = dict(word.split("=") for word in line.split()[2:])

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)

    def request(self, method, path, body=None, headers=None, port="http", timeout=10):
        connection = http.client.HTTPConnection("127.0.0.1", int(self.ports[port]), timeout=timeout)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return Reply(response.status, response.read(), dict(response.getheaders()))
        finally:
            connection.close()

    def post(self, path, fields=(), credentials=None, **named):
        pairs = list(zip(("login", "pass"), credentials)) if credentials else []
        pairs += list(fields) + list(named.items())
        body = urllib.parse.urlencode(pairs).encode("ascii")
        return self.request("POST", path, body, {"Content-Type": "application/x-www-form-urlencoded"})

    def post_multipart(self, path, parts, login=""):
        body, boundary = multipart(parts, login)
        return self.request("POST", path, body, {"Content-Type": f"multipart/form-data; boundary={boundary}"})

    def get(self, path, headers=None):
        return self.request("GET", path, headers=headers)

    def control(self, path, document=None):
        body = None if document is None else json.dumps(document).encode("utf-8")
        reply = self.request("GET" if body is None else "POST", "/control/" + path, body, port="control")
        assert reply.status == 200, reply.text
        return json.loads(reply.body)

    def state(self):
        return self.control("state")

    def log(self):
        return self.control("log")


@pytest.fixture(scope="session")
def server(tmp_path_factory):
    standin = Standin(tmp_path_factory.mktemp("standin"))
    yield standin
    standin.stop()


@pytest.fixture
def standin(server):
    """The session's server with fresh seed data, no faults and an empty log."""
    server.control("reset", {})
    return server


def wait_for(condition, seconds=5.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()
