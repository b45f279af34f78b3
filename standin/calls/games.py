"""Calls about store items, achievements and the user content of a title, made for games."""

import struct
import time

from .. import accounts
from ..forms import BadRequest
from ..replies import (
    ACCESSERROR,
    ALREADY,
    DONE,
    EMPTY,
    NOITEM,
    NOMONEY,
    WRONG,
    Refused,
    Xml,
    data,
    fields,
    word,
    word_list,
)
from ..programs import ITEM_DOWNLOADER, program_bytes
from .common import WRITES, Route, item_of, money, title_of, version_key

VOTE_POINTS = (10, 8, 2)
LIKE, DISLIKE = 10, 2


def _owns(account, item):
    return account["id"] in item.get("owners", [])


def _free(item):
    return money(item.get("price")) == 0


def iteminfo(call):
    """The games' form (guid and ext) is public XML; the account form (uid) answers key=value lines."""
    if not call.form.has("uid"):
        return _iteminfo_xml(call)
    account = accounts.authenticate(call.db, call.form)
    item = item_of(call.db, call.form.text("uid"))
    owner = _owns(account, item)
    flags = [
        ("owner", int(owner)),
        ("downloadable", int(bool(item.get("downloadable")) and (owner or _free(item)))),
        ("can_buy", int(bool(item.get("can_buy")) and not owner)),
        ("price", item.get("price", "0.00")),
        ("type", item.get("type", "kestra")),
    ]
    if call.form.flag("purchase_only"):
        return fields(flags)
    return fields(
        [
            ("title", item["title"]),
            ("short_desc", item.get("short_desc", "")),
            ("add_act", item.get("add_act", "")),
            ("add_act_data", item.get("add_act_data", "")),
            ("data", item.get("data", "")),
            ("date", item.get("date", 0)),
            ("area", item.get("area", "")),
            ("custom_tag", item.get("custom_tag", "")),
        ]
        + flags
    )


def _iteminfo_xml(call):
    item = item_of(call.db, call.form.text("guid"))
    document = Xml("item", guid=item["guid"])
    document.add("title", item["title"])
    document.add("short", item.get("short_desc") or item["title"])
    document.add("full", item.get("description") or item.get("short_desc") or item["title"])
    document.add("price", item.get("price", "0.00"))
    return document.reply()


def get_torrent(call):
    account = accounts.authenticate(call.db, call.form)
    item = item_of(call.db, call.form.text("uid"))
    if not (_owns(account, item) or _free(item)):
        raise Refused(ACCESSERROR)
    if not item.get("torrent"):
        raise Refused(EMPTY)
    return data(call.store.get_blob(item["torrent"]), "application/x-bittorrent")


def get_downloader(call):
    """The item's downloader program, or with "data_only" the record it would download from:
    title, root folder, torrent path (three texts), content size and ownership (two numbers), and the
    torrent's bytes."""
    account = accounts.authenticate(call.db, call.form)
    item = item_of(call.db, call.form.text("guid"))
    owner = _owns(account, item)
    if not (owner or _free(item)):
        raise Refused(ACCESSERROR)
    if not call.form.flag("data_only"):
        return data(program_bytes(call.settings, ITEM_DOWNLOADER))
    torrent = call.store.get_blob(item.get("torrent", ""))

    def blob(content):
        return struct.pack("<I", len(content)) + content

    record = (
        blob(item["title"].encode("utf-8"))
        + blob(item.get("root", "").encode("utf-8"))
        + blob(f"/torrents/{item['guid']}.torrent".encode("utf-8"))
        + struct.pack("<II", min(int(item.get("size", 0)), 0xFFFFFFFF), int(owner))
        + blob(torrent)
    )
    return data(record)


def get_updates_guids(call):
    item = item_of(call.db, call.form.text("guid"))
    version = call.form.text("version", "-")
    updates = [
        other["guid"]
        for other in call.db["items"].values()
        if other.get("updates_of", "").upper() == item["guid"]
        and (version == "-" or version_key(other.get("version")) > version_key(version))
    ]
    return word_list(sorted(updates)) if updates else word(EMPTY)


def check_purchase_ability(call):
    account = accounts.authenticate(call.db, call.form)
    guids = call.form.texts("guids[]")
    if not guids:
        raise BadRequest("no item named")
    total = 0
    for guid in guids:
        item = item_of(call.db, guid)
        if _owns(account, item):
            raise Refused(ALREADY)
        if not item.get("can_buy"):
            raise Refused(ACCESSERROR)
        total += money(item.get("price"))
    if total > money(account.get("balance")):
        raise Refused(NOMONEY)
    return word(DONE)


def _achievement(title, achievement_id):
    achievement = title.get("achievements", {}).get(achievement_id)
    if achievement is None or not achievement.get("active", True):
        raise Refused(NOITEM)
    return achievement


def achievements_set(call):
    account = accounts.authenticate(call.db, call.form)
    title_id = call.form.text("title_id")
    achievement_id = call.form.text("achievement")
    _achievement(title_of(call.db, title_id), achievement_id)
    earned = call.db["user_achievements"].setdefault(str(account["id"]), {}).setdefault(title_id, [])
    if achievement_id in earned:
        raise Refused(ALREADY)
    earned.append(achievement_id)
    return word(DONE)


