"""Publishing items as a publisher does it, with the real Kestra.exe logged in as alice and "Upload content (batch)..." chosen
from its tray menu against the stand-in: a new item with its content, icon, screenshots and MP3 previews; the guids
written back into a UTF-8 manifest; an update's question about files already held; and runs that stop at a refused
item."""

import re

import pytest

from harness import wait_for
from publishing import Publisher, mp3_format, mp3_track, png, signed_downloader_service, site
from test_client_session import fresh_settings  # noqa: F401 (each test starts without the settings before)

SUCCESS = ("XML file processed", "XML file successfully processed.")
PUBLISHING = {"check_root.php", "known_title.php", "check_item_add.php", "mp3_upload.php", "add_torrent.php",
              "reload_torrents.php"}
GUID = re.compile(r"<guid>([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})</guid>")


@pytest.fixture
def service(world, tmp_path_factory):
    """The stand-in with the service's signed item downloader, as the service hands it out."""
    running = signed_downloader_service(world, tmp_path_factory.mktemp("programs"))
    yield running
    running.stop()


@pytest.fixture
def publisher(world, service):
    return Publisher(world, service)


def fields_of(entry):
    return [(name, value) for name, value in entry["fields"]]


def item_xml(title, root=None, extra=""):
    content = f"<root>{root}</root><upload/>" if root else ""
    return (f"<item><title>{title}</title><lang>en</lang><category>games</category>"
            f"<description>Long {title}</description><short_description>Short</short_description>"
            f"{content}{extra}</item>")


def write_manifest(folder, items, declaration='<?xml version="1.0" encoding="UTF-8"?>\n'):
    path = folder / "items.xml"
    path.write_bytes((declaration + "<items>\n" + "\n".join(items) + "\n</items>\n").encode("utf-8"))
    return path


def make_content(folder, name="marsh_roads"):
    root = folder / name
    (root / "bin").mkdir(parents=True)
    (root / "bin" / "harrow.exe").write_bytes(b"MZ" + bytes(1021))
    (root / "a.txt").write_bytes(b"abc")
    (root / "data.bin").write_bytes(bytes(range(256)) * 2049)  # runs a piece across three files
    return root


def test_a_new_item_arrives_whole_and_its_torrent_verifies(publisher, service, tmp_path):
    import libtorrent as lt

    root = make_content(tmp_path)
    media = tmp_path / "media"
    for folder in ("previews", "screens", "music"):
        (media / folder).mkdir(parents=True)
    (media / "icon.png").write_bytes(png(120, 75))
    for n in (1, 2):
        (media / "previews" / f"{n}.png").write_bytes(png(120, 90))
        (media / "screens" / f"{n}.png").write_bytes(png(800, 600))
    (media / "music" / "01 Short.mp3").write_bytes(mp3_track(3))
    (media / "music" / "02 Long.mp3").write_bytes(mp3_track(190))  # over 1 MiB at 48 kbit/s
    manifest = write_manifest(tmp_path, [item_xml("Marsh Roads", "marsh_roads", """
        <execute>bin/harrow.exe</execute><icon>media/icon.png</icon>
        <screenshots><previews_folder>media/previews</previews_folder><previews_mask>*.png</previews_mask>
          <screenshots_folder>media/screens</screenshots_folder><screenshots_mask>*.png</screenshots_mask>
        </screenshots>
        <mp3_preview><folder>media/music</folder></mp3_preview>""")])

    assert publisher.run("items", manifest, timeout=600) == [SUCCESS]

    # The client's own requests (its presence, its friends) may come in between.
    paths = [e["path"] for e in service.requests() if e["path"].rpartition("/")[2] in PUBLISHING]
    uploads = [p for p in paths if p == "/mp3_upload.php"]
    assert paths[:3] == ["/check_root.php", "/known_title.php", "/check_item_add.php"]
    assert len(uploads) >= 3, "the long preview arrives in pieces"
    assert paths[3:3 + len(uploads)] == uploads and paths[3 + len(uploads)] == "/add_torrent.php"
    assert "/reload_torrents.php" in paths[3 + len(uploads):]

    guid = GUID.search(manifest.read_text(encoding="utf-8")).group(1)
    item = service.state()["items"][guid]
    assert item["title"] == "Marsh Roads" and item["root"] == "marsh_roads"
    assert len(item["screenshots"]) == 2 and item["icon"]
    assert [t["idx"] for t in item["mp3"]] == [1, 2]

    for track in item["mp3"]:
        assert mp3_format(site(track["path"])) == (3, 48), "mono at 48 kbit/s"
    assert publisher.temporary_mp3s() == []

    info = lt.torrent_info(lt.bdecode(site(f"/torrents/{guid}.torrent")))
    assert str(info.info_hash()) == item["hash"]
    names = sorted(info.files().file_path(i).replace("\\", "/") for i in range(info.num_files()))
    assert names == ["marsh_roads/a.txt", "marsh_roads/bin/harrow.exe", "marsh_roads/data.bin"]
    session = lt.session({"listen_interfaces": "127.0.0.1:0", "enable_dht": False, "enable_lsd": False})
    params = lt.add_torrent_params()
    params.ti = info
    params.save_path = str(tmp_path)
    handle = session.add_torrent(params)
    wait_for(lambda: handle.status().is_seeding, 60, "the content to check against the torrent")
    assert handle.status().num_pieces == info.num_pieces()


