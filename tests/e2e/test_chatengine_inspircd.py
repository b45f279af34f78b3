"""The chat engine against a real IRC server: InspIRCd on the sandbox's loopback, driven by the engine's probe."""

import os
import socket
import subprocess
import time

import pytest

from harness import BUILD, ROOT, wait_for

PROBE = BUILD / "tests" / "unit" / "client" / "chatengine" / "server_probe.exe"

CONFIG = """
<config format="xml">
<server name="irc.kestra.test" description="Kestra chat" network="Kestra">
<admin name="Kestra" nick="kestra" email="chat@kestra.invalid">
<bind address="127.0.0.1" port="6667" type="clients">
<connect name="main" allow="*" timeout="60" pingfreq="120" hardsendq="1M" softsendq="65536" recvq="65536"
         threshold="100000" commandrate="1000000" fakelag="no" localmax="1000" globalmax="1000" maxchans="100"
         resolvehostnames="no" useident="no" limit="5000">
<class name="All" commands="*" privs="*" usermodes="*" chanmodes="*">
<type name="Admin" classes="All">
<oper name="alice" password="any pass" host="*@*" type="Admin">
<files motd="{dir}/motd">
<pid file="{dir}/inspircd.pid">
<log method="file" type="* -USERINPUT -USEROUTPUT" level="default" target="{dir}/inspircd.log">
<options prefixquit="" suffixquit="" fixedquit="" syntaxhints="no" announcets="no" hostintopic="no">
<security hideserver="" userstats="Pu" customversion="" flatlinks="no" hidebans="no" hidesplits="no">
<performance clonesonconnect="no" quietbursts="yes">
<module name="customprefix">
<customprefix name="admin" letter="y" prefix="!" rank="350" ranktoset="350" ranktounset="350" depriv="yes">
"""


@pytest.fixture
def ircd(tmp_path):
    (tmp_path / "motd").write_text("Kestra\n")
    conf = tmp_path / "inspircd.conf"
    conf.write_text(CONFIG.format(dir=tmp_path))
    server = subprocess.Popen(["inspircd", "--runasroot", "--nofork", f"--config={conf}"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)

    def listening():
        try:
            socket.create_connection(("127.0.0.1", 6667), timeout=1).close()
            return True
        except OSError:
            return False

    wait_for(listening, 20, "InspIRCd to listen")
    yield server
    server.terminate()
    server.wait(10)


def test_two_handles_chat_list_kick_and_part_over_a_real_server(ircd):
    run = subprocess.run([str(ROOT / "scripts" / "wine-run"), str(PROBE)], capture_output=True, timeout=240)
    lines = run.stdout.decode("utf-8", "replace").splitlines()
    alice = [l[3:] for l in lines if l.startswith("A: ")]
    bob = [l[3:] for l in lines if l.startswith("B: ")]
    assert "connected irc.kestra.test" in alice, lines
    assert "names #kestra_en: alice/1" in alice
    # The channel's key keeps the wrong one out: no join for it, and the right one then joins.
    assert bob.count("join #kestra_en bob") == 2, bob
    assert "names #kestra_en: alice/1 bob/0" in bob
    # Text with a line feed and "QUIT" is only chat; Cyrillic and emoji arrive whole.
    assert "channel #kestra_en alice Привет 😀 line" in bob
    assert "channel #kestra_en alice QUIT :x" in bob
    assert "list irc.kestra.test: #kestra_en/14/2" in alice
    assert "kick #kestra_en alice bob alice" in bob
    assert "presence bob 1" in alice and "presence nobody 0" in alice
    assert "quit bob Killed (alice (go away))" in alice
    assert alice[-1] == "disconnected 127.0.0.1 login"
