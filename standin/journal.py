"""What tests see of the traffic: the request log, and the faults they plant on one path."""

import base64
import json
import threading
import time
from dataclasses import dataclass

# Values of these fields are secrets and never reach the log.
SECRET_FIELDS = frozenset({"pass", "new_pass", "archive_pass", "token"})
MAX_LOGGED_TEXT = 2000
MAX_ENTRIES = 20000

# silent: the request is read and nothing comes back for `seconds` (600 when not given), then the connection closes;
# redirect: a 302 (or `status`) to the address in `body`; loop: a redirect to the request's own address;
# chunk_cut: the real answer in a chunk announced twice its length, then the connection closes;
# endless: a 200 without a length whose body never ends.
FAULT_KINDS = ("slow", "cut", "404", "bytes", "silent", "redirect", "loop", "chunk_cut", "endless")
REDIRECT_STATUSES = (301, 302, 303, 307, 308)


def logged_value(field):
    if field.name in SECRET_FIELDS:
        return "***"
    if field.is_file:
        return {"file": field.filename, "bytes": len(field.value)}
    try:
        text = field.value.decode("utf-8")
    except UnicodeDecodeError:
        return {"bytes": len(field.value)}
    if len(text) > MAX_LOGGED_TEXT or any(ord(c) < 32 and c not in "\t\r\n" for c in text):
        return {"bytes": len(field.value)}
    return text


class RequestLog:
    """Every request as one JSON line: time, method, path, form fields in order, status."""

    def __init__(self, path=None):
        self._lock = threading.Lock()
        self._entries = []
        self._file = open(path, "a", encoding="utf-8") if path else None

    def add(self, method, path, fields, status, fault=None):
        entry = {
            "time": round(time.time(), 3),
            "method": method,
            "path": path,
            "fields": [[field.name, logged_value(field)] for field in fields],
            "status": status,
        }
        if fault:
            entry["fault"] = fault
        line = json.dumps(entry, ensure_ascii=False)
        with self._lock:
            self._entries.append(entry)
            del self._entries[:-MAX_ENTRIES]
            if self._file:
                self._file.write(line + "\n")
                self._file.flush()

    def entries(self, since=0):
        with self._lock:
            return self._entries[since:]

    def clear(self):
        with self._lock:
            self._entries.clear()


@dataclass
class Fault:
    kind: str
    seconds: float = 0.0
    body: bytes = b""
    once: bool = False
    status: int = 302


def parse_fault(document):
    """A fault from its JSON form: {path, kind, seconds?, body?, body_base64?, once?, status?}."""
    path, kind = document.get("path"), document.get("kind")
    if not isinstance(path, str) or not path.startswith("/"):
        raise ValueError("path must be a path starting with /")
    if kind == "none":
        return path, None
    if kind not in FAULT_KINDS:
        raise ValueError(f"kind must be one of {', '.join(FAULT_KINDS)} or none")
    seconds = float(document.get("seconds", 0))
    if not 0 <= seconds <= 600:
        raise ValueError("seconds must lie between 0 and 600")
    if "body_base64" in document:
        body = base64.b64decode(document["body_base64"], validate=True)
    else:
        body = str(document.get("body", "")).encode("utf-8")
    status = int(document.get("status", 302))
    if status not in REDIRECT_STATUSES:
        raise ValueError(f"status must be one of {', '.join(map(str, REDIRECT_STATUSES))}")
    if kind == "silent" and "seconds" not in document:
        seconds = 600.0
    return path, Fault(kind, seconds, body, bool(document.get("once", False)), status)


class Faults:
    def __init__(self):
        self._lock = threading.Lock()
        self._faults = {}

    def set(self, path, fault):
        with self._lock:
            if fault is None:
                self._faults.pop(path, None)
            else:
                self._faults[path] = fault

    def take(self, path):
        """The fault planted on the path, if any; a one-time fault is gone after this."""
        with self._lock:
            fault = self._faults.get(path)
            if fault is not None and fault.once:
                del self._faults[path]
            return fault

    def clear(self):
        with self._lock:
            self._faults.clear()
