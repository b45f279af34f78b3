import hashlib
import xml.etree.ElementTree as ElementTree

from conftest import ALICE, BOB

NEW = "0A1B2C3D-4E5F-4A6B-8C7D-8E9F0A1B2C3D"
HARROW = "3F2A9C4E-7B1D-4E8A-9C2F-5D6E7A8B9C01"


def torrent_of(content, name="lighthouse"):
    """A one-file .torrent and the hex SHA-1 of its info dictionary."""
    announce = b"http://127.0.0.1:27022/announce"
    info = (
        b"d6:lengthi%de4:name%d:%s12:piece lengthi16384e6:pieces20:%se"
        % (len(content), len(name), name.encode(), hashlib.sha1(content).digest())
    )
    return b"d8:announce%d:%s4:info%se" % (len(announce), announce, info), hashlib.sha1(info).hexdigest()


def item_parts(guid, torrent=None, info_hash=None, update=False, extra=()):
    login, password = ALICE
    parts = [("login", login), ("pass", password), ("guid", guid), ("title", "Lighthouse"),
             ("short_desc[en]", "A light on the coast."), ("desc[en]", "Keep the lamp burning."),
             ("lang", "en"), ("tags", ""), ("category", "games"), ("upload", "1"), ("multipurchase", "0"),
             ("hidden", "0"), ("price", "2.50"), ("root", "lighthouse")]
    if torrent is not None:
        parts += [("hash", info_hash), ("size", "9"), ("file[]", torrent, guid + ".torrent"),
                  ("path[]", guid + ".torrent")]
    if update:
        parts.append(("update", "1"))
    return parts + list(extra)


def test_a_new_item_is_registered_and_then_updated(standin):
    login = ALICE[0]
    assert standin.post("/check_root.php", root="lighthouse", guid="").text == "DONE"
    assert standin.post("/check_root.php", root="harrow", guid="").text == "DUPLICATED"
    assert standin.post("/check_root.php", root="../up", guid="").text == "WRONG"
    assert standin.post("/check_item_add.php", credentials=ALICE).text == "DONE"
    assert standin.post("/check_item_add.php", credentials=BOB).text == "ACCESSERROR"

    torrent, info_hash = torrent_of(b"lamp oil\n")
    media = [("screenshots[]", b"big-1", "one.png"), ("screenshots[]", b"big-2", "two.jpg"),
             ("scrn_preview[]", b"small-1", "one_small.png"), ("scrn_preview[]", b"small-2", "two_small.jpg"),
             ("mp3_idx[]", "1"), ("mp3_titles[]", "Dusk"), ("mp3_idx[]", "2"), ("mp3_titles[]", ""),
             ("mp3_idx[]", "3"), ("mp3_titles[]", "Dawn")]
    reply = standin.post_multipart("/add_torrent.php", item_parts(NEW, torrent, info_hash, extra=media), login)
    assert reply.text == "DONE"
    item = standin.state()["items"][NEW]
    assert item["hash"] == info_hash and item["owners"] == [1001] and item["short_desc"] == "A light on the coast."
    assert [(track["idx"], track["title"]) for track in item["mp3"]] == [(1, "Dusk"), (2, ""), (3, "Dawn")]
    assert standin.get(item["screenshots"][1]).body == b"big-2"
    assert standin.get(item["previews"][0]).body == b"small-1"
    assert standin.get(f"/torrents/{NEW}.torrent").body == torrent
    assert standin.post("/known_title.php", title="lighthouse", lang="en").text == NEW
    assert standin.post("/check_root.php", root="lighthouse", guid=NEW).text == "DONE"

    # An update that brings files again asks first, and replaces them only when told to.
    newer, newer_hash = torrent_of(b"more lamp oil\n")
    again = item_parts(NEW, newer, newer_hash, update=True)
    assert standin.post_multipart("/add_torrent.php", again, login).text == "ALREADYTORRENT"
    assert standin.state()["items"][NEW]["hash"] == info_hash
    replaced = item_parts(NEW, newer, newer_hash, update=True, extra=[("reload_torrent", "1")])
    assert standin.post_multipart("/add_torrent.php", replaced, login).text == "DONE"
    assert standin.state()["items"][NEW]["hash"] == newer_hash
    kept = item_parts(NEW, update=True, extra=[("remove_mp3", "1")])
    assert standin.post_multipart("/add_torrent.php", kept, login).text == "DONE"
    assert standin.state()["items"][NEW]["mp3"] == [] and standin.state()["items"][NEW]["hash"] == newer_hash


def test_item_registration_refusals_change_nothing(standin):
    login = ALICE[0]
    torrent, info_hash = torrent_of(b"lamp oil\n")
    before = standin.state()
    refusals = [
        (item_parts(NEW, torrent, "0" * 40), "ERROR"),
        (item_parts(NEW, b"not bencode", info_hash), "ERROR"),
        (item_parts("not-a-guid"), "ERROR"),
        (item_parts(HARROW), "DUPLICATED"),
        (item_parts(NEW, update=True), "NOITEM"),
        (item_parts(NEW, extra=[("screenshots[]", b"big", "a.png")]), "ERROR"),
    ]
    for parts, word in refusals:
        assert standin.post_multipart("/add_torrent.php", parts, login).text == word
    bob = [("login", BOB[0]), ("pass", BOB[1])] + item_parts(NEW)[2:]
    assert standin.post_multipart("/add_torrent.php", bob, BOB[0]).text == "ACCESSERROR"
    assert standin.state() == before


