"""The chat session of the real client: going offline, a server that is gone or breaks the link, garbage from the
server, and an exit in every state of the session, seen from a second IRC client or from a scripted server that
shows the exact bytes."""

import random
import re
import ssl
import subprocess
import time

import pytest

from harness import wait_for
from harness.irc import PORT, IrcClient, ScriptedServer
from harness.service import ACCOUNTS, certificates
from test_chat_window import CHANNEL, Chat, ircd, log_in_to_chat, service  # noqa: F401
from test_client_session import Client, fields_of, fresh_settings  # noqa: F401


@pytest.fixture
def scripted():
    server = ScriptedServer()
    yield server
    server.close()


def status(chat):
    return chat.text("CHAT_STATUS_TEXT")


def no_fatal_report(world):
    return not [w for w in world.windows() if "Fatal error" in w.title]


def log_in_to_scripted(world, scripted):
    """Logs in with the scripted server as the chat's; returns once it welcomed the client."""
    client = Client(world).start()
    client.log_in(*ACCOUNTS["alice"])
    scripted.welcome("alice")
    return client, Chat(world, client)


def test_offline_parts_and_quits_and_a_closed_port_ends_offline_within_seconds(world, service, ircd):
    carol = IrcClient("carol")
    carol.join(CHANNEL)
    client, chat = log_in_to_chat(world, service, carol)
    chat.open()
    wait_for(lambda: status(chat) == "Online", 20, "the status Online")
    chat.choose("Offline")
    carol.wait_line(lambda p: p[0] == "alice" and p[1] == "PART" and p[2][0] == CHANNEL, 20, "alice's part")
    # The quit, after the part, goes to nobody who shares a channel: the server forgets the nick.
    wait_for(lambda: not carol.online("alice"), 20, "alice to quit", interval=0.5)
    wait_for(lambda: status(chat) == "Offline", 10, "the status Offline")
    assert CHANNEL not in (chat.text("PEOPLE_LIST") or "")
    wait_for(lambda: any(fields_of(r).get("clear[_ktclient_in_chat]") == "1"
                         for r in service.requests("/set_status.php")), 30, "the chat's presence to be withdrawn")
    chat.shot("offline")

    ircd.stop()
    chat.choose("Online")
    started = time.monotonic()
    wait_for(lambda: status(chat) == "Offline" and time.monotonic() - started > 0.5, 15, "a refused connect to end")
    assert time.monotonic() - started < 10
    assert no_fatal_report(world)


