import time

from conftest import ALICE, BOB, Standin

CAROL = ("carol@example.com", "kestra-demo1")


def rows(reply):
    return [line.split(";") for line in reply.text.splitlines() if line]


def test_friend_changes_read_back_in_the_lists(standin):
    assert rows(standin.post("/friends.php", credentials=BOB, full=1)) == [
        ["1001", "alice", "/img/avatars/alice.png", "0"],
        ["1004", "mallory", "/img/avatars/mallory.png", "1"],
    ]
    steps = [
        ({"friend_id": 1001, "del_friend": 1}, "DONE"),
        ({"friend_nick": "Carol", "add_friend": 1}, "DONE"),
        ({"friend_nick": "carol", "add_friend": 1}, "ALREADY"),
        ({"friend_nick": "alice", "add_friend": 1, "ban": 1}, "DONE"),
        ({"friend_nick": "mallory", "del_friend": 1, "ban": 1}, "DONE"),
        ({"friend_nick": "nobody", "add_friend": 1}, "NICKERROR"),
        ({"friend_id": 1002, "add_friend": 1}, "WRONG"),
    ]
    for fields, word in steps:
        assert standin.post("/manage_friends.php", list(fields.items()), credentials=BOB).text == word, fields
    assert rows(standin.post("/friends.php", credentials=BOB, full=1)) == [
        ["1003", "carol", "/img/avatars/carol.png", "0"],
        ["1001", "alice", "/img/avatars/alice.png", "1"],
    ]
    # Alice is on Bob's black list now: once she drops him she cannot befriend him again.
    assert standin.post("/manage_friends.php", credentials=ALICE, friend_id=1002, del_friend=1).text == "DONE"
    reply = standin.post("/manage_friends.php", credentials=ALICE, friend_nick="bob", add_friend=1)
    assert reply.text == "OPPOSITE"
    # The client takes a user off the black list with a plain removal.
    assert standin.post("/manage_friends.php", credentials=BOB, friend_id=1001, del_friend=1).text == "DONE"
    remaining = rows(standin.post("/friends.php", credentials=BOB, full=1))
    assert remaining == [["1003", "carol", "/img/avatars/carol.png", "0"]]


def test_an_empty_list_is_one_line_end(standin):
    reply = standin.post("/friends.php", credentials=CAROL, full=1)
    assert reply.body == b"\n"
    game_black_list = standin.post("/friends.php", credentials=BOB, ban=1)
    assert rows(game_black_list) == [["1004", "mallory", "/img/avatars/mallory.png", "1"]]


def test_published_presence_reads_back_in_both_shapes(standin):
    fields = [("set[_ktclient_in_chat][]", "1"), ("set[harrow][]", "lobby"), ("set[harrow][]", "map 3")]
    assert standin.post("/set_status.php", fields, credentials=BOB).text == "DONE"
    status = standin.post("/get_status.php", [("friends[]", "1002"), ("friends[]", "1003")]).text
    assert status.splitlines() == ["1002", "_ktclient_in_chat;1", "harrow;lobby", "harrow;map 3"]

    for_game = standin.post("/get_status.php", login="alice@example.com", key="harrow").text
    assert for_game.splitlines() == ["1002;lobby", "1002;map 3"]

    standin.post("/set_status.php", [("clear[harrow]", "1")], credentials=BOB)
    status = standin.post("/get_status.php", [("friends[]", "1002")]).text
    assert status.splitlines() == ["1002", "_ktclient_in_chat;1"]
    assert standin.post("/set_status.php", fields, credentials=("bob@example.com", "nope")).text == "LOGINERROR"


def test_presence_that_is_not_republished_fades(tmp_path):
    # Long enough for the first read to come within it on a busy machine.
    short = Standin(tmp_path, "--presence-lifetime", "2")
    try:
        short.post("/set_status.php", [("set[harrow][]", "lobby")], credentials=BOB)
        assert short.post("/get_status.php", [("friends[]", "1002")]).text != "\n"
        time.sleep(2.5)
        assert short.post("/get_status.php", [("friends[]", "1002")]).text == "\n"
    finally:
        short.stop()
