"""The shapes of the service's replies, as the client reads them.

A status reply is a bare result word: no line end follows it, because the client compares some
words as the whole reply. Data replies are key=value lines, ";"-separated rows or lists, XML, or raw
bytes. The client takes an empty body as a failed call, so an empty list of rows is one line end.
"""

import re
from dataclasses import dataclass, field
from xml.sax.saxutils import escape as _escape
from xml.sax.saxutils import quoteattr as _quoteattr

DONE = "DONE"
ERROR = "ERROR"
LOGINERROR = "LOGINERROR"
NOMONEY = "NOMONEY"
NOITEMS = "NOITEMS"
OVERFLOW = "OVERFLOW"
ALREADYTORRENT = "ALREADYTORRENT"
NOITEM = "NOITEM"
NOTLOGIN = "NOTLOGIN"
NICKERROR = "NICKERROR"
OPPOSITE = "OPPOSITE"
DUPLICATED = "DUPLICATED"
WRONG = "WRONG"
BADDOMAIN = "BADDOMAIN"
EMPTY = "EMPTY"
ALREADY = "ALREADY"
WRONGPROJGUID = "WRONGPROJGUID"
ACCESSERROR = "ACCESSERROR"

RESULT_WORDS = (
    DONE, ERROR, LOGINERROR, NOMONEY, NOITEMS, OVERFLOW, ALREADYTORRENT, NOITEM, NOTLOGIN, NICKERROR,
    OPPOSITE, DUPLICATED, WRONG, BADDOMAIN, EMPTY, ALREADY, WRONGPROJGUID, ACCESSERROR,
)

TEXT = "text/plain; charset=utf-8"
XML = "text/xml; charset=utf-8"
HTML = "text/html; charset=utf-8"
BINARY = "application/octet-stream"


class Refused(Exception):
    """Ends a call with a result word; whatever the call changed before is dropped."""

    def __init__(self, word):
        super().__init__(word)
        self.word = word


@dataclass
class Reply:
    body: bytes
    status: int = 200
    content_type: str = TEXT
    headers: dict = field(default_factory=dict)


def word(result, status=200):
    return Reply(result.encode("ascii"), status)


def plain(text):
    """A bare text that is no result word: a password, a token, a GUID, a list on one line."""
    return Reply(text.encode("utf-8"))


def _field_value(value):
    # The reader trims each value and knows these escapes; there is none for the backslash itself.
    text = "" if value is None else str(value)
    return text.replace("\n", "\\n").replace("\t", "\\t").replace("\0", "\\0").replace("\r", "")


def fields(pairs):
    """key=value lines. Every line ends with a line end, so a last empty value is still read."""
    lines = [f"{key}={_field_value(value)}\n" for key, value in pairs]
    return Reply("".join(lines).encode("utf-8"))


def row_text(value):
    """One ";"-separated field: the separators and line ends of the shape cannot occur inside it."""
    return str(value).replace(";", ",").replace("\r", " ").replace("\n", " ")


def rows(records):
    """Lines of ";"-separated fields. No rows at all is a single line end, never an empty body."""
    lines = [";".join(row_text(value) for value in record) for record in records]
    return Reply(("\n".join(lines) + "\n").encode("utf-8"))


def word_list(items):
    """One line of ";"-separated items without a line end, which would join the last item."""
    return plain(";".join(row_text(item) for item in items))


def data(body, content_type=BINARY):
    return Reply(bytes(body), content_type=content_type)


def page(title, body_html, status=200):
    text = (
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + escape(title) + "</title></head>\n"
        "<body><h1>" + escape(title) + "</h1>\n" + body_html + "\n</body></html>\n"
    )
    return Reply(text.encode("utf-8"), status, HTML)


_NOT_XML = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f]")


def escape(text):
    return _escape(_NOT_XML.sub("", text))


def quoteattr(text):
    return _quoteattr(_NOT_XML.sub("", text))


class Xml:
    """A small XML writer: elements with attributes, text and children, written as UTF-8."""

    def __init__(self, name, text=None, **attributes):
        self.name = name
        self.text = text
        self.attributes = {key.rstrip("_"): value for key, value in attributes.items()}
        self.children = []

    def add(self, name, text=None, **attributes):
        child = Xml(name, text, **attributes)
        self.children.append(child)
        return child

    def render(self):
        attributes = "".join(f" {key}={quoteattr(str(value))}" for key, value in self.attributes.items())
        inner = escape(str(self.text)) if self.text is not None else ""
        inner += "".join(child.render() for child in self.children)
        if not inner:
            return f"<{self.name}{attributes}/>"
        return f"<{self.name}{attributes}>{inner}</{self.name}>"

    def reply(self):
        text = '<?xml version="1.0" encoding="UTF-8"?>\n' + self.render() + "\n"
        return Reply(text.encode("utf-8"), content_type=XML)
