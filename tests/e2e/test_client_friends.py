"""What the client makes of the friends' presence: a friend who comes into the chat shows one popup."""

import ssl
import time
import urllib.parse
import urllib.request

import pytest

from harness import wait_for
from harness.service import ACCOUNTS, Service, certificates
from test_client_network import reg_add
from test_client_session import Client, fresh_settings, start_service  # noqa: F401


@pytest.fixture
def service(world):
    running = start_service(Service(world))
    yield running
    running.stop()


def publish_presence(login, password, fields):
    """What another client of that account would send."""
    body = urllib.parse.urlencode([("login", login), ("pass", password), *fields]).encode()
    context = ssl.create_default_context(cafile=str(certificates() / "ca.pem"))
    with urllib.request.urlopen("https://api.kestra.example/set_status.php", body, context=context,
                                timeout=20) as reply:
        return reply.read()


def popups(world):
    return [w for w in world.windows() if w.cls == "ktHTMLBasedDlg" and w.title == "Your friend is online"]


def test_a_friend_coming_into_the_chat_shows_one_popup(world, service):
    alice, bob = ACCOUNTS["alice"], ACCOUNTS["bob"]
    client = Client(world).start()
    # The presence poll every minute instead of every seven, so that the test sees two passes.
    client.log_in(*alice)
    service.wait_for_request("/friends.php")
    client.exit()
    reg_add(rf"HKCU\Software\Kestra\{alice[0]}", "friends_status_upd_time", "REG_DWORD", 1)
    client = Client(world).start()
    service.wait_for_request("/get_status.php")
    for news in [w for w in world.windows() if w.cls == "ktHTMLBasedDlg"]:
        world.wintool("post", news.hwnd, 0x0010, 0, 0)
    assert publish_presence(*bob, [("set[_ktclient_in_chat][]", "1")]).startswith(b"DONE")
    polls = len(service.requests("/get_status.php"))
    wait_for(lambda: len(service.requests("/get_status.php")) > polls, 90, "the next presence poll")
    shown = wait_for(lambda: popups(world), 20, "the friend's popup")
    assert len(shown) == 1
    time.sleep(3)
    assert len([w for w in popups(world)]) <= 1
    client.exit()
