"""The chat engine against a real IRC server: InspIRCd on the sandbox's loopback, over TLS with the stand-in's
certificate, driven by the engine's probe."""


import pytest

from harness import BUILD
from harness.irc import TLS_PORT, InspIRCd

PROBE = BUILD / "tests" / "unit" / "client" / "chatengine" / "server_probe.exe"


@pytest.fixture
def ircd(tmp_path):
    # The probe's operator password holds a space, which OPER must send as the trailing parameter.
    server = InspIRCd(tmp_path, operators={"alice": "any pass"}).start()
    yield server
    server.stop()


def test_two_handles_chat_list_kick_and_part_over_a_real_server(world, service, ircd):
    # The stand-in trusts its authority in the prefix and serves the revocation list that the certificate names.
    run = world.run(PROBE, "ircs://irc.kestra.example", TLS_PORT, timeout=240)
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
    assert alice[-1] == "disconnected ircs://irc.kestra.example login"
