import base64
import http.client
import json
import socket
import ssl
import subprocess
import time
import urllib.parse
from pathlib import Path

import pytest

from conftest import ALICE, BOB, Standin

MAKE_CERTS = Path(__file__).resolve().parents[2] / "standin" / "make_certs.sh"


def test_faults_planted_on_a_path(standin):
    standin.control("fault", {"path": "/check_login.php", "kind": "slow", "seconds": 0.6, "once": True})
    started = time.monotonic()
    assert standin.post("/check_login.php", credentials=ALICE).text == "DONE"
    assert time.monotonic() - started >= 0.6
    started = time.monotonic()
    standin.post("/check_login.php", credentials=ALICE)
    assert time.monotonic() - started < 0.5, "a one-time fault stays"

    standin.control("fault", {"path": "/friends.php", "kind": "404"})
    assert standin.post("/friends.php", credentials=BOB, full=1).status == 404
    assert standin.post("/friends.php", credentials=BOB, full=1).status == 404
    standin.control("fault", {"path": "/friends.php", "kind": "none"})
    assert standin.post("/friends.php", credentials=BOB, full=1).status == 200

    odd = b"DONE\r\n\x00\xff"
    standin.control("fault", {"path": "/userinfo.php", "kind": "bytes", "body_base64": base64.b64encode(odd).decode()})
    assert standin.post("/userinfo.php", credentials=ALICE).body == odd

    standin.control("fault", {"path": "/profile.php", "kind": "cut"})
    with pytest.raises(http.client.IncompleteRead):
        standin.post("/profile.php", nick="bob")
    assert [entry.get("fault") for entry in standin.log()] == [
        "slow", None, "404", "404", None, "bytes", "cut"
    ]


def test_faults_that_break_the_reply_itself(standin):
    def raw(path):
        """The reply's bytes as they came, up to 200,000 or the close."""
        connection = socket.create_connection(("127.0.0.1", int(standin.ports["http"])), timeout=3)
        body = urllib.parse.urlencode(dict(zip(("login", "pass"), ALICE))).encode()
        connection.sendall(f"POST {path}?x=1 HTTP/1.1\r\nHost: api\r\nContent-Type: application/x-www-form-urlencoded"
                           f"\r\nContent-Length: {len(body)}\r\n\r\n".encode() + body)
        data = b""
        try:
            while len(data) < 200000:
                chunk = connection.recv(65536)
                if not chunk:
                    break
                data += chunk
        except socket.timeout:
            data += b"<silent>"
        connection.close()
        return data

    cases = [
        ({"kind": "silent", "seconds": 5}, lambda d: d == b"<silent>"),
        ({"kind": "loop"}, lambda d: d.startswith(b"HTTP/1.1 302") and b"Location: /check_login.php?x=1\r\n" in d),
        ({"kind": "redirect", "status": 307, "body": "http://www.kestra.example/check_login.php"},
         lambda d: d.startswith(b"HTTP/1.1 307") and b"Location: http://www.kestra.example/check_login.php\r\n" in d),
        ({"kind": "chunk_cut"}, lambda d: b"Transfer-Encoding: chunked" in d and d.endswith(b"\r\n\r\n8\r\nDONE")),
        ({"kind": "endless"}, lambda d: len(d) >= 200000 and b"Content-Length" not in d),
    ]
    for fault, seen in cases:
        standin.control("fault", {"path": "/check_login.php", **fault})
        data = raw("/check_login.php")
        assert seen(data), (fault, data[:300])
    standin.control("fault", {"path": "/check_login.php", "kind": "none"})
    assert [entry.get("fault") for entry in standin.log()] == [c[0]["kind"] for c in cases]
    with pytest.raises(AssertionError):
        standin.control("fault", {"path": "/x", "kind": "redirect", "status": 200})


