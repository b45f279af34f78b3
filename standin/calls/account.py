"""Account calls: login check, profile, registration, password change, login tokens, language,
public profiles, news and crash reports."""

import re

from .. import accounts
from ..forms import BadRequest
from ..replies import (
    BADDOMAIN,
    DONE,
    EMPTY,
    LOGINERROR,
    NOITEM,
    NOTLOGIN,
    WRONG,
    Refused,
    Xml,
    fields,
    plain,
    word,
)
from .common import WRITES, Route, version_key

LANGUAGE = re.compile(r"^[a-z]{2}$")
MIN_PASSWORD = 6
MAX_REPORT = 256 * 1024


def check_login(call):
    accounts.authenticate(call.db, call.form)
    return word(DONE)


def userinfo(call):
    account = accounts.authenticate(call.db, call.form)
    return fields(
        [
            ("id", account["id"]),
            ("nick", account["nick"]),
            ("names", account.get("names", "")),
            ("location", account.get("location", "")),
            ("motto", account.get("motto", "")),
            ("occupation", account.get("occupation", "")),
            ("url", account.get("url", "")),
            ("able_to_post", int(bool(account.get("able_to_post")))),
            ("able_to_publish", int(bool(account.get("publisher")))),
        ]
    )


def register(call):
    email = call.form.text("login").strip()
    language = call.form.text("lang", "en")
    if not accounts.EMAIL.match(email) or len(email) > accounts.MAX_CREDENTIAL:
        raise Refused(NOTLOGIN)
    if email.rsplit("@", 1)[1].lower() in call.db.get("banned_domains", []):
        raise Refused(BADDOMAIN)
    if accounts.by_email(call.db, email) is not None:
        raise Refused(LOGINERROR)
    user_id = call.db["next_user_id"]
    call.db["next_user_id"] = user_id + 1
    password = accounts.new_password()
    account = {
        "id": user_id,
        "email": email,
        "nick": accounts.unique_nick(call.db, email),
        "publisher": False,
        "able_to_post": True,
        "level": "fastregister",
        "lang": language if LANGUAGE.match(language) else "en",
        "send_news": call.form.flag("send_news"),
        "avatar": "/img/avatars/default.png",
        "friends": [],
        "black": [],
        "balance": "0.00",
        "registered": int(call.now),
    }
    accounts.set_password(account, password)
    call.db["accounts"][str(user_id)] = account
    _mail(call, email, "welcome")
    return plain(password)


def new_pass(call):
    form = call.form
    if form.has("new_pass") or form.has("pass"):
        account = accounts.authenticate(call.db, form)
        password = form.text("new_pass")
        if not MIN_PASSWORD <= len(password) <= accounts.MAX_CREDENTIAL:
            raise Refused(WRONG)
        accounts.set_password(account, password)
        _mail(call, account["email"], "password_changed")
        return word(DONE)
    account = accounts.by_email(call.db, form.text("login"))
    if account is None:
        raise Refused(LOGINERROR)
    _mail(call, account["email"], "new_password_link")
    return word(DONE)


def get_login_token(call):
    account = accounts.authenticate(call.db, call.form)
    return plain(accounts.issue_token(call.db, account, call.now))


def user_lang_set(call):
    account = accounts.authenticate(call.db, call.form)
    language = call.form.text("lang").strip().lower()
    if not LANGUAGE.match(language):
        raise BadRequest("language is not a two-letter code")
    account["lang"] = language
    return word(DONE)


def profile(call):
    form = call.form
    if form.has("user_id"):
        account = accounts.by_id(call.db, form.integer("user_id"))
    elif form.has("nick"):
        account = accounts.by_nick(call.db, form.text("nick"))
    else:
        raise BadRequest("profile needs a nick or a user id")
    if account is None:
        raise Refused(NOITEM)
    earned = call.db["user_achievements"].get(str(account["id"]), {})
    return fields(
        [
            ("id", account["id"]),
            ("nick", account["nick"]),
            ("ava", account.get("avatar", "")),
            ("name", account.get("names", "")),
            ("location", account.get("location", "")),
            ("motto", account.get("motto", "")),
            ("url", account.get("url", "")),
            ("level", account.get("level", "normal")),
            ("ach_cnt", sum(len(ids) for ids in earned.values())),
            ("game_cnt", sum(1 for ids in earned.values() if ids)),
        ]
    )


def get_news(call):
    form = call.form
    accounts.authenticate(call.db, form)
    if form.has("guid"):
        guid = form.text("guid").upper()
        version = form.text("version", "-")
        wanted = [
            news
            for news in call.db["news"]
            if news.get("guid", "").upper() == guid
            and (version == "-" or version_key(news.get("version")) > version_key(version))
        ]
    else:
        ignored = set(form.texts("ignore[]"))
        wanted = [news for news in call.db["news"] if not news.get("guid") and news["id"] not in ignored]
    if not wanted:
        return word(EMPTY)
    document = Xml("news")
    for news in wanted:
        entry = document.add("item")
        entry.add("id", news["id"])
        entry.add("html", news["html"])
        # The client opens the link as it stands, so a site path becomes a whole address.
        url = news["url"]
        entry.add("url", call.settings.site_url + url if url.startswith("/") else url)
    return document.reply()


def bugreport(call):
    report = call.form.get("fatal_report")
    if report is None or not report.value or len(report.value) > MAX_REPORT:
        raise BadRequest("report missing or too long")
    reports = call.db.setdefault("reports", [])
    number = len(reports) + 1
    name = f"reports/{number:05d}.txt"
    call.store.put_file(name, report.value)
    reports.append({"number": number, "time": int(call.now), "size": len(report.value), "file": name})
    return word(DONE)


def _mail(call, to, kind):
    """The stand-in's outgoing mail: what would have been sent, and to whom, without any secret."""
    call.db.setdefault("outbox", []).append({"to": to, "kind": kind, "time": int(call.now)})


ROUTES = (
    Route("/check_login.php", check_login),
    Route("/userinfo.php", userinfo),
    Route("/register.php", register, WRITES),
    Route("/new_pass.php", new_pass, WRITES),
    Route("/get_login_token.php", get_login_token, WRITES),
    Route("/user_lang_set.php", user_lang_set, WRITES),
    Route("/profile.php", profile),
    Route("/get_news.php", get_news),
    Route("/bugreport.php", bugreport, WRITES),
)
