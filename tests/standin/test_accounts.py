from conftest import ALICE, BOB


def test_login_check_answers_by_password(standin):
    cases = [
        (("alice@example.com", "kestra-demo1"), 200, "DONE"),
        (("ALICE@example.com", "kestra-demo1"), 200, "DONE"),
        (("alice@example.com", "kestra-demo2"), 200, "LOGINERROR"),
        (("nobody@example.com", "kestra-demo1"), 200, "LOGINERROR"),
        (("alice@example.com", "x" * 128), 200, "LOGINERROR"),
    ]
    for credentials, status, body in cases:
        reply = standin.post("/check_login.php", credentials=credentials)
        assert (reply.status, reply.text) == (status, body), credentials
    assert standin.post("/check_login.php", login="alice@example.com").status == 400


def test_userinfo_gives_profile_lines_and_rights(standin):
    lines = standin.post("/userinfo.php", credentials=ALICE).text
    assert lines.endswith("\n")
    fields = dict(line.split("=", 1) for line in lines.splitlines())
    assert fields["nick"] == "alice" and fields["id"] == "1001"
    assert fields["able_to_publish"] == "1"
    bob = dict(line.split("=", 1) for line in standin.post("/userinfo.php", credentials=BOB).text.splitlines())
    assert bob["able_to_publish"] == "0"


def test_registration_returns_a_bare_password_that_logs_in(standin):
    reply = standin.post("/register.php", login="dora@example.com", send_news=1, fast=1, lang="de")
    password = reply.text
    assert reply.status == 200 and password.isalnum() and password[0].islower()
    assert standin.post("/check_login.php", credentials=("dora@example.com", password)).text == "DONE"
    refusals = [("dora@example.com", "LOGINERROR"), ("not-an-address", "NOTLOGIN"), ("eve@spam.example", "BADDOMAIN")]
    for login, word in refusals:
        assert standin.post("/register.php", login=login, send_news=1, fast=1, lang="en").text == word, login
    account = next(a for a in standin.state()["accounts"].values() if a["email"] == "dora@example.com")
    assert account["lang"] == "de" and password not in str(account)


def test_password_change_takes_the_new_password(standin):
    assert standin.post("/new_pass.php", login="bob@example.com", new_pass="lantern-oil").text == "ERROR"
    reply = standin.post("/new_pass.php", credentials=BOB, new_pass="lantern-oil")
    assert reply.text == "DONE"
    assert standin.post("/check_login.php", credentials=BOB).text == "LOGINERROR"
    assert standin.post("/check_login.php", credentials=("bob@example.com", "lantern-oil")).text == "DONE"
    assert standin.post("/new_pass.php", login="nobody@example.com").text == "LOGINERROR"
    assert standin.post("/new_pass.php", login="bob@example.com").text == "DONE"
    assert [mail["kind"] for mail in standin.state()["outbox"]] == ["password_changed", "new_password_link"]


def test_login_token_opens_the_site_once(standin):
    token = standin.post("/get_login_token.php", credentials=BOB).text
    assert len(token) == 32 and "\n" not in token
    path = f"/kestra/token_login.php?token={token}&ret=/user.php?view=purchases%26login=1002"
    reply = standin.get(path)
    assert reply.status == 302 and reply.headers["Location"] == "/user.php?view=purchases&login=1002"
    cookie = reply.headers["Set-Cookie"].split(";")[0]
    purchases = standin.get("/user.php?view=purchases&login=1002", {"Cookie": cookie})
    assert purchases.status == 200 and "Harrow" in purchases.text
    assert standin.get("/user.php?view=purchases&login=1002").status == 403
    assert standin.get(path).status == 403
    assert token not in standin.log_file.read_text()

    other = standin.post("/get_login_token.php", credentials=BOB).text
    away = standin.get(f"/kestra/token_login.php?token={other}&ret=//evil.example/")
    assert away.headers["Location"] == "/"


def test_profile_by_nick_or_id(standin):
    by_nick = dict(line.split("=", 1) for line in standin.post("/profile.php", nick="Bob").text.splitlines())
    by_id = dict(line.split("=", 1) for line in standin.post("/profile.php", user_id=1002).text.splitlines())
    assert by_nick == by_id
    assert by_nick["ava"] == "/img/avatars/bob.png" and by_nick["ach_cnt"] == "1"
    assert standin.get(by_nick["ava"]).body.startswith(b"\x89PNG")
    assert standin.post("/profile.php", nick="nobody").text == "NOITEM"


def test_news_leaves_out_read_ids_and_gives_item_notes_by_version(standin):
    news = standin.post("/get_news.php", [("ignore[]", "101")], credentials=BOB, interface=2).text
    assert "<id>102</id>" in news and "<id>101</id>" not in news and "<id>103</id>" not in news
    assert "<url>https://www.kestra.example/news/102</url>" in news
    everything_read = [("ignore[]", "101"), ("ignore[]", "102"), ("ignore[]", "104")]
    assert standin.post("/get_news.php", everything_read, credentials=BOB, interface=2).text == "EMPTY"
    guid = "3F2A9C4E-7B1D-4E8A-9C2F-5D6E7A8B9C01"
    notes = standin.post("/get_news.php", credentials=BOB, guid=guid, version="1.2.0", interface=2).text
    assert "<id>103</id>" in notes
    assert standin.post("/get_news.php", credentials=BOB, guid=guid, version="1.3.0", interface=2).text == "EMPTY"
