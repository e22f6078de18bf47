#!/usr/bin/env python3
"""The project's local game service: the XML-RPC session service over HTTP
and the UDP match server, bound to loopback.

  orvexsvc.py --data SAMPLE --state DIR [--http HOST:PORT] [--match HOST:PORT|off]
              [--files DIR] [--reset] [--control] [--seed N] [--netns-ok]
              [--idle-timeout S] [--header-timeout S] [--body-timeout S]
              [--per-address N] [--max-connections N]
              [--login-timeout S] [--sessions-per-address N] [--max-sessions N]
              [--end-with-stdin]

Prints one JSON line {"http": port, "match": port, "pid": n} once both
sockets are bound; SIGTERM or SIGINT stops it (exit 0), and with
--end-with-stdin so does the end of its standard input (the pipe of the
process that started it: the service ends with that process, however it
ends). See docs/online-protocol.md.
"""

import argparse
import ipaddress
import json
import os
import random
import signal
import socket
import sqlite3
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from svc import blobs  # noqa: E402
from svc import http as svc_http  # noqa: E402
from svc import methods as svc_methods  # noqa: E402
from svc.knobs import Knobs  # noqa: E402
from svc.rendezvous import Rendezvous  # noqa: E402
from svc.session import SESSION_CALLS, SessionLimits, Sessions  # noqa: E402
from svc.store import DB_FILE, Store  # noqa: E402

LOG_LIMIT = 100000


class Service:
    def __init__(self, store, knobs, rng, seed, control_enabled, files_dir, session_limits=None):
        self.seed = seed
        self.store = store
        self.knobs = knobs
        self.rng = rng
        self.control_enabled = control_enabled
        self.files_dir = files_dir
        self.sessions = Sessions(store.lock, self.session_ended, session_limits)
        self.methods = svc_methods.Methods(self)
        self.log_lock = threading.Lock()
        self.log = []
        self.rendezvous = None
        # Ends a stalled file's hold before its time ("release"); setting
        # the stall knob arms it again.
        self.stall_release = threading.Event()

    def record(self, entry):
        with self.log_lock:
            if len(self.log) < LOG_LIMIT:
                self.log.append(entry)

    def session_ended(self, session):
        # A user whose last session ended leaves the match queue: whoever
        # asks next must not be paired with somebody who has gone.
        if session.logged_in and session.login and not self.sessions.has_login(session.login):
            self.methods.leave_queue(session.login)

    def dispatch(self, session, method, param):
        with self.store.call():
            self.sessions.sweep(self.knobs.peek("session_expiry"))
            call = SESSION_CALLS.get(method)
            if call is not None:
                return call(self, session, param)
            answer = self.methods.call(session, method, param)
            return self.reply_knobs(method, answer)

    def reply_knobs(self, method, answer):
        k = self.knobs
        patch = k.take("reply_patch", method)
        if patch is not None:
            dt = bytearray(answer["dt"])
            for p in patch if isinstance(patch, list) else [patch]:
                raw = bytes.fromhex(p["hex"])
                off = int(p["offset"])
                if off < 0 or off + len(raw) > len(dt):
                    raise svc_methods.CallFault(-1100, "reply_patch outside the answer")
                dt[off:off + len(raw)] = raw
            answer["dt"] = bytes(dt)
        size = k.take("size", method)
        if isinstance(size, dict):
            for member in ("dt", "ls"):
                if member in size:
                    n = int(size[member])
                    answer[member] = (answer[member] + bytes(max(0, n - len(answer[member]))))[:n]
            if "sz" in size:
                answer["sz"] = int(size["sz"])
        sz = k.take("sz", method)
        if sz is not None:
            answer["sz"] = int(sz)
            answer["ls"] = b""
        return answer

    def control(self, req):
        op = req.get("op")
        if op == "set":
            knob = req["knob"]
            if knob == "rv_expire":
                if self.rendezvous:
                    self.rendezvous.expire_all()
                return {"ok": True}
            if knob == "stall":
                self.stall_release.clear()
            self.knobs.set(knob, req.get("method"), req.get("value", True), req.get("count"))
            return {"ok": True}
        if op == "release":
            self.stall_release.set()
            return {"ok": True}
        if op == "clear":
            self.knobs.clear()
            return {"ok": True}
        if op == "patch":
            raw = bytes.fromhex(req["hex"])
            with self.store.call():
                svc_methods.patch_record(self.store, req["user"], req["record"], req["offset"], raw)
            return {"ok": True}
        if op == "reset":
            with self.store.call():
                self.rng.seed(self.seed)
                self.sessions.clear()
                self.store.reseed()
            self.knobs.clear()
            if self.rendezvous:
                self.rendezvous.reset()
            with self.log_lock:
                self.log = []
            return {"ok": True}
        if op == "log":
            with self.log_lock:
                entries = list(self.log)
            return {"requests": [e for e in entries if "rendezvous" not in e],
                    "datagrams": [e for e in entries if e.get("rendezvous") == "datagram"],
                    "rendezvous": [e for e in entries if "rendezvous" in e and e["rendezvous"] != "datagram"],
                    "dropped": self.rendezvous.dropped if self.rendezvous else 0}
        if op == "state":
            with self.store.call():
                out = {"reports": self.store.reports(), "queue": self.store.queue(), "matches": self.store.matches(),
                       "knobs": self.knobs.snapshot()}
                user = req.get("user")
                if user:
                    u = self.store.user(user)
                    if u is None:
                        raise ValueError("no user %r" % user)
                    data = u["data"] or {"cards": [], "deck": []}
                    rows = self.methods.card_list(data)
                    size = blobs.USER_CARD_BYTES
                    out["cards"] = [rows[k * size:(k + 1) * size].hex() for k in range(len(data["cards"]))]
                    out["deck"] = data["deck"]
                    out["user_id"] = u["user_id"]
                    out["fame"] = blobs.i32(self.methods.user_record(user), blobs.USER_FAME)
            return out
        raise ValueError("unknown op %r" % op)


