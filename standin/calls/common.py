"""What every family of calls shares: the call context, the route entries, and small readers."""

import re
import time
from dataclasses import dataclass, field

from ..replies import NOITEM, Refused

READS = False
WRITES = True

GUID = re.compile(r"^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$")


@dataclass
class Route:
    path: str
    handler: object
    writes: bool = READS


@dataclass
class Context:
    """One request as a call sees it. `db` is the state document, locked for the call's duration."""

    form: object
    db: dict
    store: object
    settings: object
    method: str = "POST"
    path: str = "/"
    query: str = ""
    headers: dict = field(default_factory=dict)
    now: float = field(default_factory=time.time)


def is_guid(text):
    return bool(GUID.match(text or ""))


def version_key(text):
    """Dotted versions compare number by number; anything that is no number counts as 0."""
    parts = []
    for piece in (text or "").split("."):
        digits = re.match(r"\d*", piece.strip()).group(0)
        parts.append(int(digits) if digits else 0)
    while parts and parts[-1] == 0:
        parts.pop()
    return tuple(parts)


def title_of(db, title_id):
    title = db["titles"].get(title_id)
    if title is None:
        raise Refused(NOITEM)
    return title


def item_of(db, guid):
    item = db["items"].get((guid or "").upper())
    if item is None:
        raise Refused(NOITEM)
    return item


def money(text):
    """A price text in hundredths: "12.50" gives 1250; a "$" or blanks around it are allowed."""
    cleaned = (text or "0").replace("$", "").replace(",", ".").strip() or "0"
    whole, _, cents = cleaned.partition(".")
    try:
        return int(whole or "0") * 100 + int((cents + "00")[:2])
    except ValueError:
        return 0


def money_text(hundredths):
    return f"{hundredths // 100}.{hundredths % 100:02d}"