def test_request_log_keeps_fields_in_order_and_hides_secrets(standin):
    standin.post("/get_news.php", [("ignore[]", "7"), ("ignore[]", "8")], credentials=BOB, interface=2)
    standin.post_multipart("/set_user_data.php", [("title_id", "HRW"), ("login", BOB[0]), ("pass", BOB[1]),
                                                  ("initial", "1"), ("data", b"\x00\x01\x02")], BOB[0])
    entries = standin.log()
    assert entries[0]["fields"] == [["login", "bob@example.com"], ["pass", "***"], ["ignore[]", "7"],
                                    ["ignore[]", "8"], ["interface", "2"]]
    assert entries[1]["fields"][2] == ["pass", "***"] and entries[1]["fields"][4] == ["data", {"bytes": 3}]
    assert [(entry["method"], entry["path"], entry["status"]) for entry in entries] == [
        ("POST", "/get_news.php", 200), ("POST", "/set_user_data.php", 200)
    ]
    written = [json.loads(line) for line in standin.log_file.read_text().splitlines()]
    assert written[-2:] == entries
    assert "kestra-demo1" not in standin.log_file.read_text()


def test_downloads_carry_their_length(standin):
    for reply in (
        standin.post("/kestra/update.php", version="0.7.16", act="update"),
        standin.get("/install/downloader/install_downloader.exe"),
        standin.get("/img/avatars/alice.png"),
    ):
        assert reply.status == 200 and int(reply.headers["Content-Length"]) == len(reply.body) > 0


def test_update_page_answers_bare_words(standin):
    def check(fields):
        return standin.post("/kestra/update.php", list(fields.items())).body.decode()

    assert check({"version": "0.7.16", "act": "check"}) == "DONE"
    assert check({"version": "", "act": "check", "downloader": 1}) == "NONCRITICAL"
    standin.control("state", {"updates": {
        "client": {"version": "0.7.20", "min_version": "0.7.10", "critical": False},
        "downloader": {"version": "1.2.0.0", "min_version": "", "critical": True},
    }})
    cases = [({"version": "0.7.16", "act": "check"}, "NONCRITICAL"),
             ({"version": "0.7.9", "act": "check"}, "CRITICAL"),
             ({"version": "0.7.20", "act": "check"}, "DONE"),
             ({"version": "1.1.9.9", "act": "check", "downloader": 1}, "CRITICAL"),
             ({"version": "1.2.0.0", "act": "check", "downloader": 1}, "DONE")]
    for fields, word in cases:
        assert check(fields) == word, fields


def test_state_survives_a_restart(tmp_path):
    first = Standin(tmp_path)
    try:
        first.post("/manage_friends.php", credentials=BOB, friend_nick="carol", add_friend=1)
        password = first.post("/register.php", login="dora@example.com", send_news=1, fast=1, lang="en").text
    finally:
        first.stop()
    second = Standin(tmp_path)
    try:
        assert "carol" in second.post("/friends.php", credentials=BOB, full=1).text
        assert second.post("/check_login.php", credentials=("dora@example.com", password)).text == "DONE"
    finally:
        second.stop()


def test_https_with_the_made_certificates(tmp_path):
    certs = tmp_path / "certs"
    subprocess.run(["bash", str(MAKE_CERTS), str(certs), "Kestra Test Publisher"], check=True, capture_output=True)
    standin = Standin(tmp_path, "--https-port", "0", "--cert", str(certs / "server.pem"),
                      "--key", str(certs / "server.key"))
    try:
        context = ssl.create_default_context(cafile=str(certs / "ca.pem"))
        connection = http.client.HTTPSConnection("localhost", int(standin.ports["https"]), context=context, timeout=10)
        body = urllib.parse.urlencode([("login", ALICE[0]), ("pass", ALICE[1])])
        connection.request("POST", "/check_login.php", body, {"Content-Type": "application/x-www-form-urlencoded"})
        assert connection.getresponse().read() == b"DONE"
        connection.close()
        crl = standin.get("/crl/ca.crl")
        assert crl.status == 200 and crl.body == (certs / "ca.crl").read_bytes()
    finally:
        standin.stop()
