"""Bencoded values for the torrents that items carry: reading, writing and the info hash."""

import hashlib


class BencodeError(ValueError):
    pass


def encode(value):
    if isinstance(value, bool):
        value = int(value)
    if isinstance(value, int):
        return b"i%de" % value
    if isinstance(value, str):
        value = value.encode("utf-8")
    if isinstance(value, (bytes, bytearray)):
        return b"%d:" % len(value) + bytes(value)
    if isinstance(value, list):
        return b"l" + b"".join(encode(item) for item in value) + b"e"
    if isinstance(value, dict):
        keys = sorted((key.encode("utf-8") if isinstance(key, str) else key, item) for key, item in value.items())
        return b"d" + b"".join(encode(key) + encode(item) for key, item in keys) + b"e"
    raise BencodeError(f"cannot encode {type(value).__name__}")


def decode(data):
    value, end = _decode(bytes(data), 0, 0)
    if end != len(data):
        raise BencodeError("bytes after the value")
    return value


_MAX_DEPTH = 64


def _decode(data, position, depth):
    if depth > _MAX_DEPTH or position >= len(data):
        raise BencodeError("truncated or too deep")
    lead = data[position : position + 1]
    if lead == b"i":
        end = data.find(b"e", position)
        if end < 0:
            raise BencodeError("integer not closed")
        try:
            return int(data[position + 1 : end]), end + 1
        except ValueError as error:
            raise BencodeError("bad integer") from error
    if lead in (b"l", b"d"):
        items, position = [], position + 1
        while data[position : position + 1] != b"e":
            item, position = _decode(data, position, depth + 1)
            items.append(item)
        if lead == b"l":
            return items, position + 1
        if len(items) % 2:
            raise BencodeError("dictionary with a key and no value")
        return dict(zip(items[::2], items[1::2])), position + 1
    if lead.isdigit():
        colon = data.find(b":", position)
        if colon < 0:
            raise BencodeError("string length not closed")
        try:
            length = int(data[position:colon])
        except ValueError as error:
            raise BencodeError("bad string length") from error
        end = colon + 1 + length
        if end > len(data):
            raise BencodeError("string past the end")
        return data[colon + 1 : end], end
    raise BencodeError("unknown value type")


def info_hash(torrent):
    """The 40-digit lowercase hex SHA-1 of the bencoded "info" dictionary of a .torrent."""
    info = decode(torrent).get(b"info") if torrent else None
    if not isinstance(info, dict):
        raise BencodeError("no info dictionary")
    return hashlib.sha1(encode(info)).hexdigest()


def make_torrent(name, files, announce, piece_length=16384):
    """A .torrent for in-memory files: a list of (path parts, content)."""
    whole = b"".join(content for _, content in files)
    pieces = b"".join(
        hashlib.sha1(whole[start : start + piece_length]).digest() for start in range(0, len(whole), piece_length)
    )
    info = {
        "name": name,
        "piece length": piece_length,
        "pieces": pieces,
        "files": [{"length": len(content), "path": list(parts)} for parts, content in files],
    }
    return encode({"announce": announce, "info": info})