def server_context(folder, name, host, authority=None):
    """A TLS server context with a new certificate for `host`: signed by the stand-in's authority, or by itself."""
    key, cert, ext = (folder / f"{name}.{suffix}" for suffix in ("key", "pem", "ext"))
    ext.write_text(f"subjectAltName=DNS:{host}\nextendedKeyUsage=serverAuth\n"
                   "crlDistributionPoints=URI:http://127.0.0.1/crl/ca.crl\n")
    request = ["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-subj", f"/CN={host}"]
    if authority:
        csr = folder / f"{name}.csr"
        subprocess.run(request + ["-out", csr], check=True, capture_output=True)
        subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", authority / "ca.pem", "-CAkey",
                        authority / "ca.key", "-CAserial", folder / f"{name}.srl", "-CAcreateserial", "-days", "30",
                        "-extfile", ext, "-out", cert], check=True, capture_output=True)
    else:
        subprocess.run(request + ["-x509", "-days", "30", "-addext", f"subjectAltName=DNS:{host}", "-out", cert],
                       check=True, capture_output=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


def test_a_server_that_is_not_the_chat_host_over_tls_gets_no_password(world, service, tmp_path):
    # Where the chat server is expected: plain listeners on the TLS and the plain port, where the first gets a TLS
    # hello and answers as plain IRC does; a certificate for the host from an unknown authority; one from the trusted
    # authority for another host. Each attempt ends at the client, and not a byte of the session reaches a listener.
    listeners = [("plain", False),
                 ("self-signed", server_context(tmp_path, "self", "irc.kestra.example")),
                 ("another host", server_context(tmp_path, "other", "other.kestra.test", certificates()))]
    client = chat = None
    for name, tls in listeners:
        servers = [ScriptedServer(tls=tls)] + ([] if tls else [ScriptedServer(port=PORT, tls=False)])
        server = servers[0]
        try:
            if client is None:
                client = Client(world).start()
                client.log_in(*ACCOUNTS["alice"])
                chat = Chat(world, client)
            else:
                # Offline first drops the pending reconnect, and Online tries again at once.
                chat.choose("Offline")
                chat.choose("Online")
            wait_for(lambda: any(s.connections and (s.received() or s.connections[-1]["closed"]) for s in servers),
                     60, f"the client at the {name} server")
            for s in servers:
                assert b"PASS" not in s.received() and b"kestra-demo1" not in s.received(), (name, s.received())
            if not tls:
                assert re.match(rb"\x16\x03", server.received()), server.received()
                server.send(b":irc.kestra.test NOTICE * :*** Looking up your hostname...\r\n")
            wait_for(lambda: server.connections[-1]["closed"], 30, f"the client to give up on the {name} server")
            if tls:
                assert server.received() == b"", (name, server.received())
        finally:
            for s in servers:
                s.close()
    assert no_fatal_report(world)


def test_garbage_from_the_server_never_stops_the_chat(world, service, scripted):
    client, chat = log_in_to_scripted(world, scripted)
    # The registration as the server gets it: the account's password is the server password.
    sent = scripted.received()
    assert sent.startswith(b"PASS kestra-demo1\r\nNICK alice\r\nUSER "), sent
    scripted.wait_received(rb"JOIN #kestra_en\r\n")
    scripted.send(b":alice!a@h JOIN :#kestra_en\r\n:irc 353 alice = #kestra_en :alice @carol\r\n"
                  b":irc 366 alice #kestra_en :End\r\n")
    chat.open()
    chat.wait_area(CHANNEL, "You have connected to channel #kestra_en")

    rng = random.Random(20261229)
    garbage = [
        b"\r\n", b":\r\n", b": \r\n", b"::::\r\n", b"PRIVMSG\r\n", b":carol PRIVMSG\r\n",
        b":carol PRIVMSG #kestra_en\r\n",
        b":irc NOTICE alice\r\n", b":irc 353\r\n", b":irc 353 alice\r\n", b":irc 366\r\n", b":irc 322 alice\r\n",
        b":irc 323\r\n", b":irc 001\r\n", b":carol KICK\r\n", b":carol KICK #kestra_en\r\n",
        b":carol MODE #kestra_en +oy\r\n", b":carol MODE #kestra_en +y-o+y a\r\n", b":carol!c@h QUIT\r\n",
        b":carol!c@h JOIN\r\n", b":carol!c@h PART\r\n", b":x INVITE\r\n", b":x INVITE alice\r\n",
        b":carol PRIVMSG alice :\xff\xfe\xc0\x80 \xed\xa0\x80\r\n", b":carol PRIVMSG alice :\x01PING\r\n",
        b":carol PRIVMSG alice :\x01\r\n", b":carol NOTICE alice :\x01PING\x01\r\n",
        b"\x00\x00\x00\r\n", b":" + b"x" * 5000 + b"\r\n", b"PING\r\n",
        b":carol!c@h PRIVMSG #kestra_en :" + b"y" * 3000 + b"\r\n",
    ] + [bytes(rng.randrange(256) for _ in range(rng.randrange(1, 300))) + b"\r\n" for _ in range(40)]
    for line in garbage:
        scripted.send(line)
    scripted.send(b":carol!c@h PRIVMSG #kestra_en :still here\r\n")
    chat.wait_area(CHANNEL, "still here", 30)
    assert no_fatal_report(world)

    # Accepting what a server names as a channel sends nothing that is not one channel: "JOIN 0" leaves them all.
    for name in (b"0", b"#a,0"):
        scripted.send(b":mallory!m@h INVITE alice :" + name + b"\r\n")
        button = 'button[id^="CHAT_ACCEPT_"]'
        world.click(*wait_for(lambda: (lambda b: b if b and b.visible else None)(chat.probe.select(button)), 20,
                              "the invitation's Accept").centre)
        wait_for(lambda: not chat.probe.select(button), 10, "the buttons to go")
    scripted.send(b":carol!c@h PRIVMSG alice :after the invitations\r\n")
    chat.wait_area("carol", "after the invitations")
    assert not re.search(rb"JOIN (0|#a,0)", scripted.received()), scripted.received()[-300:]
    started = time.monotonic()
    assert client.exit(30) == 0
    assert time.monotonic() - started < 20


def test_exit_while_connecting_ends_in_seconds(world, service, scripted):
    client = Client(world).start()
    client.log_in(*ACCOUNTS["alice"])
    # The server takes the registration and never answers it.
    scripted.wait_received(rb"USER [^\r\n]*\r\n", timeout=60)
    started = time.monotonic()
    assert client.exit(30) == 0
    assert time.monotonic() - started < 20


@pytest.mark.parametrize("sending", [False, True])
def test_exit_while_connected_or_sending_says_goodbye_and_ends_in_seconds(world, service, ircd, sending):
    carol = IrcClient("carol")
    carol.join(CHANNEL)
    client, chat = log_in_to_chat(world, service, carol)
    if sending:
        chat.open()
        chat.paste("Ж" * 3000)
        carol.wait_line(lambda p: p[0] == "alice" and p[1] == "PRIVMSG", 20, "the first piece")
    started = time.monotonic()
    assert client.exit(30) == 0
    assert time.monotonic() - started < 20
    carol.wait_line(lambda p: p[0] == "alice" and p[1] == "PART" and p[2][0] == CHANNEL, 20, "alice's part")
    wait_for(lambda: not carol.online("alice"), 20, "alice to quit", interval=0.5)


def test_a_busy_channel_keeps_the_window_current_and_the_end_of_the_server_is_seen_in_seconds(world, service, ircd):
    carol = IrcClient("carol")
    carol.join(CHANNEL)
    client, chat = log_in_to_chat(world, service, carol)
    chat.open()
    chat.wait_area(CHANNEL, "You have connected to channel")
    # Ten lines a second, as a busy channel gives them, for longer than the area's 300 lines last.
    lines = 360
    started = time.monotonic()
    for n in range(lines):
        carol.say(CHANNEL, f"line {n:04d} of a busy channel, long enough to wrap in the window once or twice")
        time.sleep(max(0.0, started + (n + 1) / 10 - time.monotonic()))
    sent = time.monotonic()
    chat.wait_area(CHANNEL, f"line {lines - 1:04d}", 10)
    print(f"the last line showed {time.monotonic() - sent:.2f} s after it was sent")
    shown = [int(n) for n in re.findall(r"line (\d{4}) of", chat.area(CHANNEL))]
    assert shown == list(range(lines - len(shown), lines)), "the newest lines, in order"
    assert len(shown) == 300, "the area keeps as many lines as it may"
    chat.shot("busy")

    ircd.stop()
    chat.wait_area(CHANNEL, "You have disconnected", 10)
    assert status(chat) != "Online"