def parse_address(text, what):
    host, sep, port = text.rpartition(":")
    if not sep or not host:
        raise SystemExit("orvexsvc: --%s wants HOST:PORT, not %r" % (what, text))
    try:
        return host, int(port)
    except ValueError:
        raise SystemExit("orvexsvc: --%s: bad port in %r" % (what, text))


def log(message):
    sys.stderr.write("orvexsvc: %s\n" % message)
    sys.stderr.flush()


def fail(message):
    sys.stderr.write("orvexsvc: %s\n" % message)
    sys.stderr.flush()
    os._exit(2)


def check_loopback(host, netns_ok):
    try:
        addr = ipaddress.ip_address(host)
    except ValueError:
        fail("%s is not an IPv4 address" % host)
    if addr.version != 4:
        fail("%s is not an IPv4 address" % host)
    if not netns_ok and addr not in ipaddress.ip_network("127.0.0.0/8"):
        fail("%s is outside 127.0.0.0/8 (only --netns-ok allows it)" % host)


def stop_at_end_of_input(stop):
    """Sets `stop` once standard input ends (what is read is dropped)."""
    try:
        while os.read(sys.stdin.fileno(), 4096):
            pass
    except OSError:
        pass
    stop.set()


def main(argv=None):
    ap = argparse.ArgumentParser(description="local game service and match server")
    ap.add_argument("--data", required=True, help="sample tree (reads SAMPLE/service/*.bin)")
    ap.add_argument("--state", required=True, help="state folder (state.db)")
    ap.add_argument("--http", default="127.0.0.1:48580")
    ap.add_argument("--match", default="127.0.0.1:3594")
    ap.add_argument("--files", default=None, help="folder served under /files/")
    ap.add_argument("--reset", action="store_true", help="start from the seed again")
    ap.add_argument("--control", action="store_true", help="accept POST /control from 127.0.0.1")
    ap.add_argument("--seed", type=int, default=1)
    limits = svc_http.Limits()
    ap.add_argument("--idle-timeout", type=float, default=limits.idle, metavar="S",
                    help="a kept-alive connection's wait for its next request")
    ap.add_argument("--header-timeout", type=float, default=limits.headers, metavar="S",
                    help="a request's line and headers, from their first byte")
    ap.add_argument("--body-timeout", type=float, default=limits.body, metavar="S", help="a request's body")
    ap.add_argument("--per-address", type=int, default=limits.per_address, metavar="N",
                    help="connections one client address may hold")
    ap.add_argument("--max-connections", type=int, default=limits.connections, metavar="N",
                    help="connections in all (at most the descriptor limit less a reserve)")
    sessions = SessionLimits()
    ap.add_argument("--login-timeout", type=float, default=sessions.login, metavar="S",
                    help="a session's time from its registration to its login")
    ap.add_argument("--sessions-per-address", type=int, default=sessions.per_address, metavar="N",
                    help="sessions one client address may hold")
    ap.add_argument("--max-sessions", type=int, default=sessions.sessions, metavar="N", help="sessions in all")
    ap.add_argument("--end-with-stdin", action="store_true",
                    help="stop when standard input ends (the starting process's pipe closed)")
    ap.add_argument("--netns-ok", action="store_true",
                    help="allow bind addresses outside 127.0.0.0/8 (only inside a network namespace)")
    args = ap.parse_args(argv)

    http_host, http_port = parse_address(args.http, "http")
    check_loopback(http_host, args.netns_ok)
    match_addr = None
    if args.match != "off":
        match_addr = parse_address(args.match, "match")
        check_loopback(match_addr[0], args.netns_ok)

    try:
        sample = blobs.load_sample(args.data)
    except OSError as e:
        fail("cannot read the sample service data: %s" % e)

    rng = random.Random(args.seed)
    knobs = Knobs()
    try:
        store = Store(args.state, sample, rng, reset=args.reset, log=log)
    except sqlite3.DatabaseError as e:
        path = os.path.join(args.state, DB_FILE)
        if isinstance(e, sqlite3.OperationalError):
            fail("cannot open the store %s: %s" % (path, e))
        fail("the store %s is damaged (%s) and was left as it is: move it aside to keep it, or start with "
             "--reset to begin again from the seed (that deletes it)" % (path, e))
    except OSError as e:
        fail("cannot open the store in %s: %s" % (args.state, e))
    sessions.login, sessions.per_address, sessions.sessions = (args.login_timeout, args.sessions_per_address,
                                                               args.max_sessions)
    service = Service(store, knobs, rng, args.seed, args.control, args.files, sessions)

    try:
        limits.idle, limits.headers, limits.body = args.idle_timeout, args.header_timeout, args.body_timeout
        limits.per_address, limits.connections = args.per_address, args.max_connections
        server = svc_http.Server((http_host, http_port), service, limits)
    except OSError as e:
        fail("%s:%d is in use (%s)" % (http_host, http_port, e.strerror))
    match_sock = None
    if match_addr:
        match_sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            match_sock.bind(match_addr)
        except OSError as e:
            fail("%s:%d is in use (%s)" % (match_addr[0], match_addr[1], e.strerror))
        service.rendezvous = Rendezvous(match_sock, knobs, service.record)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: stop.set())
    signal.signal(signal.SIGINT, lambda *a: stop.set())
    # A starter that takes its own quit signals on a thread of its own
    # blocks them, and a spawned child inherits the mask: the stop signals
    # would stay pending for ever.
    signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGTERM, signal.SIGINT})
    if args.end_with_stdin:
        threading.Thread(target=stop_at_end_of_input, args=(stop,), daemon=True).start()

    server.serve()
    if service.rendezvous:
        service.rendezvous.start()
    ready = {"http": server.server_address[1], "match": match_sock.getsockname()[1] if match_sock else None,
             "pid": os.getpid()}
    sys.stdout.write(json.dumps(ready) + "\n")
    sys.stdout.flush()

    while not stop.wait(0.2):
        pass
    server.shutdown()
    server.server_close()
    if service.rendezvous:
        service.rendezvous.stop()
    store.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