def test_guids_land_in_their_own_items_and_a_second_run_updates(publisher, service, tmp_path):
    items = [item_xml("Caf\u00e9 Deluxe"), "<!-- notes about <item> -->", item_xml("Caf\u00e9")]
    manifest = write_manifest(tmp_path, items)
    before = manifest.read_bytes()

    assert publisher.run("items", manifest) == [SUCCESS]
    after = manifest.read_text(encoding="utf-8")
    guids = GUID.findall(after)
    assert len(guids) == 2
    stored = service.state()["items"]
    assert stored[guids[0]]["title"] == "Caf\u00e9 Deluxe" and stored[guids[1]]["title"] == "Caf\u00e9"
    assert re.sub(r"\n<guid>[^<]*</guid>\n", "", after).encode("utf-8") == before, "nothing else changed"

    count = len(stored)
    assert publisher.run("items", manifest) == [SUCCESS]
    updates = [fields_of(e) for e in service.requests("add_torrent.php")][-2:]
    assert all(("update", "1") in fields for fields in updates)
    assert len(service.state()["items"]) == count


@pytest.mark.parametrize("answer, expected", [("Rewrite", "rewrite"), ("Leave", "leave"), ("Cancel", "cancel")])
def test_files_already_held_are_rewritten_left_or_kept(publisher, service, tmp_path, answer, expected):
    make_content(tmp_path, "ferry")
    manifest = write_manifest(tmp_path, [item_xml("Ferry", "ferry")])
    assert publisher.run("items", manifest) == [SUCCESS]
    guid = GUID.search(manifest.read_text(encoding="utf-8")).group(1)
    sent = len(service.requests("add_torrent.php"))

    boxes = publisher.run("items", manifest, answers=[answer])
    assert boxes[0][0] == "Files already uploaded"
    attempts = [fields_of(e) for e in service.requests("add_torrent.php")][sent:]
    names = [[name for name, _ in fields] for fields in attempts]
    if expected == "cancel":
        assert len(attempts) == 1 and boxes[1:] == [SUCCESS]
    elif expected == "leave":
        assert len(attempts) == 2 and "hash" not in names[1] and "reload_torrent" not in names[1]
        assert boxes[1:] == [SUCCESS]
    else:
        assert len(attempts) == 2 and "hash" in names[1] and ("reload_torrent", "1") in attempts[1]
        assert boxes[1:] == [SUCCESS]
    assert service.state()["items"][guid]["title"] == "Ferry"


