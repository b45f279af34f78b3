"""The HTTP side of the service: reads a request, applies a planted fault, runs the call of its path
inside a state transaction, writes the reply with its Content-Length, and logs the request."""

import socket
import ssl
import sys
import threading
import traceback
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from . import calls
from .calls.common import Context
from .forms import MAX_BODY, BadRequest, Form, multipart_boundary, parse_multipart, parse_urlencoded
from .replies import ERROR, Refused, Reply, page, word

STREAMED_FAULTS = ("silent", "redirect", "loop", "chunk_cut", "endless")


class Service:
    """Everything a request handler needs; one per process, shared by the HTTP and HTTPS servers."""

    def __init__(self, store, settings, log, faults, stopping):
        self.store = store
        self.settings = settings
        self.log = log
        self.faults = faults
        self.stopping = stopping

    def answer(self, method, path, query, headers, fields):
        route = calls.find(path)
        if route is None:
            return page("Not found", "<p>There is no such page.</p>", status=404)
        form = Form(fields)
        try:
            with (self.store.write() if route.writes else self.store.read()) as db:
                context = Context(form, db, self.store, self.settings, method, path, query, headers)
                return route.handler(context)
        except Refused as refusal:
            return word(refusal.word)
        except BadRequest:
            return word(ERROR, status=400)
        except Exception:
            traceback.print_exc(file=sys.stderr)
            return word(ERROR, status=500)


def read_fields(query, content_type, body):
    fields = parse_urlencoded(query.encode("latin-1")) if query else []
    if not body:
        return fields
    if content_type.lower().startswith("multipart/form-data"):
        return fields + parse_multipart(body, multipart_boundary(content_type))
    return fields + parse_urlencoded(body)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "KestraStandin/1.0"
    timeout = 60

    def do_GET(self):
        self._serve()

    def do_POST(self):
        self._serve()

    def log_message(self, format, *args):
        # The request log records the traffic; the console stays quiet.
        pass

    def _serve(self):
        service = self.server.service
        path, _, query = self.path.partition("?")
        length = self.headers.get("Content-Length")
        fields = []
        fault = service.faults.take(path)
        try:
            if self.headers.get("Transfer-Encoding"):
                raise BadRequest("chunked bodies are not read")
            size = int(length) if length else 0
            if not 0 <= size <= MAX_BODY:
                raise BadRequest("body too large")
            body = self.rfile.read(size) if size else b""
            fields = read_fields(query, self.headers.get("Content-Type", ""), body)
        except (BadRequest, ValueError, UnicodeEncodeError):
            self.close_connection = True
            reply = word(ERROR, status=400)
        else:
            if fault is not None and fault.kind in STREAMED_FAULTS:
                self._stream_fault(service, fault, path, query, fields)
                return
            reply = self._faulted_or_answered(service, fault, path, query, fields)
        service.log.add(self.command, path, fields, reply.status, fault.kind if fault else None)
        self._send(reply, cut=fault is not None and fault.kind == "cut")

    def _stream_fault(self, service, fault, path, query, fields):
        """The faults that break the reply itself; each but the endless body is logged when the request arrived."""
        self.close_connection = True
        if fault.kind == "silent":
            service.log.add(self.command, path, fields, None, fault.kind)
            service.stopping.wait(fault.seconds)
            return
        if fault.kind in ("redirect", "loop"):
            location = self.path if fault.kind == "loop" else fault.body.decode("utf-8")
            service.log.add(self.command, path, fields, fault.status, fault.kind)
            self.send_response(fault.status)
            self.send_header("Location", location)
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            self.end_headers()
            return
        if fault.kind == "chunk_cut":
            reply = service.answer(self.command, path, query, self.headers, fields)
            service.log.add(self.command, path, fields, reply.status, fault.kind)
            self.send_response(reply.status)
            self.send_header("Content-Type", reply.content_type)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            self.wfile.write(b"%x\r\n" % (2 * len(reply.body)) + reply.body)
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        # An endless body is logged when the peer gave up on it.
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Connection", "close")
        self.end_headers()
        filler = b"x" * 65536
        try:
            while not service.stopping.is_set():
                self.wfile.write(filler)
        except OSError:
            pass
        service.log.add(self.command, path, fields, 200, fault.kind)

    def _faulted_or_answered(self, service, fault, path, query, fields):
        if fault is not None and fault.kind == "404":
            return page("Not found", "<p>There is no such page.</p>", status=404)
        if fault is not None and fault.kind == "bytes":
            return Reply(fault.body)
        if fault is not None and fault.kind == "slow":
            service.stopping.wait(fault.seconds)
        return service.answer(self.command, path, query, self.headers, fields)

    def _send(self, reply, cut=False):
        self.send_response(reply.status)
        self.send_header("Content-Type", reply.content_type)
        self.send_header("Content-Length", str(len(reply.body)))
        for name, value in reply.headers.items():
            self.send_header(name, value)
        if self.close_connection:
            self.send_header("Connection", "close")
        self.end_headers()
        if not cut:
            self.wfile.write(reply.body)
            return
        # A cut-off reply: half of the announced body, then the connection is dropped.
        self.wfile.write(reply.body[: len(reply.body) // 2])
        self.wfile.flush()
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, service, tls=None):
        self.service = service
        self.tls = tls
        super().__init__(address, Handler)

    def finish_request(self, request, client_address):
        if self.tls is None:
            return super().finish_request(request, client_address)
        # The handshake runs on the request's own thread, so a slow client never holds up accept().
        request.settimeout(Handler.timeout)
        try:
            secure = self.tls.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return None
        try:
            return super().finish_request(secure, client_address)
        finally:
            secure.close()


def tls_context(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


def serve_in_thread(server):
    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
    thread.start()
    return thread
