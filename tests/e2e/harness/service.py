"""The stand-in web service, started inside the sandbox on the real ports 80 and 443, with its certificate authority
trusted by the Wine prefix."""

import fcntl
import json
import os
import subprocess
import urllib.request
from pathlib import Path

from . import BUILD, ROOT, wait_for

CONTROL_PORT = 8089
ACCOUNTS = {"alice": ("alice@example.com", "kestra-demo1"), "bob": ("bob@example.com", "kestra-demo1")}
PUBLISHER = "Kestra Stand-in Publisher"


def certificates():
    """The certificates, made once per cache: the CA stays the same, so a prefix that trusts it keeps trusting it."""
    folder = Path(os.environ.get("KESTRA_CACHE", Path.home() / ".cache" / "kestra")) / "standin-certs"
    folder.parent.mkdir(parents=True, exist_ok=True)
    # Tests start side by side: with an empty cache one makes the certificates while the others wait, since two
    # makers in one folder sign a leaf with a key the other is still writing. The revocation list is made last.
    with open(folder.parent / "standin-certs.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not (folder / "ca.crl").exists():
            subprocess.run(["bash", str(ROOT / "standin" / "make_certs.sh"), str(folder), PUBLISHER], check=True,
                           capture_output=True)
    return folder


class Service:
    def __init__(self, world):
        self.world = world
        self.folder = Path(os.environ.get("KESTRA_SANDBOX", "/tmp")) / "standin"
        self.process = None

    def start(self, fresh=True):
        """Seeds the state anew, or with `fresh` false goes on with the state an earlier start of this sandbox left."""
        certs = certificates()
        code = self.world.run(BUILD / "tests" / "programs" / "trustca" / "trustca.exe", certs / "ca.cer").returncode
        assert code == 0, "the stand-in's certificate authority could not be trusted"
        self.folder.mkdir(parents=True, exist_ok=True)
        out = self.folder / "server.out"
        # The file keeps what earlier services of this sandbox wrote: only this start's line counts.
        start = out.stat().st_size if out.exists() else 0
        log = open(out, "ab")
        self.process = subprocess.Popen(
            ["/usr/bin/python3", str(ROOT / "standin" / "server.py"), "--http-port", "80", "--https-port", "443",
             "--cert", str(certs / "server.pem"), "--key", str(certs / "server.key"), "--state",
             str(self.folder / "state"), *(["--fresh"] if fresh else []), "--log", str(self.folder / "requests.log"),
             "--control-port", str(CONTROL_PORT)],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        wait_for(lambda: b"standin ready" in out.read_bytes()[start:], 20, "the stand-in to serve")
        return self

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)

    def kill(self):
        """Ends the service at once, as a crash of its machine would, in the middle of whatever it was serving."""
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)

    def _control(self, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{CONTROL_PORT}{path}", data=data,
                                         method="GET" if data is None else "POST")
        with urllib.request.urlopen(request, timeout=10) as reply:
            return json.loads(reply.read() or b"null")

    def requests(self, path=None):
        """The requests that arrived so far, oldest first; only those to `path` when given."""
        log = self._control("/control/log")
        entries = log if isinstance(log, list) else log.get("entries", [])
        return [e for e in entries if path is None or e.get("path", "").endswith(path)]

    def wait_for_request(self, path, timeout=20.0, count=1):
        return wait_for(lambda: len(self.requests(path)) >= count and self.requests(path), timeout,
                        f"{count} request(s) to {path}")

    def fault(self, path, kind, **details):
        return self._control("/control/fault", {"path": path, "kind": kind, **details})

    def state(self):
        return self._control("/control/state")