def user_achievements(call):
    """The ids the user holds, ";"-separated; none at all is an empty body, which the games read as
    the empty list."""
    account = accounts.authenticate(call.db, call.form)
    title_id = call.form.text("title_id")
    title_of(call.db, title_id)
    earned = call.db["user_achievements"].get(str(account["id"]), {}).get(title_id, [])
    return word_list(earned)


def achievement_info(call):
    title = title_of(call.db, call.form.text("title_id"))
    achievement_id = call.form.text("achievement_id")
    achievement = _achievement(title, achievement_id)
    texts = achievement.get("texts", {})
    language = call.form.text("lang", "en")
    text = texts.get(language) or texts.get("en") or next(iter(texts.values()), {"name": achievement_id, "desc": ""})
    return word_list([achievement.get("icon", ""), text.get("name", achievement_id), text.get("desc", "")])


# User content of a title.


def _game_item(call, title_id, guid):
    item = call.db["game_items"].get((guid or "").upper())
    if item is None or item["title_id"] != title_id:
        raise Refused(NOITEM)
    return item


def _likes(item):
    votes = item.get("votes", {}).values()
    return sum(1 for points in votes if points == LIKE), sum(1 for points in votes if points == DISLIKE)


def _sections(call, title):
    """Section id -> (title, items of the section in their menu order)."""
    items = [item for item in call.db["game_items"].values() if item["title_id"] == title["id"]]
    newest = sorted(items, key=lambda item: (-item.get("date", 0), item["guid"]))
    sections = {
        "": (title["name"], newest),
        "new": ("Newest", newest),
        "top": ("Best rated", sorted(newest, key=lambda item: -_likes(item)[0])),
    }
    for tag in title.get("tags", []):
        sections["tag:" + tag] = (tag, [item for item in newest if tag in item.get("tags", [])])
    return sections


def game_items_menu(call):
    form = call.form
    account = accounts.authenticate(call.db, form)
    title = title_of(call.db, form.text("title_id"))
    section_id = form.text("section", "")
    offset, count = form.integer("offset", 0), form.integer("cnt", 20)
    if offset < 0 or count < 0:
        raise BadRequest("negative offset or count")
    sections = _sections(call, title)
    if section_id not in sections:
        raise Refused(NOITEM)
    name, members = sections[section_id]
    page = members[offset : offset + count]

    document = Xml("menu")
    listing = document.add("items")
    for item in page:
        likes, dislikes = _likes(item)
        author = accounts.by_id(call.db, item["author"])
        entry = listing.add(
            "item",
            guid=item["guid"],
            title=item["title"],
            author=author["nick"] if author else "",
            tags=",".join(item.get("tags", [])),
            price=item.get("price", "0"),
            comments=item.get("comments", 0),
            likes=likes,
            dislikes=dislikes,
            date=time.strftime("%d/%m/%Y", time.gmtime(item.get("date", 0))),
            voted=int(str(account["id"]) in item.get("votes", {})),
        )
        text = _description(item, form.text("lang", "en"))
        entry.add("short", text.get("short", ""))
        entry.add("full", text.get("full", ""))
    top = document.add("sect", id=section_id, title=name, items=len(members))
    if section_id == "":
        for child_id, (child_name, child_members) in sections.items():
            if child_id:
                top.add("sect", id=child_id, title=child_name, items=len(child_members))
    for item in page:
        top.add("item", guid=item["guid"])
    return document.reply()


def _description(item, language):
    descriptions = item.get("descriptions", {})
    return descriptions.get(language) or descriptions.get("en") or next(iter(descriptions.values()), {})


def game_item_get(call):
    accounts.authenticate(call.db, call.form)
    item = _game_item(call, call.form.text("title_id"), call.form.text("guid"))
    return data(call.store.get_blob(item["file"]))


def game_item_vote(call):
    account = accounts.authenticate(call.db, call.form)
    item = _game_item(call, call.form.text("title_id"), call.form.text("guid"))
    points = call.form.integer("points")
    if points not in VOTE_POINTS:
        raise BadRequest("points must be 10, 8 or 2")
    if item["author"] == account["id"]:
        raise Refused(WRONG)
    item.setdefault("votes", {})[str(account["id"])] = points
    return word(DONE)


ROUTES = (
    Route("/iteminfo.php", iteminfo),
    Route("/get_torrent.php", get_torrent),
    Route("/get_downloader.php", get_downloader),
    Route("/get_updates_guids.php", get_updates_guids),
    Route("/check_purchase_ability.php", check_purchase_ability),
    Route("/achievements_set.php", achievements_set, WRITES),
    Route("/user_achievements.php", user_achievements),
    Route("/achievement_info.php", achievement_info),
    Route("/game_items_menu.php", game_items_menu),
    Route("/game_item_get.php", game_item_get),
    Route("/game_item_vote.php", game_item_vote, WRITES),
)
