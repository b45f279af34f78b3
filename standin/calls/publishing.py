"""Publishing: store items with their torrents, screenshots and MP3 previews, a title's
achievements, and the user content that players publish for a title."""

import hashlib
import re
import time

from .. import accounts, bencode
from ..forms import BadRequest
from ..replies import (
    ACCESSERROR,
    ALREADYTORRENT,
    DONE,
    DUPLICATED,
    EMPTY,
    NOITEM,
    OVERFLOW,
    WRONG,
    Refused,
    Xml,
    plain,
    word,
    word_list,
)
from .common import WRITES, Route, is_guid, title_of

ITEMS_PER_DAY = 10
ROOT_NAME = re.compile(r"^[A-Za-z0-9][A-Za-z0-9_.-]{0,63}$")
UPLOAD_NAME = re.compile(r"^[A-Za-z0-9][A-Za-z0-9_.-]{0,63}$")
MAX_MP3 = 64 * 1024 * 1024
MAX_GAME_ITEM = 32 * 1024 * 1024
MAX_GAME_ITEM_TITLE = 160

# Text fields of the item form that are kept as they come, under the same name.
ITEM_TEXTS = (
    "lang", "category", "class", "chat_nick", "keywords", "preorder", "procurement", "version", "reporting",
    "eula", "metascore_id", "project", "project_guid", "areas", "restrict_areas",
)
ITEM_FLAGS = ("upload", "multipurchase", "hidden", "publisher_cat")


def _publisher(call):
    account = accounts.authenticate(call.db, call.form)
    if not account.get("publisher"):
        raise Refused(ACCESSERROR)
    return account


def _today(call):
    return time.strftime("%Y-%m-%d", time.gmtime(call.now))


def _added_today(call, account):
    return call.db.get("items_added", {}).get(str(account["id"]), {}).get(_today(call), 0)


def _count_added(call, account):
    days = call.db.setdefault("items_added", {}).setdefault(str(account["id"]), {})
    days[_today(call)] = days.get(_today(call), 0) + 1


def _extension(filename, default=".bin"):
    match = re.search(r"\.([A-Za-z0-9]{1,5})$", (filename or "").replace("\\", "/").rsplit("/", 1)[-1])
    return "." + match.group(1).lower() if match else default


def _root_result(db, root, guid):
    if not ROOT_NAME.match(root):
        return WRONG
    for item in db["items"].values():
        if item.get("root", "").lower() == root.lower() and item["guid"] != guid.upper():
            return DUPLICATED
    return DONE


def check_root(call):
    return word(_root_result(call.db, call.form.text("root"), call.form.text("guid", "")))


def known_title(call):
    """A store item's guid for its title; with "ext", "guid;author id" of the user content of that
    title, or DONE when the title is free."""
    title = call.form.text("title").strip().casefold()
    if call.form.flag("ext"):
        for item in call.db["game_items"].values():
            if item["title"].strip().casefold() == title:
                return word_list([item["guid"], item["author"]])
        return word(DONE)
    for item in call.db["items"].values():
        if item["title"].strip().casefold() == title:
            return plain(item["guid"])
    return word(NOITEM)


def check_item_add(call):
    account = _publisher(call)
    if _added_today(call, account) >= ITEMS_PER_DAY:
        raise Refused(OVERFLOW)
    return word(DONE)


