"""A news item put on the service by someone hostile, shown by the real Kestra.exe: hundreds of pictures from a host
that holds every request, a fixed block laid over the dialog's buttons, a 1 x 1 picture tiled over a tall box and
thousands of spans each in a face and size of its own. The user still has a window that answers, a Close that shows
and closes, and a client that stays within its threads and GDI objects and exits cleanly."""

import socket
import sys
import threading
import time
from pathlib import Path

from harness import ROOT, wait_for
from harness.service import ACCOUNTS
from htmlview import Probe
from publishing import ClientPage, serving
from test_chat_crowd import AnswerTimes, usual_answer
from test_client_network import recording_browser
from test_client_session import Client, fresh_settings  # noqa: F401 (the fixture by name)
from test_ui_client import artifacts, news_windows
from test_ui_dialogs import screen_pixels

sys.path.insert(0, str(ROOT))
from standin import pictures  # noqa: E402

PICTURES = 600
SPANS = 2000
COVER = (255, 0, 255)  # the fixed block's colour, found nowhere else on the screen
SHOWN = (40, 30)  # the plain item's one picture


class PictureHost:
    """A web host on the loopback address that answers the tiles and the plain item's picture at once and holds
    every other request open, unanswered, until it stops."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0), backlog=64)
        self.port = self.listener.getsockname()[1]
        self.asked, self.held = [], []
        self.answers = {"/tile.png": pictures.png(1, 1, lambda x, y: (90, 140, 200)),
                        "/shown.png": pictures.png(*SHOWN, lambda x, y: (200, 120, 40))}
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def _serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            connection.settimeout(2)
            try:
                path = connection.recv(4096).split(b" ")[1].decode()
            except (OSError, IndexError):
                path = ""
            self.asked.append(path)
            body = self.answers.get(path)
            if body is None:
                self.held.append(connection)
                continue
            connection.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: image/png\r\nContent-Length: %d\r\n\r\n" % len(body)
                               + body)
            connection.close()

    def stop(self):
        self.listener.close()
        for connection in self.held:
            connection.close()


def hostile_item(host):
    cover = (f'<a href="http://evil.example/covered"><div style="position:fixed; left:0; top:0; width:3000px; '
             f'height:3000px; z-index:9999; background-color:#ff00ff">covered</div></a>')
    tiled = f'<div style="width:470px; height:20000px; background-image:url({host.url("/tile.png")})">tiled</div>'
    images = "".join(f'<img src="{host.url(f"/held/{i}.png")}" width=8 height=8>' for i in range(PICTURES))
    spans = "".join(f"<span style=\"font-family:'Hostile Face {i}'; font-size:{6 + i % 1900}px\">{i} </span>"
                    for i in range(SPANS))
    return cover + tiled + images + spans


def kestra_threads(client):
    """The client's threads, as the system counts them: Wine runs each as a thread of the Linux process."""
    for status in Path("/proc").glob("[0-9]*/cmdline"):
        try:
            if b"Kestra.exe" in status.read_bytes():
                return len(list((status.parent / "task").iterdir()))
        except OSError:
            continue
    raise AssertionError("no Kestra.exe process")


def test_a_hostile_news_item_leaves_the_window_answering_its_buttons_on_top_and_the_client_bounded(world, service):
    serving(service)
    host = PictureHost()
    opened = recording_browser()
    try:
        plain = f'A plain item with one picture: <img id=SHOWN src="{host.url("/shown.png")}">'
        service._control("/control/state", {"news": [
            {"id": "901", "html": hostile_item(host), "url": "/news/901"},
            {"id": "902", "html": plain, "url": "/news/902"}]})
        client = Client(world).start()
        main, _ = client.main_window()
        usual = usual_answer(world, main)
        threads_before = kestra_threads(client)
        page = ClientPage(world)

        def counts():
            fields = wait_for(lambda: (f := page.probe.query("counts").split("\t"))[0] == "ok" and f, 15, "the counts")
            return dict(zip(("handles", "gdi_objects", "private_bytes"), map(int, fields[1:4])))

        with AnswerTimes(world, main) as answers:
            client.log_in(*ACCOUNTS["alice"])
            page.until("DLG_CAPTION", lambda e: "(1 of 2)" in e.text, "the hostile item", timeout=60)
            wait_for(lambda: sum(p.startswith("/held/") for p in host.asked) >= 4, 30, "the held pictures asked for")
            close = page.until("CLOSE", lambda e: e.visible and e.w > 0, "the Close button")
            world.screenshot(artifacts() / "news-hostile.png")
            hostile = counts()
            threads = kestra_threads(client)
            # Paging on drops the held fetches of the item that went: the next item's picture comes at once.
            page.click("GO_FORVARD")
            page.until("SHOWN", lambda e: (e.w, e.h) == SHOWN, "the plain item's picture", timeout=20)
            page.click("GO_BACK")
            page.until("DLG_CAPTION", lambda e: "(1 of 2)" in e.text, "the hostile item again")
            again = counts()
            wait_for(lambda: len(answers.times) >= 10, 30, "answers while the item shows")
        print(f"usual answer {usual:.2f} s, away at most {answers.away(usual):.2f} s over {len(answers.times)} asks; "
              f"threads {threads_before} then {threads}; counts {hostile} then {again}")
        assert answers.away(usual) < 1.5
        assert threads - threads_before <= 12, (threads_before, threads)
        assert hostile["gdi_objects"] < 1000 and again["gdi_objects"] - hostile["gdi_objects"] <= 40, (hostile, again)

        # The fixed block stays inside the news box: Close shows as itself and a click on it only closes.
        box = (close.x, close.y, close.x + close.w, close.y + close.h)
        seen = {tuple(row[i:i + 3]) for row in screen_pixels(box) for i in range(0, len(row), 3)}
        assert COVER not in seen, "the item's block covers Close"
        world.click(*close.centre)
        wait_for(lambda: not news_windows(world), 20, "the news to close")
        assert not opened.exists() or not opened.read_text().strip(), opened.read_text()
        started = time.monotonic()
        assert client.exit() == 0
        assert time.monotonic() - started < 10
    finally:
        host.stop()
