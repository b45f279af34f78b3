"""The control port for tests, plain HTTP on the loopback address, answering JSON:

  POST /control/fault   {path, kind: slow|cut|404|bytes|silent|redirect|loop|chunk_cut|endless|none, seconds?,
                         body?, body_base64?, once?, status?}
  GET  /control/log     the request log; ?since=N skips the first N entries
  POST /control/reset   fresh seed data, no faults, an empty log
  GET  /control/state   the whole state document
  POST /control/state   {key: value, ...} replaces those top-level parts of the state document
"""

import json
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs

from .journal import parse_fault


class ControlHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 30

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        path, _, query = self.path.partition("?")
        service = self.server.service
        if path == "/control/log":
            since = int(parse_qs(query).get("since", ["0"])[0] or 0)
            self._json(200, service.log.entries(since))
        elif path == "/control/state":
            self._json(200, service.store.snapshot())
        else:
            self._json(404, {"error": "no such control path"})

    def do_POST(self):
        service = self.server.service
        try:
            length = int(self.headers.get("Content-Length") or 0)
            document = json.loads(self.rfile.read(length) or b"{}")
            if not isinstance(document, dict):
                raise ValueError("a JSON object is expected")
            if self.path == "/control/fault":
                path, fault = parse_fault(document)
                service.faults.set(path, fault)
            elif self.path == "/control/reset":
                self.server.reset()
            elif self.path == "/control/state":
                with service.store.write() as db:
                    db.update(document)
            else:
                self._json(404, {"error": "no such control path"})
                return
        except (ValueError, TypeError) as error:
            self._json(400, {"error": str(error)})
            return
        self._json(200, {"ok": True})

    def _json(self, status, value):
        body = json.dumps(value, ensure_ascii=False).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class ControlServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, service, reset):
        self.service = service
        self.reset = reset
        super().__init__(address, ControlHandler)