def add_torrent(call):
    form = call.form
    account = _publisher(call)
    guid = form.text("guid").upper()
    if not is_guid(guid):
        raise BadRequest("guid is no GUID text")
    existing = call.db["items"].get(guid)
    updating = form.flag("update")
    if updating:
        if existing is None:
            raise Refused(NOITEM)
        if existing.get("publisher") != account["id"]:
            raise Refused(ACCESSERROR)
    else:
        if existing is not None:
            raise Refused(DUPLICATED)
        if _added_today(call, account) >= ITEMS_PER_DAY:
            raise Refused(OVERFLOW)
        form.text("title")
        form.text("category")
    if form.has("root"):
        result = _root_result(call.db, form.text("root"), guid)
        if result != DONE:
            raise Refused(result)

    torrent = _read_torrent(form)
    if torrent is not None and updating and existing.get("torrent") and not form.flag("reload_torrent"):
        raise Refused(ALREADYTORRENT)
    screenshots, previews = form.files("screenshots[]"), form.files("scrn_preview[]")
    if len(screenshots) != len(previews):
        raise BadRequest("screenshots and previews differ in number")

    item = existing if updating else {"guid": guid, "publisher": account["id"], "owners": [account["id"]]}
    _take_texts(form, item)
    _take_mp3(form, item, guid)
    if torrent is not None:
        item["torrent"] = call.store.put_blob(torrent["bytes"])
        item["hash"] = torrent["hash"]
        item["size"] = torrent["size"]
    if screenshots or form.flag("remove_screenshots"):
        item["screenshots"], item["previews"] = [], []
        for number, (big, small) in enumerate(zip(screenshots, previews), 1):
            item["screenshots"].append(_save(call, f"img/items/{guid}/scrn_{number}", big))
            item["previews"].append(_save(call, f"img/items/{guid}/scrn_{number}_small", small))
    icons = form.files("icon")
    if icons:
        item["icon"] = _save(call, f"img/items/{guid}/icon", icons[0])
    if not updating:
        item.update({"date": int(call.now), "downloadable": True, "can_buy": not item.get("hidden")})
        call.db["items"][guid] = item
        _count_added(call, account)
    return word(DONE)


def _read_torrent(form):
    files = form.files("file[]")
    if not files:
        return None
    content = files[0].value
    try:
        computed = bencode.info_hash(content)
    except bencode.BencodeError as error:
        raise BadRequest(f"torrent unreadable: {error}") from error
    if form.has("hash") and form.text("hash").strip().lower() != computed:
        raise BadRequest("hash does not match the torrent")
    size = form.integer("size", 0)
    if size < 0:
        raise BadRequest("negative size")
    return {"bytes": content, "hash": computed, "size": size}


def _take_texts(form, item):
    for name in ITEM_TEXTS:
        if form.has(name):
            item[name] = form.text(name)
    for name in ITEM_FLAGS:
        if form.has(name):
            item[name] = form.flag(name)
    if form.has("title"):
        item["title"] = form.text("title")
    if form.has("tags"):
        item["tags"] = [tag.strip() for tag in form.text("tags").split(",") if tag.strip()]
    if form.has("price"):
        item["price"] = form.text("price").replace("$", "").strip()
    if form.has("purchase_type"):
        item["type"] = form.text("purchase_type").lower()
    if form.has("root"):
        item["root"] = form.text("root")
    descriptions = item.setdefault("descriptions", {})
    for language, _, field in form.bracketed("short_desc"):
        descriptions.setdefault(language, {})["short"] = field.text()
    for language, _, field in form.bracketed("desc"):
        descriptions.setdefault(language, {})["full"] = field.text()
    if descriptions:
        chosen = descriptions.get(item.get("lang", "")[:2]) or next(iter(descriptions.values()))
        item["short_desc"] = chosen.get("short", item.get("short_desc", ""))
        item["description"] = chosen.get("full", item.get("description", ""))
    additional = form.text("additional", "") if form.has("additional") else item.get("add_act", "")
    item["add_act"] = additional
    # The archive password is a secret of the publisher's: it is kept only as a hash.
    if form.has("archive_pass"):
        item["archive_pass"] = accounts.hash_password(form.text("archive_pass"))
    if form.has("add_guid"):
        item["add_act_data"] = form.text("add_guid")
    elif form.has("subscr_days"):
        item["add_act_data"] = form.text("subscr_days")


