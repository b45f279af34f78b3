"""Manifests and content folders that a publisher's odd hand makes, run through the real client one after the other:
each is refused with a message that names what is wrong, nothing of it reaches the service, no guid lands in another
item, and publishing works again afterwards."""

import subprocess
import time

import pytest

from harness import BUILD
from harness.launcher import PROGRAMS
from harness.service import certificates
from publishing import Publisher, png, signed_downloader_service, windows_path
from test_chat_crowd import AnswerTimes, usual_answer
from test_client_session import fresh_settings  # noqa: F401 (each test starts without the settings before)
from test_publishing_items import GUID, SUCCESS, item_xml, make_content, write_manifest
from driver import sign  # noqa: E402 (publishing puts the test game's driver on the path)

UPLOAD_FAILED = "Content upload error"
BULK_FILES, BULK_FILE_BYTES = 4, 768 << 20


@pytest.fixture
def programs(tmp_path_factory):
    return tmp_path_factory.mktemp("programs")


@pytest.fixture
def service(world, programs):
    """The stand-in with the service's signed item downloader; the test may hand out something else in its place."""
    running = signed_downloader_service(world, programs)
    yield running
    running.stop()


def declared(body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<items>\n' + body + "\n</items>\n").encode("utf-8")


def test_odd_manifests_and_content_are_refused_by_name_and_publishing_goes_on(world, service, programs, tmp_path):
    publisher = Publisher(world, service)
    manifest = tmp_path / "items.xml"
    two = item_xml("Bridge") + "\n" + item_xml("Cellar")

    # Markup the parser cannot make out, a zero byte, and a nesting no manifest needs: refused before anything is
    # published, and the file stays as it was.
    broken = {
        "unknown markup": (declared("<0/>\n" + two), "Unknown markup"),
        "a comment without its !": (declared("<-- the cellar comes later -->\n" + two), "Unknown markup"),
        "a zero byte": (declared(item_xml("Bridge") + "\0\n" + item_xml("Cellar")), "zero byte"),
        "deep nesting": (declared("<a>" * 30000 + "</a>" * 30000 + "\n" + two), "nested deeper"),
    }
    for what, (data, said) in broken.items():
        manifest.write_bytes(data)
        boxes = publisher.run("items", manifest)
        assert len(boxes) == 1 and boxes[0][0] == "XML parsing error" and said in boxes[0][1], (what, boxes)
        assert manifest.read_bytes() == data, what
    assert not service.requests("add_torrent.php")

    # Content that a torrent cannot carry: refused naming the file or the folder, before the item is added, and in
    # that one message: nothing more blames the server. A picture's warning is followed by the screenshots' own
    # message, as every screenshot that fails its check is.
    (tmp_path / "hollow").mkdir()
    device = make_content(tmp_path, "devices")
    (device / "aux.dat").write_bytes(b"not a device")
    screens = tmp_path / "screens"
    screens.mkdir()
    (screens / "1.png").write_bytes(png(120, 90))
    huge = screens / "big" / "1.png"
    huge.parent.mkdir()
    with open(huge, "wb") as out:  # sparse: an 800 x 600 header and 1.75 GB of nothing
        out.write(png(800, 600))
        out.truncate(1750 << 20)
    shots = ("<screenshots><previews_folder>screens</previews_folder><previews_mask>*.png</previews_mask>"
             "<screenshots_folder>screens/big</screenshots_folder><screenshots_mask>*.png</screenshots_mask>"
             "</screenshots>")
    screenshots_refused = [("XML parsing error", "Incorrect format, size, weight or number of screenshots.")]
    contents = {
        "no bytes": (item_xml("Hollow", "hollow"), "File reading error", '\\hollow" holds no bytes', []),
        "a device name": (item_xml("Devices", "devices"), "File reading error", '\\aux.dat" has a name', []),
        "a huge picture": (item_xml("Huge", extra=shots), "Invalid graphical file", '\\1.png" is larger than 16 MB',
                           screenshots_refused),
    }
    for what, (item, caption, named, after) in contents.items():
        write_manifest(tmp_path, [item])
        boxes = publisher.run("items", manifest)
        assert boxes[0][0] == caption and named in boxes[0][1] and boxes[1:] == after, (what, boxes)
    assert not service.requests("add_torrent.php")

    # A content file that another program holds open is named, not blamed on the server.
    busy = make_content(tmp_path, "busy")
    holder = subprocess.Popen(["wine", str(PROGRAMS / "updater" / "holder.exe"), windows_path(busy / "data.bin"),
                               "120"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              text=True)
    world.processes.append(holder)
    assert holder.stdout.readline().strip() == "held"
    write_manifest(tmp_path, [item_xml("Busy", "busy")])
    boxes = publisher.run("items", manifest)
    holder.kill()
    assert boxes == [("File reading error", f"Unable to read file {windows_path(busy / 'data.bin')}.")], boxes
    assert not service.requests("add_torrent.php")

    # A good manifest after all of them is published, and its guid lands in its own item. Its content takes the
    # hasher several seconds, all of which the client's window keeps answering.
    bulk = make_content(tmp_path, "bulk")
    for n in range(BULK_FILES):
        with open(bulk / f"bulk{n}.bin", "wb") as out:  # sparse
            out.truncate(BULK_FILE_BYTES)
    write_manifest(tmp_path, [item_xml("Bridge", "bulk")])
    hwnd = publisher.client.main_window()[0]
    usual = usual_answer(world, hwnd)
    started = time.monotonic()
    with AnswerTimes(world, hwnd) as answers:
        assert publisher.run("items", manifest) == [SUCCESS]
    took = time.monotonic() - started
    print(f"publishing {BULK_FILES * BULK_FILE_BYTES >> 20} MB took {took:.1f} s; the window answered "
          f"{len(answers.times)} times, away at most {answers.away(usual):.2f} s")
    assert took > 3 and len(answers.times) >= 5 and answers.away(usual) < 1.5, (took, answers.times)
    assert len(GUID.findall(manifest.read_text(encoding="utf-8"))) == 1
    reloads = len(service.requests("reload_torrents.php"))

    # An update of that item whose content has no bytes says so once as well.
    [bridge] = GUID.findall(manifest.read_text(encoding="utf-8"))
    write_manifest(tmp_path, [item_xml("Bridge", "hollow", extra=f"<guid>{bridge}</guid>")])
    boxes = publisher.run("items", manifest)
    assert len(boxes) == 1 and '\\hollow" holds no bytes' in boxes[0][1], boxes

    # A downloader that does not come, or that is an error page: the item is registered and recorded, but the run
    # says why its content was not handed over, the file server is not asked to reload, and nothing is left behind.
    # The faults come first, while the service still hands out its signed program. A signed library is a signed
    # program that Windows will not start. A request that gets no answer is sent again, so that fault stays for the
    # whole run.
    not_fetched = "the downloader could not be fetched, because the service did not answer or refused to send it."
    downloaders = {
        "an error status": (lambda: service.fault("/get_downloader.php", "404", once=True), not_fetched),
        "a cut reply": (lambda: service.fault("/get_downloader.php", "cut", once=True), not_fetched),
        "no answer": (lambda: service.fault("/get_downloader.php", "silent", seconds=3), not_fetched),
        "a program that does not start": (
            lambda: sign(BUILD / "platform" / "lame" / "lame.dll", programs / "item_downloader.exe", certificates()),
            "the service's downloader would not start, so it was deleted."),
        "an error page": (
            lambda: (programs / "item_downloader.exe").write_bytes(b"<html><body>502 Bad Gateway</body></html>"),
            "the downloader that came back is not the service's signed program, so it was deleted."),
    }
    for n, (what, (misbehave, reason)) in enumerate(downloaders.items()):
        title = f"Gate{n}"
        misbehave()
        make_content(tmp_path, title.lower())
        write_manifest(tmp_path, [item_xml(title, title.lower())])
        boxes = publisher.run("items", manifest)
        service.fault("/get_downloader.php", "none")
        assert boxes == [("Content upload error", f'The item "{title}" is registered with the service, but its '
                          f"content was not handed over: {reason} Publish the item again later to hand over its "
                          "content.")], (what, boxes)
        [guid] = GUID.findall(manifest.read_text(encoding="utf-8"))
        assert service.state()["items"][guid]["title"] == title, what
        assert len(service.requests("reload_torrents.php")) == reloads, what
        assert not [p for folder in publisher.temporary_folders() for p in folder.glob(f"Kestra_{guid}.exe")], what
