"""Per-user and per-title data blocks and statistics of a title, on the statistics host."""

from .. import accounts
from ..forms import BadRequest
from ..replies import ACCESSERROR, DONE, EMPTY, LOGINERROR, NOITEM, OVERFLOW, Refused, data, fields, word
from .common import WRITES, Route, title_of

MAX_USER_DATA = 16 * 1024 * 1024
# A chunked upload sends its password with the first chunk only; later chunks are taken while the
# upload that an authenticated first chunk opened keeps arriving within this many seconds.
UPLOAD_WINDOW = 600.0

INT64_MIN, INT64_MAX = -(2**63), 2**63 - 1


def set_user_data(call):
    form = call.form
    title_id = form.text("title_id")
    chunk = form.get("data")
    if chunk is None or not chunk.value:
        raise BadRequest("no data")
    uploads = call.db.setdefault("uploads", {})
    if form.has("pass"):
        account = accounts.authenticate(call.db, form)
    else:
        account = accounts.by_email(call.db, form.text("login"))
        if account is None:
            raise Refused(LOGINERROR)
    title_of(call.db, title_id)
    key = f"{account['id']}|{title_id}"
    authenticated = form.has("pass")
    if not authenticated and call.now - uploads.get(key, call.now - 2 * UPLOAD_WINDOW) > UPLOAD_WINDOW:
        raise Refused(LOGINERROR)
    initial = authenticated and form.flag("initial")
    stored = call.db["user_data"].setdefault(str(account["id"]), {})
    before = b"" if initial else call.store.get_blob(stored.get(title_id, ""))
    content = before + chunk.value
    if len(content) > MAX_USER_DATA:
        raise Refused(OVERFLOW)
    stored[title_id] = call.store.put_blob(content)
    uploads[key] = call.now
    return word(DONE)


def get_user_data(call):
    account = accounts.authenticate(call.db, call.form)
    title_id = call.form.text("title_id")
    title_of(call.db, title_id)
    name = call.db["user_data"].get(str(account["id"]), {}).get(title_id)
    return data(call.store.get_blob(name)) if name else word(EMPTY)


def get_title_data(call):
    title = title_of(call.db, call.form.text("title_id"))
    name = title.get("data")
    return data(call.store.get_blob(name)) if name else word(EMPTY)


def _changes(form):
    """The statistic changes in body order, as (name, action, value): each act field, then its val field."""
    pending, changes = {}, []
    for name, part, field in form.bracketed("vars", subs=("act", "val")):
        if part == "act":
            action = field.text()
            if action not in ("inc", "dec", "set"):
                raise BadRequest(f"unknown action {action}")
            pending[name] = action
        else:
            if name not in pending:
                raise BadRequest(f"value of {name} without an action")
            try:
                value = int(field.text().strip())
            except ValueError as error:
                raise BadRequest(f"value of {name} is not a number") from error
            changes.append((name, pending.pop(name), value))
    if pending:
        raise BadRequest("action without a value")
    return changes


def _apply(counters, changes):
    for name, action, value in changes:
        current = counters.get(name, 0)
        result = current + value if action == "inc" else current - value if action == "dec" else value
        counters[name] = max(INT64_MIN, min(INT64_MAX, result))


def set_game_stats(call):
    """The client sends these without a password; credentials are checked when they do come."""
    accounts.authenticate_if_given(call.db, call.form)
    title = title_of(call.db, call.form.text("title_id"))
    _apply(title.setdefault("game_stats", {}), _changes(call.form))
    return word(DONE)


def set_user_stats(call):
    sender = accounts.authenticate_if_given(call.db, call.form)
    title = title_of(call.db, call.form.text("title_id"))
    user_id = call.form.integer("user_id")
    if accounts.by_id(call.db, user_id) is None:
        raise Refused(NOITEM)
    if sender is not None and sender["id"] != user_id:
        raise Refused(ACCESSERROR)
    counters = title.setdefault("user_stats", {}).setdefault(str(user_id), {})
    _apply(counters, _changes(call.form))
    return word(DONE)


def get_user_stats(call):
    title = title_of(call.db, call.form.text("title_id"))
    user_id = call.form.integer("user_id")
    counters = title.get("user_stats", {}).get(str(user_id), {})
    wanted = call.form.texts("vars[]")
    pairs = [(name, counters[name]) for name in sorted(counters) if not wanted or name in wanted]
    return fields(pairs) if pairs else word(DONE)


ROUTES = (
    Route("/set_user_data.php", set_user_data, WRITES),
    Route("/get_user_data.php", get_user_data),
    Route("/get_title_data.php", get_title_data),
    Route("/set_game_stats.php", set_game_stats, WRITES),
    Route("/set_user_stats.php", set_user_stats, WRITES),
    Route("/get_user_stats.php", get_user_stats),
)
