"""Accounts: salted password hashes, the credential check that every call for a user makes, nicks,
and the one-time login tokens. Secrets are kept only as hashes."""

import hashlib
import hmac
import re
import secrets
import time

from .replies import LOGINERROR, Refused

HASH_NAME = "sha256"
ITERATIONS = 100_000
TOKEN_LIFETIME = 300.0

# The client sends logins and passwords of 1 to 127 characters.
MAX_CREDENTIAL = 127

EMAIL = re.compile(r"^[^@\s;]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+$")


def hash_password(password, salt=None, iterations=ITERATIONS):
    salt = salt or secrets.token_hex(16)
    digest = hashlib.pbkdf2_hmac(HASH_NAME, password.encode("utf-8"), bytes.fromhex(salt), iterations)
    return {"salt": salt, "iterations": iterations, "hash": digest.hex()}


def set_password(account, password):
    account["password"] = hash_password(password)


def password_matches(account, password):
    stored = account["password"]
    candidate = hash_password(password, stored["salt"], stored["iterations"])
    return hmac.compare_digest(candidate["hash"], stored["hash"])


def by_email(db, email):
    wanted = email.strip().lower()
    for account in db["accounts"].values():
        if account["email"].lower() == wanted:
            return account
    return None


def by_nick(db, nick):
    wanted = nick.strip().lower()
    for account in db["accounts"].values():
        if account["nick"].lower() == wanted:
            return account
    return None


def by_id(db, user_id):
    return db["accounts"].get(str(user_id))


class LoginRefused(Refused):
    """The login and password of a request do not name an account."""

    def __init__(self):
        super().__init__(LOGINERROR)


def authenticate(db, form, login_field="login", pass_field="pass"):
    """The account whose e-mail and password the request carries, or LoginRefused.

    A request without the fields at all is malformed rather than refused.
    """
    login = form.text(login_field)
    password = form.text(pass_field)
    if not login or not password or len(login) > MAX_CREDENTIAL or len(password) > MAX_CREDENTIAL:
        raise LoginRefused()
    account = by_email(db, login)
    if account is None or not password_matches(account, password):
        raise LoginRefused()
    return account


def authenticate_if_given(db, form):
    """For calls that the client sends without a password: check credentials when they do come."""
    if form.has("pass"):
        return authenticate(db, form)
    return None


def new_password():
    # Lower-case first, so that the reply can never read as one of the upper-case result words.
    alphabet = "abcdefghijkmnpqrstuvwxyz23456789"
    return secrets.choice("abcdefghijkmnpqrstuvwxyz") + "".join(secrets.choice(alphabet) for _ in range(9))


def issue_token(db, account, now=None):
    now = time.time() if now is None else now
    tokens = db.setdefault("tokens", {})
    for key in [key for key, entry in tokens.items() if entry["expires"] < now]:
        del tokens[key]
    token = secrets.token_hex(16)
    tokens[_token_key(token)] = {"user": account["id"], "expires": now + TOKEN_LIFETIME}
    return token


def redeem_token(db, token, now=None):
    """The account the token was issued to; the token is used up either way."""
    now = time.time() if now is None else now
    entry = db.setdefault("tokens", {}).pop(_token_key(token), None)
    if entry is None or entry["expires"] < now:
        return None
    return by_id(db, entry["user"])


def _token_key(token):
    return hashlib.sha256(token.encode("utf-8")).hexdigest()


def unique_nick(db, email):
    base = re.sub(r"[^A-Za-z0-9_]", "_", email.split("@", 1)[0])[:24] or "user"
    nick, number = base, 1
    while by_nick(db, nick) is not None:
        number += 1
        nick = f"{base}{number}"
    return nick
