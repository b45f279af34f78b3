"""The web site and the file hosts: the update page, the downloader's setup, torrents, pictures,
MP3 previews, the revocation list, the review site, and the plain pages that the client's links open.

The site knows a browser by a session cookie that the token-login page sets; the purchases page is
shown only to the session of the user it belongs to.
"""

import hashlib
import secrets
from html import escape
from urllib.parse import parse_qs, quote, urlsplit

from .. import accounts
from ..programs import CLIENT_INSTALLER, DOWNLOADER_SETUP, program_bytes
from ..replies import DONE, Reply, data, page, word
from .common import WRITES, Route, version_key

SESSION_COOKIE = "kestra_site"
SESSION_LIFETIME = 3600.0

CONTENT_TYPES = {
    ".png": "image/png",
    ".jpg": "image/jpeg",
    ".jpeg": "image/jpeg",
    ".gif": "image/gif",
    ".mp3": "audio/mpeg",
    ".txt": "text/plain; charset=utf-8",
    ".torrent": "application/x-bittorrent",
    ".crl": "application/pkix-crl",
    ".exe": "application/octet-stream",
}


def _not_found():
    return page("Not found", "<p>There is no such page.</p>", status=404)


def update(call):
    """Client check: "CRITICAL" when the version is below the lowest one still supported,
    "NONCRITICAL" when a newer one exists, else DONE. The downloader ("downloader" = 1) is checked
    against its own entry. "act" = "update" downloads the client's installer."""
    form = call.form
    act = form.text("act", "check")
    if act == "update":
        return data(program_bytes(call.settings, CLIENT_INSTALLER))
    entry = call.db["updates"]["downloader" if form.flag("downloader") else "client"]
    version = version_key(form.text("version", ""))
    if version < version_key(entry.get("min_version", "")):
        return word("CRITICAL")
    if version < version_key(entry["version"]):
        return word("CRITICAL" if entry.get("critical") else "NONCRITICAL")
    return word(DONE)


def downloader_setup(call):
    return data(program_bytes(call.settings, DOWNLOADER_SETUP))


def stored_file(call):
    """Pictures, MP3 previews and other uploads, from the state's files folder."""
    folder = call.path.strip("/").split("/", 1)[0]
    path = call.store.file_path(call.path)
    if path is None or not path.is_file() or (call.store.files / folder).resolve() not in path.parents:
        return _not_found()
    return data(path.read_bytes(), CONTENT_TYPES.get(path.suffix.lower(), "application/octet-stream"))


def torrent(call):
    name = call.path.rsplit("/", 1)[-1]
    item = call.db["items"].get(name.removesuffix(".torrent").upper())
    if not name.endswith(".torrent") or item is None or not item.get("torrent"):
        return _not_found()
    return data(call.store.get_blob(item["torrent"]), CONTENT_TYPES[".torrent"])


def revocation_list(call):
    crl = call.settings.crl
    if crl is None or call.path.rsplit("/", 1)[-1] != crl.name or not crl.is_file():
        return _not_found()
    return data(crl.read_bytes(), CONTENT_TYPES[".crl"])


def review(call):
    """The review site: its home and a page for every known review id; anything else is 404."""
    review_id = call.path.removeprefix("/review/").strip("/")
    if review_id and review_id not in call.db.get("reviews", []):
        return _not_found()
    return page("Reviews", f"<p>{escape(review_id or 'All reviews')}</p>")


# Site pages.


def _session_account(call):
    cookies = call.headers.get("Cookie", "") if call.headers else ""
    for part in cookies.split(";"):
        name, _, value = part.strip().partition("=")
        if name == SESSION_COOKIE and value:
            entry = call.db.get("site_sessions", {}).get(hashlib.sha256(value.encode()).hexdigest())
            if entry and entry["expires"] >= call.now:
                return accounts.by_id(call.db, entry["user"])
    return None


def _item_link(item):
    return f'<a href="/kestra/show_item.php?guid={quote(item["guid"])}">{escape(item["title"])}</a>'