def test_a_refused_item_stops_the_run_after_the_ones_before_it(publisher, service, tmp_path):
    manifest = write_manifest(tmp_path, [item_xml("First"), item_xml("Second", extra="<price>abc</price>"),
                                         item_xml("Third")])
    boxes = publisher.run("items", manifest)
    assert boxes == [("XML parsing error", "Incorrect price.")]
    text = manifest.read_text(encoding="utf-8")
    assert len(GUID.findall(text)) == 1 and text.index("<guid>") < text.index("Second")
    titles = {item["title"] for item in service.state()["items"].values()}
    assert "First" in titles and "Second" not in titles and "Third" not in titles


def test_a_preview_that_cannot_be_encoded_fails_the_item(publisher, service, tmp_path):
    # An earlier run's preview must not be sent in place of the track that failed now.
    for stale in publisher.temporary_folders():
        (stale / "01.mp3").write_bytes(b"an old preview")
    (tmp_path / "music").mkdir()
    (tmp_path / "music" / "01 Broken.mp3").write_bytes(b"this is no audio")
    manifest = write_manifest(tmp_path, [item_xml("Broken Preview", extra="<mp3_preview><folder>music</folder>"
                                                                          "</mp3_preview>")])
    boxes = publisher.run("items", manifest)
    assert boxes[0][0] == "File reading error" and "01 Broken.mp3" in boxes[0][1]
    assert boxes[1:] == [("Content upload error", 'The server reported an error while uploading "Broken Preview".')]
    assert not service.requests("mp3_upload.php") and not service.requests("add_torrent.php")
    assert publisher.temporary_mp3s() == []


def test_a_manifest_that_cannot_be_saved_says_so_instead_of_succeeding(publisher, service, tmp_path):
    manifest = write_manifest(tmp_path, [item_xml("Unsaved")])
    (tmp_path / "items.xml.saving").mkdir()  # the new bytes cannot be written beside the manifest
    before = manifest.read_bytes()
    boxes = publisher.run("items", manifest)
    [guid] = [g for g, item in service.state()["items"].items() if item.get("title") == "Unsaved"]
    assert len(boxes) == 1 and boxes[0][0] == "Manifest not saved"
    assert f"Unsaved: {guid}" in boxes[0][1]
    assert manifest.read_bytes() == before


@pytest.mark.parametrize("word, box", [
    ("OVERFLOW", ("Content upload error",
                  "Users are able to add no more then 10 items per day. Please try again tomorrow.")),
    ("LOGINERROR", ("Content upload error", "Invalid login or password.")),
    ("ACCESSERROR", ("Not premitted", "You are not permitted to add content.")),
])
def test_a_refusal_to_add_items_is_named_and_nothing_is_sent(publisher, service, tmp_path, word, box):
    service.fault("/check_item_add.php", "bytes", body=word, once=True)
    manifest = write_manifest(tmp_path, [item_xml("Refused")])
    before = manifest.read_bytes()
    boxes = publisher.run("items", manifest)
    assert boxes == [box, ("Content upload error", 'The server reported an error while uploading "Refused".')]
    assert not service.requests("add_torrent.php")
    assert manifest.read_bytes() == before


def test_editing_the_known_item_instead_sends_nothing_and_counts_as_done(publisher, service, tmp_path):
    known = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"
    service.fault("/known_title.php", "bytes", body=known, once=True)
    manifest = write_manifest(tmp_path, [item_xml("Known")])
    before = manifest.read_bytes()
    boxes = publisher.run("items", manifest, answers=["Cancel"])
    assert boxes[0][0] == "Content with this titile already exists" and '"Known"' in boxes[0][1]
    assert boxes[1:] == [SUCCESS]
    assert not service.requests("check_item_add.php") and not service.requests("add_torrent.php")
    assert manifest.read_bytes() == before
