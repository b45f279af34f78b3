"""Downloaded programs run only with the service's signature: the client's critical update (which makes the client
refuse games and ask once), the downloader's setup that a game asks for, and an item's downloader. Each program is
the recorder, which writes down how it was started; the unsigned, tampered and wrongly signed forms never run."""

import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "programs" / "testgame"))

from driver import (Client, Game, program_forms, records, request, set_publisher, string, text_mapping,  # noqa: E402
                    u32)
from harness import ROOT, wait_for  # noqa: E402
from harness.service import ACCOUNTS, CONTROL_PORT, PUBLISHER, Service, certificates  # noqa: E402

HARROW = "3F2A9C4E-7B1D-4E8A-9C2F-5D6E7A8B9C01"
FORMS = ("unsigned", "tampered", "wrong-signer")


class ProgramService(Service):
    """The stand-in, handing out the programs of one folder."""

    def __init__(self, world, programs):
        super().__init__(world)
        self.programs = programs

    def start(self):
        certs = certificates()
        assert self.world.run(ROOT / "build" / "mingw" / "tests" / "programs" / "trustca" / "trustca.exe",
                              certs / "ca.cer").returncode == 0
        self.folder.mkdir(parents=True, exist_ok=True)
        # A fresh log, so that the wait below sees this server's word and not an earlier one's.
        log = open(self.folder / "server.out", "wb")
        self.process = subprocess.Popen(
            ["/usr/bin/python3", str(ROOT / "standin" / "server.py"), "--http-port", "80", "--https-port", "443",
             "--cert", str(certs / "server.pem"), "--key", str(certs / "server.key"), "--state",
             str(self.folder / "state"), "--fresh", "--log", str(self.folder / "requests.log"),
             "--control-port", str(CONTROL_PORT), "--programs", str(self.programs)],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        wait_for(lambda: b"standin ready" in (self.folder / "server.out").read_bytes(), 20, "the stand-in to serve")
        return self


@pytest.fixture
def place(world, request):
    folder = Path(os.environ.get("KESTRA_SANDBOX", world.prefix.parent)) / "programs" / request.node.name
    forms = program_forms(certificates(), folder / "forms")
    served = folder / "served"
    served.mkdir(parents=True, exist_ok=True)
    set_publisher(world.dist, PUBLISHER)
    # The product copy is shared by the tests of this file: no test inherits another's installed downloader.
    (Path(world.dist) / "Kestra" / "downloader.exe").unlink(missing_ok=True)
    return {"forms": forms, "served": served, "record": folder / "record.txt"}


@pytest.fixture
def programs(world, place):
    service = ProgramService(world, place["served"]).start()
    yield service
    service.stop()


def serve(place, name, form):
    shutil.copyfile(place["forms"][form], place["served"] / name)


def box_text(world, box):
    """A message box's text, which runs over several lines."""
    out = world.wintool("children", box.hwnd)[1].replace("\r\n", "\n")
    return " ".join(m[1].replace('""', '"') for m in re.finditer(r'^\d+ \S+ "((?:[^"]|"")*)"', out, re.M))


def downloaded_programs(world, pattern):
    return list((world.prefix / "drive_c" / "users").glob(f"*/AppData/Local/Temp/{pattern}"))


def message_box(world, title):
    return world.window(title=title, timeout=20)


def press(world, box, label):
    child = next(c for c in world.children(box) if c.title.replace("&", "").startswith(label))
    world.click(*child.centre)


def stays_without_record(client, record, seconds=6):
    """Nothing ran: after the download the client is still there and no program wrote its line."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        assert client.running() and records(record) == []
        time.sleep(0.5)


def make_update_critical(service):
    service._control("/control/state", {"updates": {"client": {"version": "0.7.17", "min_version": "0.7.0",
                                                               "critical": True},
                                                    "downloader": {"version": "1.0.0.0", "min_version": ""}}})


def test_a_critical_update_refuses_games_asks_once_and_runs_the_signed_installer(world, place, programs):
    serve(place, "kupdate.exe", "signed")
    make_update_critical(programs)
    client = Client(world, record=place["record"]).start()
    game = Game(world)
    wait_for(lambda: game.ask(request(5, 1)).status == 18, 20, "games to be refused")
    assert game.sync(3)[0] == 0
    box = message_box(world, "Kestra update")
    # Further requests are refused too, and ask nothing more.
    assert game.ask(request(0xE, 2, string(HARROW))).status == 18
    assert len([w for w in world.windows() if w.title == "Kestra update"]) == 1
    press(world, box, "Yes")
    client.wait_gone(60)
    line = wait_for(lambda: records(place["record"]), 30, "the installer to run")[0]
    name, _, command = line.partition("|")
    assert name == "kupdate0.7.16.exe"
    assert command.endswith('/SILENT /DIR="' + subprocess.run(
        ["winepath", "-w", str(Path(world.dist) / "Kestra")], capture_output=True, text=True).stdout.strip() + '"')


@pytest.mark.parametrize("form", FORMS)
def test_an_installer_without_the_services_signature_never_runs(world, place, programs, form):
    serve(place, "kupdate.exe", form)
    make_update_critical(programs)
    client = Client(world, record=place["record"]).start()
    game = Game(world)
    wait_for(lambda: game.ask(request(5, 1)).status == 18, 20, "games to be refused")
    press(world, message_box(world, "Kestra update"), "Yes")
    wait_for(lambda: any(["act", "update"] in e["fields"] for e in programs.requests("/kestra/update.php")), 30,
             "the installer's download")
    # The user hears that the update could not be verified, and the download is not left lying about.
    box = message_box(world, "Kestra update")
    assert "could not be verified" in box_text(world, box)
    assert not downloaded_programs(world, "kupdate*.exe")
    press(world, box, "OK")
    stays_without_record(client, place["record"])


@pytest.mark.parametrize("form", ("signed",) + FORMS)
def test_the_downloaders_setup_that_a_game_asks_for(world, place, programs, form):
    serve(place, "install_downloader.exe", form)
    Client(world, record=place["record"]).start()
    session = Game(world).listen()
    try:
        session.send(request(0x1A, 7, u32(0)))
        press(world, message_box(world, "KESTRA downloader"), "Yes")
        reply = session.wait_reply(lambda r: r.request_id == 7, timeout=60, what="the downloader's answer")
        if form == "signed":
            assert reply.status == 0
            name, _, command = records(place["record"])[0].partition("|")
            assert name == "downloader_setup.exe" and '/DIR="' in command and "/SILENT" not in command
            # Now that it is there, the next request is answered at once without a question.
            session.send(request(0x1A, 8, u32(0)))
            assert session.wait_reply(lambda r: r.request_id == 8).status == 1
        else:
            assert reply.status == 1 and records(place["record"]) == []
            box = message_box(world, "KESTRA downloader")
            assert "could not be verified" in box_text(world, box)
            assert not downloaded_programs(world, "downloader_setup.exe")
    finally:
        session.close()


@pytest.mark.parametrize("form", ("signed",) + FORMS)
def test_an_items_downloader(world, place, programs, form):
    serve(place, "item_downloader.exe", form)
    Client(world, record=place["record"]).start()
    game = Game(world)
    assert game.login(*ACCOUNTS["alice"]) == 0
    answer, _ = game.sync(0xE, 0, {"guid": text_mapping(HARROW, 74)})
    if form == "signed":
        assert answer == 0
        line = wait_for(lambda: records(place["record"]), 30, "the item's downloader to run")[0]
        assert line.split("|")[0] == f"Kestra_{HARROW}.exe"
    else:
        assert answer == 1
        assert records(place["record"]) == []
        assert not downloaded_programs(world, f"Kestra_{HARROW}.exe"), "a downloader that fails is not left behind"