def home(call):
    account = _session_account(call)
    greeting = f"<p>Logged in as {escape(account['nick'])}.</p>" if account else ""
    items = "".join(f"<li>{_item_link(item)}</li>" for item in call.db["items"].values() if not item.get("hidden"))
    return page("Kestra", f"{greeting}<ul>{items}</ul>")


def token_login(call):
    """Redeems a one-time token, starts a site session and forwards to the return path, which must
    be a path on this site."""
    query = parse_qs(call.query, keep_blank_values=True)
    token = query.get("token", [""])[0]
    back = query.get("ret", ["/"])[0] or "/"
    target = urlsplit(back)
    if target.scheme or target.netloc or not back.startswith("/") or back.startswith("//"):
        back = "/"
    account = accounts.redeem_token(call.db, token, call.now) if token else None
    if account is None:
        return page("Login link expired", '<p>This login link is no longer valid. <a href="/">Home</a></p>', 403)
    session = secrets.token_hex(16)
    sessions = call.db.setdefault("site_sessions", {})
    for key in [key for key, entry in sessions.items() if entry["expires"] < call.now]:
        del sessions[key]
    key = hashlib.sha256(session.encode()).hexdigest()
    sessions[key] = {"user": account["id"], "expires": call.now + SESSION_LIFETIME}
    reply = Reply(b"", 302)
    reply.headers["Location"] = back
    reply.headers["Set-Cookie"] = f"{SESSION_COOKIE}={session}; Path=/; HttpOnly"
    return reply


def user_page(call):
    query = parse_qs(call.query)
    try:
        account = accounts.by_id(call.db, int(query.get("login", ["0"])[0]))
    except ValueError:
        account = None
    if account is None:
        return _not_found()
    if query.get("view", [""])[0] == "purchases":
        viewer = _session_account(call)
        if viewer is None or viewer["id"] != account["id"]:
            return page("Purchases", "<p>Open this page from the Kestra client to log in.</p>", 403)
        owned = [item for item in call.db["items"].values() if account["id"] in item.get("owners", [])]
        listing = "".join(f"<li>{_item_link(item)}</li>" for item in owned)
        return page(f"Purchases of {account['nick']}", f"<ul>{listing}</ul>")
    body = (
        f'<p><img src="{escape(account.get("avatar", ""))}" alt=""></p>'
        f"<p>{escape(account.get('names', ''))}</p><p>{escape(account.get('location', ''))}</p>"
        f"<p>{escape(account.get('motto', ''))}</p>"
    )
    return page(account["nick"], body)


def related(call):
    account = _session_account(call)
    owned = {guid for guid, item in call.db["items"].items() if account and account["id"] in item.get("owners", [])}
    others = [item for guid, item in call.db["items"].items() if guid not in owned and not item.get("hidden")]
    return page("You may also like", "<ul>" + "".join(f"<li>{_item_link(item)}</li>" for item in others) + "</ul>")


def show_item(call):
    guid = parse_qs(call.query).get("guid", [""])[0].upper()
    item = call.db["items"].get(guid)
    if item is None:
        return _not_found()
    body = f"<p>{escape(item.get('short_desc', ''))}</p><p>Price: {escape(item.get('price', '0.00'))}</p>"
    return page(item["title"], body)


def news_page(call):
    news_id = call.path.removeprefix("/news/")
    for news in call.db["news"]:
        if news["id"] == news_id:
            return page("News", news["html"])
    return _not_found()


ROUTES = (
    Route("/kestra/update.php", update),
    Route("/install/downloader/install_downloader.exe", downloader_setup),
    Route("/", home),
    Route("/kestra/token_login.php", token_login, WRITES),
    Route("/user.php", user_page),
    Route("/related.php", related),
    Route("/kestra/show_item.php", show_item),
)

# Paths under these folders go to one handler each.
PREFIX_ROUTES = (
    Route("/img/", stored_file),
    Route("/mp3/", stored_file),
    Route("/torrents/", torrent),
    Route("/crl/", revocation_list),
    Route("/review/", review),
    Route("/news/", news_page),
)
