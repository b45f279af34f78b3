"""The fields of one request: url-encoded and multipart form bodies, and the query of a GET.

Fields keep the order in which they arrived and may repeat ("ignore[]", "file[]"). The client leaves
empty text parts out of a multipart body, so arrays that belong together are paired by their order in
the body, never by index counting.
"""

import re
from dataclasses import dataclass
from urllib.parse import unquote_to_bytes

# A body larger than this is refused before it is read; the largest real upload is one item file.
MAX_BODY = 64 * 1024 * 1024


class BadRequest(Exception):
    """The request cannot be read, or lacks what the call needs. Nothing is changed for it."""


@dataclass
class Field:
    name: str
    value: bytes
    filename: str | None = None
    content_type: str | None = None

    @property
    def is_file(self):
        return self.filename is not None

    def text(self):
        try:
            return self.value.decode("utf-8")
        except UnicodeDecodeError as error:
            raise BadRequest(f"field {self.name} is not UTF-8") from error


def parse_urlencoded(body):
    """Reads name=value pairs joined by "&"; both sides are percent-decoded, "+" stands for a blank."""
    fields = []
    for piece in body.split(b"&"):
        if not piece:
            continue
        name, _, value = piece.partition(b"=")
        name = _name_text(unquote_to_bytes(name.replace(b"+", b" ")))
        fields.append(Field(name, unquote_to_bytes(value.replace(b"+", b" "))))
    return fields


def _name_text(name):
    # Names are written unencoded; a statistic's name inside one may arrive in the sender's 8-bit code page.
    try:
        return name.decode("utf-8")
    except UnicodeDecodeError:
        return name.decode("cp1252", "replace")


_BOUNDARY = re.compile(r'boundary="?([^";]+)"?', re.IGNORECASE)
_DISPOSITION_PARAM = re.compile(r';\s*(name|filename)="([^"]*)"', re.IGNORECASE)


def multipart_boundary(content_type):
    match = _BOUNDARY.search(content_type)
    if not match:
        raise BadRequest("multipart body without a boundary")
    return match.group(1).encode("latin-1")


def parse_multipart(body, boundary):
    """Reads a multipart/form-data body: parts between "--boundary" lines, closed by "--boundary--".

    Names and file names are taken as the client writes them, up to the next double quote.
    """
    delimiter = b"--" + boundary
    if not body.startswith(delimiter):
        raise BadRequest("multipart body does not start with its boundary")
    fields = []
    position = len(delimiter)
    while True:
        if body.startswith(b"--", position):
            return fields
        if not body.startswith(b"\r\n", position):
            raise BadRequest("boundary line not ended by CR LF")
        header_end = body.find(b"\r\n\r\n", position + 2)
        if header_end < 0:
            raise BadRequest("part headers not ended")
        headers = body[position + 2 : header_end].decode("utf-8", "replace")
        value_start = header_end + 4
        # Every value, an empty one too, is followed by CR LF and the next boundary line.
        value_end = body.find(b"\r\n" + delimiter, value_start)
        if value_end < 0:
            raise BadRequest("part not closed by a boundary")
        fields.append(_read_part(headers, body[value_start:value_end]))
        position = value_end + 2 + len(delimiter)


def _read_part(headers, value):
    name = filename = content_type = None
    for line in headers.split("\r\n"):
        key, _, rest = line.partition(":")
        key = key.strip().lower()
        if key == "content-disposition":
            for param, text in _DISPOSITION_PARAM.findall(rest):
                if param.lower() == "name":
                    name = text
                else:
                    filename = text
        elif key == "content-type":
            content_type = rest.strip()
    if name is None:
        raise BadRequest("part without a name")
    return Field(name, value, filename, content_type)


class Form:
    """The ordered fields of one request, with the look-ups that the calls need."""

    def __init__(self, fields):
        self.fields = list(fields)

    def get(self, name):
        for field in self.fields:
            if field.name == name:
                return field
        return None

    def has(self, name):
        return self.get(name) is not None

    def text(self, name, default=None):
        """The field's text; a missing field gives the default, or refuses the request without one."""
        field = self.get(name)
        if field is None:
            if default is None:
                raise BadRequest(f"field {name} missing")
            return default
        return field.text()

    def texts(self, name):
        return [field.text() for field in self.fields if field.name == name]

    def integer(self, name, default=None):
        text = self.text(name, None if default is None else str(default)).strip()
        try:
            return int(text)
        except ValueError as error:
            raise BadRequest(f"field {name} is not a number") from error

    def flag(self, name):
        """A 0/1 field; the client always writes flags, and a text part may be left out when empty."""
        field = self.get(name)
        return field is not None and field.value.strip() not in (b"", b"0")

    def files(self, name):
        return [field for field in self.fields if field.name == name and field.is_file]

    def bracketed(self, prefix, subs=None):
        """Fields named prefix[key] (or prefix[key][sub] for one of subs) as (key, sub, field), in body order.

        The key is everything between the first "[" and the last matching "]", so a key may hold brackets.
        """
        tail = r"\]$" if subs is None else r"\]\[(" + "|".join(map(re.escape, subs)) + r")\]$"
        pattern = re.compile(re.escape(prefix) + r"\[(.*)" + tail, re.DOTALL)
        found = []
        for field in self.fields:
            match = pattern.match(field.name)
            if match:
                found.append((match.group(1), match.group(2) if subs else None, field))
        return found
