#!/usr/bin/env python3
"""The Kestra stand-in service: the web API, the site and the file hosts, on the loopback address.

    server.py --state DIR [--http-port 80] [--https-port 443 --cert PEM --key PEM [--crl FILE]]
              [--log FILE] [--control-port N] [--programs DIR] [--fresh]

A port of 0 takes any free port; the ports in use are printed on one line once the service is ready.
The state folder keeps the state across restarts; it is seeded when it holds none, or with --fresh.
"""

import argparse
import ipaddress
import signal
import sys
import threading
from dataclasses import dataclass
from pathlib import Path

if __package__ in (None, ""):
    sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

from standin.control import ControlServer  # noqa: E402
from standin.httpd import Server, Service, serve_in_thread, tls_context  # noqa: E402
from standin.journal import Faults, RequestLog  # noqa: E402
from standin.seeding import load_seed  # noqa: E402
from standin.state import Store  # noqa: E402


@dataclass
class Settings:
    presence_lifetime: float = 900.0
    programs: Path | None = None
    crl: Path | None = None
    site_url: str = "https://www.kestra.example"


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="The Kestra stand-in service.")
    parser.add_argument("--http-port", type=int, default=80)
    parser.add_argument("--https-port", type=int, default=443)
    parser.add_argument("--cert", type=Path, help="server certificate chain (PEM); HTTPS is off without it")
    parser.add_argument("--key", type=Path, help="server private key (PEM)")
    parser.add_argument("--crl", type=Path, help="revocation list served under /crl/ (default: ca.crl beside --cert)")
    parser.add_argument("--state", type=Path, required=True, help="writable folder for the state and uploads")
    parser.add_argument("--fresh", action="store_true", help="seed the state anew even when the folder holds one")
    parser.add_argument("--log", type=Path, help="request log, one JSON line per request")
    parser.add_argument("--control-port", type=int, help="loopback HTTP port of the test control interface")
    parser.add_argument("--programs", type=Path, help="folder with the programs that the service hands out")
    parser.add_argument("--presence-lifetime", type=float, default=900.0, help="seconds a published status lives")
    parser.add_argument("--site-url", default="https://www.kestra.example",
                        help="site root put before the links that leave the client, such as news pages")
    parser.add_argument("--bind", default="127.0.0.1", help="loopback address to listen on")
    arguments = parser.parse_args(argv)
    if not ipaddress.ip_address(arguments.bind).is_loopback:
        parser.error("the service listens on a loopback address only")
    if (arguments.cert is None) != (arguments.key is None):
        parser.error("--cert and --key go together")
    return arguments


def main(argv=None):
    arguments = parse_arguments(argv)
    crl = arguments.crl
    if crl is None and arguments.cert is not None and (arguments.cert.parent / "ca.crl").is_file():
        crl = arguments.cert.parent / "ca.crl"
    settings = Settings(arguments.presence_lifetime, arguments.programs, crl, arguments.site_url.rstrip("/"))

    store = Store(arguments.state)
    if arguments.fresh or not store.exists():
        load_seed(store)
    else:
        store.load()
    stopping = threading.Event()
    log, faults = RequestLog(arguments.log), Faults()
    service = Service(store, settings, log, faults, stopping)

    servers, ports = [], []
    servers.append(Server((arguments.bind, arguments.http_port), service))
    ports.append(f"http={servers[-1].server_address[1]}")
    if arguments.cert is not None:
        tls = tls_context(arguments.cert, arguments.key)
        servers.append(Server((arguments.bind, arguments.https_port), service, tls))
        ports.append(f"https={servers[-1].server_address[1]}")
    if arguments.control_port is not None:

        def reset():
            load_seed(store)
            faults.clear()
            log.clear()

        servers.append(ControlServer((arguments.bind, arguments.control_port), service, reset))
        ports.append(f"control={servers[-1].server_address[1]}")

    for server in servers:
        serve_in_thread(server)
    signal.signal(signal.SIGTERM, lambda *_: stopping.set())
    signal.signal(signal.SIGINT, lambda *_: stopping.set())
    print("standin ready " + " ".join(ports), flush=True)
    stopping.wait()
    for server in servers:
        server.shutdown()
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
