"""The service's state: one JSON document in the state folder, with blobs and files beside it.

Every call runs inside a transaction under one lock. A call that writes keeps its changes only when it
returns; when it raises, the document goes back to what was last saved, so a refused request changes
nothing. Each saved change is written to a new file that then replaces the old one.
"""

import copy
import hashlib
import json
import os
import threading
from contextlib import contextmanager
from pathlib import Path

STATE_FILE = "state.json"


class Store:
    def __init__(self, folder):
        self.folder = Path(folder)
        self.blobs = self.folder / "blobs"
        self.files = self.folder / "files"
        self._lock = threading.RLock()
        self._data = None
        self._saved = None

    def exists(self):
        return (self.folder / STATE_FILE).is_file()

    def load(self):
        with self._lock:
            text = (self.folder / STATE_FILE).read_text(encoding="utf-8")
            self._data = json.loads(text)
            self._saved = text

    def replace(self, data):
        """Takes a whole new document, as the seed loader builds it."""
        with self._lock:
            self._data = data
            self._save()

    @contextmanager
    def exclusive(self):
        """Holds off every call, for work on the folder itself such as seeding it anew."""
        with self._lock:
            yield

    @contextmanager
    def read(self):
        with self._lock:
            yield self._data

    @contextmanager
    def write(self):
        with self._lock:
            try:
                yield self._data
            except BaseException:
                self._data = json.loads(self._saved)
                raise
            self._save()

    def snapshot(self):
        with self._lock:
            return copy.deepcopy(self._data)

    def _save(self):
        text = json.dumps(self._data, ensure_ascii=False, indent=1, sort_keys=True)
        self.folder.mkdir(parents=True, exist_ok=True)
        temporary = self.folder / (STATE_FILE + ".new")
        temporary.write_text(text, encoding="utf-8")
        os.replace(temporary, self.folder / STATE_FILE)
        self._saved = text

    # Blobs are named by their content; the document keeps the names.
    def put_blob(self, content):
        name = hashlib.sha256(content).hexdigest()
        self.blobs.mkdir(parents=True, exist_ok=True)
        path = self.blobs / name
        if not path.exists():
            temporary = self.blobs / (name + ".new")
            temporary.write_bytes(content)
            os.replace(temporary, path)
        return name

    def get_blob(self, name):
        if not name:
            return b""
        return (self.blobs / name).read_bytes()

    def file_path(self, relative):
        """A path under the files folder for a site-relative path; None when it would leave the folder."""
        root = self.files.resolve()
        target = (root / relative.lstrip("/")).resolve()
        if target != root and root not in target.parents:
            return None
        return target

    def put_file(self, relative, content, append=False):
        path = self.file_path(relative)
        if path is None:
            raise ValueError(f"path leaves the files folder: {relative}")
        path.parent.mkdir(parents=True, exist_ok=True)
        with open(path, "ab" if append else "wb") as out:
            out.write(content)
        return path
