import struct
import xml.etree.ElementTree as ElementTree

from conftest import ALICE, BOB

HARROW = "3F2A9C4E-7B1D-4E8A-9C2F-5D6E7A8B9C01"
ASHFALL = "8C4B2D1E-3A5F-4B6C-8D7E-9F0A1B2C3D02"
PATCH = "5E6F7A8B-9C0D-4E1F-A2B3-C4D5E6F7A803"


def lines(reply):
    return dict(line.split("=", 1) for line in reply.text.splitlines())


def data_chunk(login, title, chunk, password=None):
    parts = [("title_id", title), ("login", login)]
    if password is not None:
        parts += [("pass", password), ("initial", "1")]
    return parts + [("data", chunk)]


def test_user_data_uploads_in_chunks_and_reads_back(standin):
    login, password = BOB
    first, second = bytes(range(256)) * 1024, b"\x00tail"
    assert standin.post_multipart("/set_user_data.php", data_chunk(login, "HRW", first, password), login).text == "DONE"
    assert standin.post_multipart("/set_user_data.php", data_chunk(login, "HRW", second), login).text == "DONE"
    assert standin.post("/get_user_data.php", credentials=BOB, title_id="HRW").body == first + second

    # A chunk without a password is taken only while an upload of that user is open.
    alice = ALICE[0]
    assert standin.post_multipart("/set_user_data.php", data_chunk(alice, "HRW", b"forged"), alice).text == "LOGINERROR"
    assert standin.post("/get_user_data.php", credentials=ALICE, title_id="HRW").text == "EMPTY"
    assert standin.post("/get_title_data.php", title_id="HRW").text.startswith("motd=")
    assert standin.post("/get_title_data.php", title_id="NOPE").text == "NOITEM"


def test_statistics_change_by_action_and_read_back(standin):
    change = [
        ("title_id", "HRW"),
        ("vars[kills][act]", "inc"), ("vars[kills][val]", "5"),
        ("vars[deaths][act]", "dec"), ("vars[deaths][val]", "1"),
        ("vars[rank[1]][act]", "set"), ("vars[rank[1]][val]", "-3"),
        ("user_id", "1002"),
    ]
    assert standin.post("/set_user_stats.php", change).text == "DONE"
    query = [("user_id", "1002"), ("title_id", "HRW"), ("vars[]", "deaths"), ("vars[]", "kills"), ("vars[]", "rank[1]")]
    assert lines(standin.post("/get_user_stats.php", query)) == {"deaths": "2", "kills": "17", "rank[1]": "-3"}
    assert standin.post("/get_user_stats.php", user_id=1003, title_id="HRW").text == "DONE"

    games = [("title_id", "HRW"), ("vars[matches][act]", "inc"), ("vars[matches][val]", "1")]
    assert standin.post("/set_game_stats.php", games).text == "DONE"
    assert standin.state()["titles"]["HRW"]["game_stats"]["matches"] == 1521
    # Credentials, when a sender does add them, must be right and name the user changed.
    assert standin.post("/set_user_stats.php", change, credentials=ALICE).text == "ACCESSERROR"


def test_a_malformed_request_changes_nothing(standin):
    before = standin.state()
    broken = [
        ("/set_user_stats.php", [("title_id", "HRW"), ("vars[kills][act]", "inc"), ("vars[kills][val]", "5"),
                                 ("vars[deaths][act]", "multiply"), ("vars[deaths][val]", "2"), ("user_id", "1002")]),
        ("/set_game_stats.php", [("title_id", "HRW"), ("vars[matches][act]", "inc"), ("vars[matches][val]", "x")]),
        ("/manage_friends.php", [("login", BOB[0]), ("pass", BOB[1]), ("friend_id", "1001"),
                                 ("add_friend", "1"), ("del_friend", "1")]),
        ("/user_lang_set.php", [("login", BOB[0]), ("pass", BOB[1]), ("lang", "english")]),
    ]
    for path, fields in broken:
        reply = standin.post(path, fields)
        assert (reply.status, reply.text) == (400, "ERROR"), path
    cut = b"--b\r\nContent-Disposition: form-data; name=\"title_id\"\r\n\r\nHRW\r\n--b\r\nContent-Disp"
    reply = standin.request("POST", "/set_user_data.php", cut, {"Content-Type": "multipart/form-data; boundary=b"})
    assert (reply.status, reply.text) == (400, "ERROR")
    assert standin.state() == before


def test_achievements_unlock_once_and_list_for_the_user(standin):
    assert standin.post("/user_achievements.php", credentials=BOB, title_id="HRW").text == "first_steps"
    unlock = {"title_id": "HRW", "achievement": "night_watch", "user_lang": "en"}
    assert standin.post("/achievements_set.php", list(unlock.items()), credentials=BOB).text == "DONE"
    assert standin.post("/achievements_set.php", list(unlock.items()), credentials=BOB).text == "ALREADY"
    assert standin.post("/achievements_set.php", credentials=BOB, title_id="HRW", achievement="nope").text == "NOITEM"
    assert standin.post("/user_achievements.php", credentials=BOB, title_id="HRW").text == "first_steps;night_watch"
    carol = ("carol@example.com", "kestra-demo1")
    assert standin.post("/user_achievements.php", credentials=carol, title_id="HRW").body == b""
    picture, name, description = standin.post("/achievement_info.php", title_id="HRW",
                                              achievement_id="night_watch", lang="en").text.split(";")
    assert (name, description) == ("Night watch", "Survive a whole night at the walls.")
    assert standin.get(picture).body.startswith(b"\x89PNG")


