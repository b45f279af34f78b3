"""Friends, the black list and presence.

Each account keeps its own friends list and black list of user ids. Presence is a set of values per
status key and user, published with set_status. The client republishes its presence every few
minutes, so a value that has not been published again within the presence lifetime counts as gone.
"""

from .. import accounts
from ..forms import BadRequest
from ..replies import ALREADY, DONE, NICKERROR, OPPOSITE, WRONG, Refused, rows, word
from .common import WRITES, Route

FRIEND, BLACK = "0", "1"


def friends(call):
    """All rows with "full"; for games only the friends, or with "ban" only the black list."""
    account = accounts.authenticate(call.db, call.form)
    if call.form.flag("full"):
        lists = (("friends", FRIEND), ("black", BLACK))
    elif call.form.flag("ban"):
        lists = (("black", BLACK),)
    else:
        lists = (("friends", FRIEND),)
    records = []
    for key, marker in lists:
        for user_id in account[key]:
            other = accounts.by_id(call.db, user_id)
            if other is not None:
                records.append((other["id"], other["nick"], other.get("avatar", ""), marker))
    return rows(records)


def manage_friends(call):
    form = call.form
    account = accounts.authenticate(call.db, form)
    if form.has("friend_id"):
        other = accounts.by_id(call.db, form.integer("friend_id"))
    elif form.has("friend_nick"):
        other = accounts.by_nick(call.db, form.text("friend_nick"))
    else:
        raise BadRequest("no user named")
    adding, removing = form.flag("add_friend"), form.flag("del_friend")
    if adding == removing:
        raise BadRequest("exactly one of add_friend and del_friend")
    if other is None:
        raise Refused(NICKERROR)
    if other["id"] == account["id"]:
        raise Refused(WRONG)
    target, other_list = ("black", "friends") if form.flag("ban") else ("friends", "black")
    if adding:
        if other["id"] in account[target]:
            raise Refused(ALREADY)
        if target == "friends" and account["id"] in other["black"]:
            raise Refused(OPPOSITE)
        account[target].append(other["id"])
        if other["id"] in account[other_list]:
            account[other_list].remove(other["id"])
    else:
        # The client takes a user off its black list with the same call as off its friends list: a removal
        # without the ban flag clears the user from both.
        for name in (target,) if form.flag("ban") else ("friends", "black"):
            if other["id"] in account[name]:
                account[name].remove(other["id"])
    return word(DONE)


def set_status(call):
    account = accounts.authenticate(call.db, call.form)
    presence = call.db["presence"].setdefault(str(account["id"]), {})
    published = {}
    for key, _, field in call.form.bracketed("set", subs=("",)):
        published.setdefault(key, []).append(field.text())
    for key, values in published.items():
        if key:
            presence[key] = {"values": values, "time": call.now}
    for key, _, _ in call.form.bracketed("clear"):
        presence.pop(key, None)
    # Republishing keeps every other key of the user alive as well.
    for entry in presence.values():
        entry["time"] = call.now
    return word(DONE)


def get_status(call):
    """Two shapes. With "friends[]": per user an id line and its key;value lines, for the client's
    own friends list. With "login": user id;value lines of that user's friends under one key, for a
    game; without a key the lines are user id;key;value."""
    if call.form.has("login"):
        return _status_for_game(call)
    records = []
    for text in call.form.texts("friends[]"):
        try:
            user_id = int(text)
        except ValueError as error:
            raise BadRequest("friend id is not a number") from error
        entries = _live(call, user_id)
        if entries:
            records.append((user_id,))
            records.extend((key, value) for key, values in entries for value in values)
    return rows(records)


def _status_for_game(call):
    account = accounts.authenticate_if_given(call.db, call.form)
    if account is None:
        account = accounts.by_email(call.db, call.form.text("login"))
    if account is None:
        raise Refused(NICKERROR)
    wanted = call.form.text("key", "")
    records = []
    for user_id in account["friends"]:
        for key, values in _live(call, user_id):
            for value in values:
                if not wanted:
                    records.append((user_id, key, value))
                elif key == wanted:
                    records.append((user_id, value))
    return rows(records)


def _live(call, user_id):
    """The user's presence entries that are still alive, in key order."""
    lifetime = call.settings.presence_lifetime
    entries = call.db["presence"].get(str(user_id), {})
    return [
        (key, entry["values"]) for key, entry in sorted(entries.items()) if call.now - entry["time"] <= lifetime
    ]


ROUTES = (
    Route("/friends.php", friends),
    Route("/manage_friends.php", manage_friends, WRITES),
    Route("/set_status.php", set_status, WRITES),
    Route("/get_status.php", get_status),
)
