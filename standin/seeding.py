"""Builds a fresh state document from the seed data: hashes the passwords, draws the pictures,
packs the items' content into torrents and the user content into zip files."""

import io
import json
import shutil
import zipfile
from pathlib import Path

from . import accounts, bencode, pictures

SEED_FILE = Path(__file__).resolve().parent / "seed" / "seed.json"
SEED_ANNOUNCE = "http://127.0.0.1:27022/announce"
PINNED = 4102444800.0


def load_seed(store, seed_file=SEED_FILE):
    with store.exclusive():
        _load(store, json.loads(Path(seed_file).read_text(encoding="utf-8")))


def _load(store, seed):
    for folder in (store.files, store.blobs):
        shutil.rmtree(folder, ignore_errors=True)
    db = {
        "accounts": {},
        "banned_domains": seed.get("banned_domains", []),
        "presence": {},
        "titles": {},
        "user_achievements": seed.get("user_achievements", {}),
        "user_data": {},
        "items": {},
        "game_items": {},
        "news": seed.get("news", []),
        "updates": seed["updates"],
        "reviews": seed.get("reviews", []),
        "tokens": {},
        "outbox": [],
        "reports": [],
    }
    store.put_file("img/avatars/default.png", pictures.avatar((128, 132, 140)))
    for entry in seed["accounts"]:
        db["accounts"][str(entry["id"])] = _account(store, entry)
    db["next_user_id"] = max(int(key) for key in db["accounts"]) + 1
    for user_id, keys in seed.get("presence", {}).items():
        # Seeded presence never ages, so the demo accounts stay visible without a client running.
        db["presence"][user_id] = {key: {"values": values, "time": PINNED} for key, values in keys.items()}
    for entry in seed["titles"]:
        db["titles"][entry["id"]] = _title(store, db, entry)
    for entry in seed["items"]:
        db["items"][entry["guid"]] = _item(store, entry)
    for entry in seed["game_items"]:
        db["game_items"][entry["guid"]] = _game_item(store, entry)
    store.replace(db)


def _account(store, entry):
    account = {key: value for key, value in entry.items() if key not in ("password", "colour")}
    accounts.set_password(account, entry["password"])
    account["avatar"] = f"/img/avatars/{entry['nick']}.png"
    store.put_file(account["avatar"], pictures.avatar(tuple(entry["colour"])))
    return account


def _title(store, db, entry):
    title = {key: value for key, value in entry.items() if key not in ("data", "user_data", "achievements")}
    title["data"] = store.put_blob(entry["data"].encode("utf-8")) if entry.get("data") else ""
    for user_id, text in entry.get("user_data", {}).items():
        db["user_data"].setdefault(user_id, {})[entry["id"]] = store.put_blob(text.encode("utf-8"))
    title["achievements"] = {}
    for achievement_id, achievement in entry.get("achievements", {}).items():
        icon = f"/img/achievements/{entry['id']}/{achievement_id}.png"
        store.put_file(icon, pictures.badge(tuple(achievement["colour"]), size=120))
        title["achievements"][achievement_id] = {
            "hidden": achievement.get("hidden", False),
            "active": True,
            "icon": icon,
            "texts": achievement["texts"],
        }
    return title


def _item(store, entry):
    item = {key: value for key, value in entry.items() if key not in ("colour", "content")}
    guid, colour = entry["guid"], tuple(entry["colour"])
    files = [(path.split("/"), text.encode("utf-8")) for path, text in sorted(entry.get("content", {}).items())]
    torrent = bencode.make_torrent(entry["root"], files, SEED_ANNOUNCE)
    item["torrent"] = store.put_blob(torrent)
    item["hash"] = bencode.info_hash(torrent)
    item["size"] = sum(len(content) for _, content in files)
    item["descriptions"] = {entry["lang"]: {"short": entry["short_desc"], "full": entry["description"]}}
    item["icon"] = f"/img/items/{guid}/icon.png"
    store.put_file(item["icon"], pictures.scene(colour, 120, 75))
    item["screenshots"] = [f"/img/items/{guid}/scrn_1.png"]
    item["previews"] = [f"/img/items/{guid}/scrn_1_small.png"]
    store.put_file(item["screenshots"][0], pictures.scene(colour, 320, 240))
    store.put_file(item["previews"][0], pictures.scene(colour, 120, 90))
    item.setdefault("mp3", [])
    return item


def _game_item(store, entry):
    item = {key: value for key, value in entry.items() if key != "content"}
    packed = io.BytesIO()
    with zipfile.ZipFile(packed, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, text in sorted(entry["content"].items()):
            archive.writestr(zipfile.ZipInfo(name, date_time=(2025, 1, 1, 0, 0, 0)), text)
    item["file"] = store.put_blob(packed.getvalue())
    return item