def test_item_information_in_both_forms(standin):
    account_form = lines(standin.post("/iteminfo.php", credentials=BOB, uid=ASHFALL, idx=0))
    assert account_form["title"] == "Harrow: Ashfall" and account_form["price"] == "4.99"
    assert (account_form["owner"], account_form["can_buy"]) == ("0", "1")
    owned = lines(standin.post("/iteminfo.php", credentials=BOB, uid=HARROW, idx=0, purchase_only=1))
    assert owned == {"owner": "1", "downloadable": "1", "can_buy": "0", "price": "19.99", "type": "kestra"}

    root = ElementTree.fromstring(standin.post("/iteminfo.php", guid=HARROW, ext=1).body)
    assert [child.tag for child in root] == ["title", "short", "full", "price"]
    assert all(child.text for child in root)
    assert standin.post("/iteminfo.php", guid="00000000-0000-0000-0000-000000000000", ext=1).text == "NOITEM"


def test_purchase_torrent_and_downloader_follow_ownership(standin):
    cases = [((HARROW,), "ALREADY"), ((ASHFALL,), "NOMONEY"), ((PATCH,), "ACCESSERROR"), (("nope",), "NOITEM")]
    for guids, word in cases:
        fields = [("guids[]", guid) for guid in guids]
        assert standin.post("/check_purchase_ability.php", fields, credentials=BOB).text == word, guids
    carol = ("carol@example.com", "kestra-demo1")
    assert standin.post("/check_purchase_ability.php", [("guids[]", ASHFALL)], credentials=carol).text == "DONE"

    torrent = standin.post("/get_torrent.php", credentials=BOB, uid=HARROW)
    assert torrent.body.startswith(b"d8:announce") and torrent.headers["Content-Length"] == str(len(torrent.body))
    assert standin.post("/get_torrent.php", credentials=BOB, uid=ASHFALL).text == "ACCESSERROR"

    program = standin.post("/get_downloader.php", credentials=BOB, guid=HARROW)
    assert program.body.startswith(b"MZ")
    record = standin.post("/get_downloader.php", credentials=BOB, guid=HARROW, data_only=1).body
    texts, position = [], 0
    for _ in range(3):
        (length,) = struct.unpack_from("<I", record, position)
        texts.append(record[position + 4 : position + 4 + length].decode("utf-8"))
        position += 4 + length
    size, owned, torrent_length = struct.unpack_from("<III", record, position)
    assert texts == ["Harrow", "harrow", f"/torrents/{HARROW}.torrent"]
    assert owned == 1 and record[position + 12 :] == torrent.body and torrent_length == len(torrent.body)


def test_updated_items_by_game_version(standin):
    assert standin.post("/get_updates_guids.php", guid=HARROW, version="1.2.0").text == PATCH
    assert standin.post("/get_updates_guids.php", guid=HARROW, version="1.3").text == "EMPTY"
    assert standin.post("/get_updates_guids.php", guid=HARROW, version="-").text == PATCH


def test_user_content_menu_fetch_and_vote(standin):
    menu = standin.post("/game_items_menu.php", credentials=ALICE, title_id="HRW", lang="en",
                        section="", offset=0, cnt=1)
    root = ElementTree.fromstring(menu.body)
    top = root.find("sect")
    assert top.get("items") == "2" and [item.get("guid") for item in top.findall("item")] == [
        "B7C8D9E0-2222-4333-8444-955566667777"
    ]
    assert "tag:maps" in [child.get("id") for child in top.findall("sect")]
    stone = "A1B2C3D4-1111-4222-8333-944455556666"
    file = standin.post("/game_item_get.php", credentials=ALICE, title_id="HRW", guid=stone)
    assert file.body.startswith(b"PK\x03\x04")
    assert standin.post("/game_item_vote.php", credentials=ALICE, title_id="HRW", guid=stone, points=2).text == "DONE"
    assert standin.post("/game_item_vote.php", credentials=BOB, title_id="HRW", guid=stone, points=10).text == "WRONG"
    assert standin.post("/game_item_vote.php", credentials=ALICE, title_id="HRW", guid=stone, points=5).status == 400
    top = ElementTree.fromstring(standin.post("/game_items_menu.php", credentials=ALICE, title_id="HRW",
                                              section="top", offset=0, cnt=5).body)
    stone_entry = next(item for item in top.find("items") if item.get("guid") == stone)
    assert (stone_entry.get("likes"), stone_entry.get("dislikes"), stone_entry.get("voted")) == ("0", "1", "1")