def _take_mp3(form, item, guid):
    """Each "mp3_titles[]" belongs to the "mp3_idx[]" before it: a track without a title has none."""
    if form.flag("remove_mp3"):
        item["mp3"] = []
    tracks = []
    for field in form.fields:
        if field.name == "mp3_idx[]":
            try:
                number = int(field.text())
            except ValueError as error:
                raise BadRequest("track number is not a number") from error
            tracks.append({"idx": number, "title": "", "path": f"/mp3/{guid}/{number:02d}.mp3"})
        elif field.name == "mp3_titles[]":
            if not tracks:
                raise BadRequest("track title before any track number")
            tracks[-1]["title"] = field.text()
    if tracks:
        item["mp3"] = tracks


def _save(call, stem, field):
    relative = stem + _extension(field.filename)
    call.store.put_file(relative, field.value)
    return "/" + relative


def mp3_upload(call):
    form = call.form
    account = _publisher(call)
    guid = form.text("guid").upper()
    if not is_guid(guid):
        raise BadRequest("guid is no GUID text")
    existing = call.db["items"].get(guid)
    if existing is not None and existing.get("publisher") != account["id"]:
        raise Refused(ACCESSERROR)
    # The client sends a file's own name; anything with a folder in it is refused.
    name = form.text("path")
    if not UPLOAD_NAME.match(name):
        raise BadRequest("file name refused")
    content = form.files("content")
    if not content:
        raise BadRequest("no content part")
    relative = f"mp3/{guid}/{name}"
    path = call.store.file_path(relative)
    before = 0 if form.flag("clean") or not path.exists() else path.stat().st_size
    if before + len(content[0].value) > MAX_MP3:
        raise Refused(OVERFLOW)
    call.store.put_file(relative, content[0].value, append=not form.flag("clean"))
    return word(DONE)


def reload_torrents(call):
    call.db["torrent_reloads"] = call.db.get("torrent_reloads", 0) + 1
    return word(DONE)


# Achievements of a title.


def _own_title(call, account, create=False):
    title_id = call.form.text("title_id").strip()
    if not title_id:
        raise BadRequest("empty title id")
    title = call.db["titles"].get(title_id)
    if title is None:
        if not create:
            raise Refused(NOITEM)
        title = {"id": title_id, "name": title_id, "owner": account["id"], "tags": [], "achievements": {}}
        call.db["titles"][title_id] = title
    if title.get("owner") != account["id"]:
        raise Refused(ACCESSERROR)
    return title


def achievements_list(call):
    account = _publisher(call)
    if call.form.text("title_id") not in call.db["titles"]:
        return word(EMPTY)
    title = _own_title(call, account)
    active = sorted(key for key, entry in title.get("achievements", {}).items() if entry.get("active", True))
    return word_list(active) if active else word(EMPTY)


def achievements(call):
    """With "del" an achievement is made inactive; otherwise it is published (again) with its texts
    per language and its icon."""
    form = call.form
    account = _publisher(call)
    achievement_id = form.text("id")
    if not achievement_id:
        raise BadRequest("empty achievement id")
    if form.flag("del"):
        title = _own_title(call, account)
        entry = title.get("achievements", {}).get(achievement_id)
        if entry is None:
            raise Refused(NOITEM)
        entry["active"] = False
        return word(DONE)
    title = _own_title(call, account, create=True)
    entry = title.setdefault("achievements", {}).setdefault(achievement_id, {"texts": {}, "icon": ""})
    entry["hidden"] = form.flag("hidden")
    entry["active"] = True
    for language, part, field in form.bracketed("desc", subs=("name", "desc")):
        entry["texts"].setdefault(language, {})[part] = field.text()
    icons = form.files("icon")
    if icons:
        stem = hashlib.sha1(f"{title['id']}/{achievement_id}".encode("utf-8")).hexdigest()[:16]
        entry["icon"] = _save(call, f"img/achievements/{stem}", icons[0])
    return word(DONE)


# User content that players publish for a title.