def test_mp3_previews_arrive_in_pieces(standin):
    login, password = ALICE

    def piece(content, first):
        parts = [("content", content, "01.mp3"), ("path", "01.mp3"), ("guid", NEW), ("login", login),
                 ("pass", password), ("root", NEW)]
        return parts + ([("clean", "1")] if first else [])

    for content, first in ((b"ID3-old", True), (b"ID3-a", True), (b"-b", False)):
        assert standin.post_multipart("/mp3_upload.php", piece(content, first), login).text == "DONE"
    assert standin.get(f"/mp3/{NEW}/01.mp3").body == b"ID3-a-b"
    sneaky = [("content", b"x", "x"), ("path", "../../state.json"), ("guid", NEW), ("login", login),
              ("pass", password), ("root", NEW)]
    assert standin.post_multipart("/mp3_upload.php", sneaky, login).status == 400
    bob = [("content", b"x", "01.mp3"), ("path", "01.mp3"), ("guid", HARROW), ("login", BOB[0]),
           ("pass", BOB[1]), ("root", HARROW), ("clean", "1")]
    assert standin.post_multipart("/mp3_upload.php", bob, BOB[0]).text == "ACCESSERROR"
    assert standin.get("/reload_torrents.php").text == "DONE"


def test_achievements_are_published_listed_and_deactivated(standin):
    login = ALICE[0]
    assert standin.post("/achievements_list.php", credentials=ALICE, title_id="HRW").text == (
        "first_steps;harrowed;night_watch"
    )
    parts = [("login", login), ("pass", ALICE[1]), ("title_id", "HRW"), ("id", "lamplighter"), ("hidden", "0"),
             ("desc[en][name]", "Lamplighter"), ("desc[en][desc]", "Light every lantern."),
             ("icon", b"\x89PNG-icon", "lamp.png")]
    assert standin.post_multipart("/achievements.php", parts, login).text == "DONE"
    deactivate = {"title_id": "HRW", "id": "harrowed", "del": 1}
    assert standin.post("/achievements.php", list(deactivate.items()), credentials=ALICE).text == "DONE"
    assert standin.post("/achievements_list.php", credentials=ALICE, title_id="HRW").text == (
        "first_steps;lamplighter;night_watch"
    )
    icon, name, _ = standin.post("/achievement_info.php", title_id="HRW", achievement_id="lamplighter",
                                 lang="fr").text.split(";")
    assert name == "Lamplighter" and standin.get(icon).body == b"\x89PNG-icon"
    assert standin.post("/achievements_list.php", credentials=ALICE, title_id="NEW1").text == "EMPTY"
    bob = [("login", BOB[0]), ("pass", BOB[1])] + parts[2:]
    assert standin.post_multipart("/achievements.php", bob, BOB[0]).text == "ACCESSERROR"


def test_user_content_is_published_listed_and_deleted(standin):
    login, password = BOB
    guid = "C0FFEE00-3333-4444-8555-966677778888"
    info = ElementTree.fromstring(standin.post("/game_items_title_info.php", title_id="HRW", lang="en",
                                               user_id=1002).body)
    assert (info.findtext("title"), info.findtext("tags")) == ("Harrow", "maps,mods,skins,voices")
    assert info.find("updatable") is not None

    assert standin.post("/known_title.php", title="Lantern Run", lang="games_data", ext=1).text == "DONE"
    parts = [("login", login), ("pass", password), ("title_id", "HRW"), ("guid", guid), ("title", "Lantern Run"),
             ("desc[en][short]", "Run between the lanterns."), ("desc[en][full]", "A race through the town."),
             ("desc[ru][short]", "Бег"), ("desc[ru][full]", "Гонка"), ("tags", "maps,mods"),
             ("file", b"PK\x03\x04run", "C:\\Games\\run.zip")]
    assert standin.post_multipart("/game_item_add.php", parts, login).text == "DONE"
    assert standin.post("/known_title.php", title="lantern run", lang="games_data", ext=1).text == f"{guid};1002"
    assert standin.post_multipart("/game_item_add.php", parts, login).text == "DUPLICATED"

    listing = ElementTree.fromstring(standin.post("/game_items_get.php", credentials=BOB, title_id="HRW").body)
    mine = {item.get("guid"): item for item in listing}
    assert mine[guid].get("tags") == "maps,mods" and mine[guid].find("ru").findtext("full") == "Гонка"
    assert standin.post("/game_item_get.php", credentials=BOB, title_id="HRW", guid=guid).body == b"PK\x03\x04run"

    assert standin.post("/game_item_del.php", credentials=ALICE, guid=guid).text == "ACCESSERROR"
    assert standin.post("/game_item_del.php", credentials=BOB, guid=guid).text == "DONE"
    assert standin.post("/game_item_get.php", credentials=BOB, title_id="HRW", guid=guid).text == "NOITEM"
    carol = ("carol@example.com", "kestra-demo1")
    assert standin.post("/game_items_get.php", credentials=carol, title_id="HRW").text == "EMPTY"