def game_items_title_info(call):
    title = title_of(call.db, call.form.text("title_id"))
    document = Xml("title_info")
    document.add("title", title["name"])
    document.add("tags", ",".join(title.get("tags", [])))
    if title.get("updatable"):
        document.add("updatable")
    return document.reply()


def game_items_get(call):
    account = accounts.authenticate(call.db, call.form)
    title = title_of(call.db, call.form.text("title_id"))
    own = [
        item
        for item in call.db["game_items"].values()
        if item["title_id"] == title["id"] and item["author"] == account["id"]
    ]
    if not own:
        return word(EMPTY)
    document = Xml("items")
    for item in sorted(own, key=lambda item: item["guid"]):
        entry = document.add("item", guid=item["guid"], title=item["title"], tags=",".join(item.get("tags", [])))
        for language, texts in sorted(item.get("descriptions", {}).items()):
            block = entry.add(language)
            block.add("short", texts.get("short", ""))
            block.add("full", texts.get("full", ""))
    return document.reply()


def game_item_add(call):
    form = call.form
    account = accounts.authenticate(call.db, form)
    title = title_of(call.db, form.text("title_id"))
    guid = form.text("guid").upper()
    if not is_guid(guid):
        raise BadRequest("guid is no GUID text")
    name = form.text("title").strip()
    if not name or len(name) > MAX_GAME_ITEM_TITLE:
        raise BadRequest("title empty or too long")
    files = form.files("file")
    if not files:
        raise BadRequest("no file part")
    if len(files[0].value) > MAX_GAME_ITEM:
        raise Refused(OVERFLOW)
    existing = call.db["game_items"].get(guid)
    if form.flag("update"):
        if existing is None or existing["title_id"] != title["id"]:
            raise Refused(NOITEM)
        if existing["author"] != account["id"] or not title.get("updatable"):
            raise Refused(ACCESSERROR)
    elif existing is not None:
        raise Refused(DUPLICATED)
    for other in call.db["game_items"].values():
        if other["guid"] != guid and other["title"].strip().casefold() == name.casefold():
            raise Refused(DUPLICATED)
    descriptions = {}
    for language, part, field in form.bracketed("desc", subs=("short", "full")):
        descriptions.setdefault(language, {})[part] = field.text()
    tags = []
    for tag in form.text("tags", "").split(","):
        if tag and tag not in tags:
            tags.append(tag)
    item = existing or {"guid": guid, "title_id": title["id"], "author": account["id"], "votes": {}, "comments": 0}
    item.update(
        {
            "title": name,
            "descriptions": descriptions,
            "tags": tags,
            "file": call.store.put_blob(files[0].value),
            "filename": files[0].filename.replace("\\", "/").rsplit("/", 1)[-1],
            "date": int(call.now),
            "price": item.get("price", "0"),
        }
    )
    call.db["game_items"][guid] = item
    return word(DONE)


def game_item_del(call):
    account = accounts.authenticate(call.db, call.form)
    guid = call.form.text("guid").upper()
    item = call.db["game_items"].get(guid)
    if item is None:
        raise Refused(NOITEM)
    title = call.db["titles"].get(item["title_id"], {})
    if item["author"] != account["id"] or not title.get("updatable"):
        raise Refused(ACCESSERROR)
    del call.db["game_items"][guid]
    return word(DONE)


ROUTES = (
    Route("/check_root.php", check_root),
    Route("/known_title.php", known_title),
    Route("/check_item_add.php", check_item_add),
    Route("/add_torrent.php", add_torrent, WRITES),
    Route("/mp3_upload.php", mp3_upload, WRITES),
    Route("/reload_torrents.php", reload_torrents, WRITES),
    Route("/achievements_list.php", achievements_list),
    Route("/achievements.php", achievements, WRITES),
    Route("/game_items_title_info.php", game_items_title_info),
    Route("/game_items_get.php", game_items_get),
    Route("/game_item_add.php", game_item_add, WRITES),
    Route("/game_item_del.php", game_item_del, WRITES),
)
