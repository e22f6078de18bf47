"""The HTTP side: the four session exchanges, update files and the control
operations, over http.server's ThreadingHTTPServer (HTTP/1.1, persistent
connections, Content-Length on every answer)."""

import base64
import errno
import http.server
import json
import os
import re
import resource
import socket
import socketserver
import sys
import threading
import time
import traceback
import urllib.parse
import xml.parsers.expat
import xmlrpc.client

from . import methods as M
from .session import NO_SESSION, CallFault, SessionsFull

APP_HEADER = re.compile(r"^orvex/1/([1-9][0-9]{0,8})$")
ALLOWED_TAGS = {"methodCall", "methodName", "params", "param", "value", "int", "i4", "string", "base64",
                "struct", "member", "name", "array", "data", "nil"}
MAX_NESTING = 32
# Bodies of the endpoints that carry no call, and of the control operations.
SMALL_BODY = 16 * 1024
CONTROL_BODY = 1024 * 1024
XML_TYPES = ("text/xml",)


class BadRequest(Exception):
    pass


# The fault of a call whose handler failed unexpectedly (as xmlrpc.server's).
INTERNAL_ERROR = 1


class Limits:
    """Time limits (seconds) and connection caps of the HTTP side."""

    def __init__(self, idle=60.0, headers=10.0, body=10.0, answer=60.0, per_address=32, connections=512):
        self.idle = idle                  # a kept-alive connection waiting for its next request
        self.headers = headers            # the request line and headers, from their first byte
        self.body = body                  # the body, from the end of the headers
        self.answer = answer              # handling the call and writing the answer
        self.per_address = per_address    # connections one client address may hold
        self.connections = connections    # connections in all (lowered to fit the descriptor limit)


def check_call(body):
    """One linear pass of expat over a methodCall: only XML-RPC's elements,
    bounded nesting, no document type (so no entities), strict base64."""
    state = {"depth": 0, "blob": None}
    parser = xml.parsers.expat.ParserCreate()
    parser.SetParamEntityParsing(xml.parsers.expat.XML_PARAM_ENTITY_PARSING_NEVER)

    def refuse(what):
        def handler(*args):
            raise BadRequest(what)
        return handler

    def start(tag, attrs):
        if tag not in ALLOWED_TAGS:
            raise BadRequest("type %s" % tag)
        state["depth"] += 1
        if state["depth"] > MAX_NESTING * 3:
            raise BadRequest("nesting")
        if tag == "base64":
            state["blob"] = []

    def end(tag):
        state["depth"] -= 1
        if tag == "base64" and state["blob"] is not None:
            text = re.sub(r"\s+", "", "".join(state["blob"]))
            state["blob"] = None
            try:
                base64.b64decode(text, validate=True)
            except ValueError:
                raise BadRequest("base64")

    def chars(text):
        if state["blob"] is not None:
            state["blob"].append(text)

    parser.StartDoctypeDeclHandler = refuse("DOCTYPE")
    parser.EntityDeclHandler = refuse("entity")
    parser.CommentHandler = refuse("comment")
    parser.StartCdataSectionHandler = refuse("CDATA")
    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.CharacterDataHandler = chars
    try:
        parser.Parse(body, True)
    except xml.parsers.expat.ExpatError as e:
        raise BadRequest("not XML: %s" % e)


def parse_call(body):
    """(method name, params) of a methodCall; BadRequest when not XML-RPC."""
    check_call(body)
    try:
        params, method = xmlrpc.client.loads(body, use_builtin_types=True)
    except Exception as e:
        raise BadRequest("not XML-RPC: %s" % e)
    if method is None:
        raise BadRequest("no methodName")
    return method, params


def describe(value):
    """A request's members for the log: ints as values, blobs as sizes."""
    if isinstance(value, dict):
        return {k: describe(v) for k, v in value.items()}
    if isinstance(value, (bytes, bytearray)):
        return {"base64": len(value)}
    if isinstance(value, list):
        return [describe(v) for v in value]
    return value


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body leave in two writes: without TCP_NODELAY the body
    # waits for the client's delayed ACK (about 40 ms a call).
    disable_nagle_algorithm = True
    def version_string(self):
        return "orvexsvc"

    def log_message(self, fmt, *args):
        pass

    # ---- time limits ---------------------------------------------------------

    # A refused request's unread body is drained for at most this long and
    # this much after the answer, so that the client reads the answer instead
    # of a reset (a close with unread input sends RST).
    LINGER_SECONDS = 2.0
    LINGER_BYTES = 4 << 20

    def setup(self):
        super().setup()
        self.answered = False
        self.linger = False

    def handle_one_request(self):
        # Waiting for the next request is bounded, and so is the time from its
        # first byte to the end of its headers.
        self.server.limit(self, "idle")
        try:
            first = self.rfile.peek(1)
        except OSError:
            first = b""
        if not first:
            self.close_connection = True
            return
        self.server.limit(self, "headers")
        self.answered = False
        super().handle_one_request()

    def finish(self):
        self.server.limit(self, None)
        try:
            super().finish()
        except OSError:
            pass
        if self.linger:
            self.drain_unread()

    def drain_unread(self):
        """Ends the sending side and reads what the client still sends, bounded
        in time and bytes, before the socket closes."""
        try:
            self.connection.shutdown(socket.SHUT_WR)
            deadline = time.monotonic() + self.LINGER_SECONDS
            left = self.LINGER_BYTES
            while left > 0:
                wait = deadline - time.monotonic()
                if wait <= 0:
                    break
                self.connection.settimeout(wait)
                chunk = self.connection.recv(min(left, 65536))
                if not chunk:
                    break
                left -= len(chunk)
        except OSError:
            pass

    def guarded(self, handler):
        """Runs one request's handler; an unexpected error is logged with its
        traceback and answered with 500 when nothing went out yet."""
        self.server.limit(self, "answer")
        try:
            handler()
        except Exception:
            self.server.note("%s %s from %s raised:\n%s" % (self.command, self.path, self.client_address[0],
                                                           traceback.format_exc().rstrip()))
            self.close_connection = True
            if not self.answered:
                try:
                    self.answer(500)
                except OSError:
                    pass

    @property
    def service(self):
        return self.server.service

    # ---- answers -----------------------------------------------------------

    def answer(self, status, body=b"", ctype=None, headers=()):
        self.answered = True
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        if ctype:
            self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def answer_value(self, value):
        body = xmlrpc.client.dumps((value,), methodresponse=True, allow_none=True, encoding="utf-8")
        self.answer(200, body.encode("utf-8"), "text/xml; charset=utf-8")

    def answer_fault(self, code, text):
        body = xmlrpc.client.dumps(xmlrpc.client.Fault(code, text), methodresponse=True, encoding="utf-8")
        self.answer(200, body.encode("utf-8"), "text/xml; charset=utf-8")

    # ---- request ------------------------------------------------------------

    def body_length(self):
        n = self.headers.get("Content-Length")
        if n is None:
            return 0
        if not n.strip().isdigit():
            raise BadRequest("Content-Length %r" % n)
        return int(n)

    def read_body(self, cap):
        """The body, read within the body time limit; BadRequest when it is
        larger than `cap` (nothing of it read) or ends early."""
        n = self.body_length()
        if n > cap:
            raise BadRequest("%d bytes over the %d-byte cap" % (n, cap))
        if n == 0:
            return b""
        self.server.limit(self, "body")
        data = self.rfile.read(n)
        self.server.limit(self, "answer")
        if len(data) != n:
            raise BadRequest("body ended after %d of %d bytes" % (len(data), n))
        return data

    def refuse_unread(self, status, headers=()):
        """An answer before the body was read: the connection closes after it
        unless there was no body."""
        try:
            pending = self.body_length() > 0
        except BadRequest:
            pending = True
        if pending:
            self.close_connection = True
            self.linger = True
        self.answer(status, headers=headers)

    def target(self):
        """(path, proxied) with an absolute-form request taken apart."""
        if self.path.startswith("http://"):
            return urllib.parse.urlsplit(self.path).path or "/", True
        return self.path, False

    def proxy_ok(self, proxied):
        want = self.service.knobs.peek("proxy_auth")
        if not proxied or want is None:
            return True
        expect = "Basic " + base64.b64encode(str(want).encode("utf-8")).decode("ascii")
        return self.headers.get("Proxy-Authorization", "") == expect

    def http_knobs(self, *targets):
        """Applies the HTTP-level knobs; True when the answer was given."""
        k = self.service.knobs
        delay = k.take("delay", *targets)
        if delay is not None:
            time.sleep(float(delay) / 1000.0)
        if k.take("close", *targets) is not None:
            self.close_connection = True
            return True
        status = k.take("status", *targets)
        if status is not None:
            self.answer(int(status))
            return True
        if k.take("malformed", *targets) is not None:
            self.answer(200, b"<?xml version='1.0'?><methodResponse><params><param><value><struct>",
                        "text/xml; charset=utf-8")
            return True
        return False

    def do_GET(self):
        self.guarded(self.get)

    def do_POST(self):
        self.guarded(self.post)

    def get(self):
        path, proxied = self.target()
        try:
            self.read_body(SMALL_BODY)
        except BadRequest:
            self.refuse_unread(400)
            return
        self.service.record({"endpoint": "GET " + path, "proxied": proxied})
        if not self.proxy_ok(proxied):
            self.answer(407, headers=[("Proxy-Authenticate", 'Basic realm="orvex"')])
            return
        if not path.startswith("/files/"):
            self.answer(404)
            return
        if self.http_knobs("files"):
            return
        name = urllib.parse.unquote(path[len("/files/"):])
        folder = self.service.files_dir
        if not folder or not name or "/" in name or "\\" in name or name in (".", "..") or "\0" in name:
            self.answer(404)
            return
        full = os.path.join(folder, name)
        if not os.path.isfile(full):
            self.answer(404)
            return
        with open(full, "rb") as f:
            data = f.read()
        stall = self.service.knobs.take("stall", "files")
        if isinstance(stall, dict):
            self.answer_stalled(data, int(stall.get("after", 0)), float(stall.get("ms", 0)) / 1000.0)
            return
        self.answer(200, data, "application/octet-stream")

    def answer_stalled(self, data, after, seconds):
        """A file answer whose body holds still after `after` bytes for
        `seconds` (or until the control operation "release"), then ends: a
        download caught half way."""
        after = max(0, min(after, len(data)))
        self.answered = True
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data[:after])
        self.wfile.flush()
        self.service.stall_release.wait(seconds)
        self.wfile.write(data[after:])

    def post(self):
        path, proxied = self.target()
        try:
            self.body_length()
        except BadRequest:
            self.refuse_unread(400)
            return
        if path == "/control":
            self.control()
            return
        if not self.proxy_ok(proxied):
            self.service.record({"endpoint": path, "proxied": proxied, "status": 407})
            self.refuse_unread(407, headers=[("Proxy-Authenticate", 'Basic realm="orvex"')])
            return
        endpoint = path.lstrip("/")
        if endpoint not in ("ps-register", "ps-rpc", "ps-keepalive", "ps-unregister"):
            self.refuse_unread(404)
            return
        app = APP_HEADER.match(self.headers.get("X-PS-App", ""))
        token = self.headers.get("X-PS-Session")
        entry = {"endpoint": endpoint, "method": None, "members": None, "session": token, "proxied": proxied}
        if app is None:
            entry["status"] = 400
            self.service.record(entry)
            self.refuse_unread(400)
            return
        revision = int(app.group(1))
        if endpoint == "ps-rpc":
            # The session, the size and the content type are checked before
            # the body is read; the body is capped at the largest call's size.
            session = self.live_session(token)
            status = None
            if session is None:
                status = 403
            elif self.body_length() > M.MAX_CALL_BODY:
                status, entry["error"] = 400, "%d bytes over the %d-byte cap" % (self.body_length(), M.MAX_CALL_BODY)
            elif self.headers.get_content_type() not in XML_TYPES:
                status, entry["error"] = 415, "Content-Type %s" % self.headers.get("Content-Type")
            if status is not None:
                entry["status"] = status
                self.service.record(entry)
                self.refuse_unread(status)
                return
            cap = M.MAX_CALL_BODY
        else:
            session, cap = None, SMALL_BODY
        try:
            body = self.read_body(cap)
        except BadRequest as e:
            entry["status"], entry["error"] = 400, str(e)
            self.service.record(entry)
            self.refuse_unread(400)
            return
        if endpoint == "ps-rpc":
            self.ep_ps_rpc(body, session, entry)
        else:
            getattr(self, "ep_" + endpoint.replace("-", "_"))(body, token, revision, entry)

    # ---- endpoints -------------------------------------------------------------

    def ep_ps_register(self, body, token, revision, entry):
        self.service.record(entry)
        k = self.service.knobs
        if self.http_knobs("ps-register"):
            return
        location = k.take("redirect", "ps-register")
        if location is not None:
            self.answer(302, headers=[("Location", str(location))])
            return
        script = k.take("register_script", "ps-register")
        update = k.peek("update")
        if script is None and isinstance(update, dict) and update.get("mode") == "register303" and \
                revision < int(update.get("level", 0)):
            script = update.get("script", "")
        if script is not None:
            self.answer(303, str(script).encode("utf-8"), "text/plain; charset=utf-8")
            return
        try:
            s = self.service.sessions.create(revision, self.client_address[0])
        except SessionsFull as full:
            entry["status"] = 503
            self.server.note("refused a session to %s (503): %s" % (self.client_address[0], full),
                             reason="sessions " + self.client_address[0])
            self.answer(503, ("no session: %s; try again later\n" % full).encode("utf-8"), "text/plain; charset=utf-8",
                        headers=[("Retry-After", "10")])
            return
        self.answer(200, headers=[("X-PS-Session", s.token)])

    def live_session(self, token):
        return self.service.sessions.get(token, self.service.knobs.peek("session_expiry"))

    def ep_ps_rpc(self, body, session, entry):
        try:
            method, params = parse_call(body)
            if len(body) > M.call_body_cap(method):
                raise BadRequest("%d bytes over the %d-byte cap of %s" % (len(body), M.call_body_cap(method),
                                                                             method))
        except BadRequest as e:
            entry["status"] = 400
            entry["error"] = str(e)
            self.service.record(entry)
            self.answer(400)
            return
        entry["method"] = method
        entry["members"] = describe(params[0]) if len(params) == 1 else describe(list(params))
        self.service.record(entry)
        if self.http_knobs("ps-rpc", method):
            return
        fault = self.service.knobs.take("fault", method)
        if fault is not None:
            self.answer_fault(int(fault), "injected fault")
            return
        try:
            if len(params) != 1:
                raise CallFault(M.MALFORMED)
            value = self.service.dispatch(session, method, params[0])
        except CallFault as f:
            self.answer_fault(f.code, f.text)
            return
        except Exception as e:
            # As Python's own XML-RPC server does: a fault, never a dropped
            # connection; the traceback goes to the log.
            self.server.note("%s raised:\n%s" % (method, traceback.format_exc().rstrip()))
            self.answer_fault(INTERNAL_ERROR, "internal error (%s)" % type(e).__name__)
            return
        self.answer_value(value)

    def ep_ps_keepalive(self, body, token, revision, entry):
        self.service.record(entry)
        if not token:
            self.answer(403)
            return
        if self.http_knobs("ps-keepalive"):
            return
        if self.live_session(token) is None:
            self.answer_fault(NO_SESSION, "no session")
            return
        self.answer_value({"st": 0})

    def ep_ps_unregister(self, body, token, revision, entry):
        self.service.record(entry)
        if self.http_knobs("ps-unregister"):
            return
        self.service.sessions.drop(token)
        self.answer(200)

    # ---- control ---------------------------------------------------------------

    def control(self):
        if not self.service.control_enabled or self.client_address[0] != "127.0.0.1":
            self.refuse_unread(404)
            return
        try:
            body = self.read_body(CONTROL_BODY)
        except BadRequest:
            self.refuse_unread(400)
            return
        try:
            req = json.loads(body.decode("utf-8"))
            if not isinstance(req, dict):
                raise ValueError("not an object")
            result = self.service.control(req)
        except (ValueError, KeyError, TypeError) as e:
            self.answer(400, json.dumps({"error": str(e)}).encode("utf-8"), "application/json")
            return
        self.answer(200, json.dumps(result).encode("utf-8"), "application/json")


class Connection:
    """One accepted connection: its client address, the phase it is in,
    since when, and when that phase's limit runs out."""

    __slots__ = ("host", "phase", "since", "deadline", "handler")

    def __init__(self, host, phase, since, deadline):
        self.host = host
        self.phase = phase
        self.since = since
        self.deadline = deadline
        self.handler = None


class Server(http.server.ThreadingHTTPServer):
    """The threaded HTTP server with time limits on every connection, a cap
    per client address and in all (503 over it), and refused or failed
    accepts logged (at most one line a second per reason)."""

    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128
    # Descriptors kept for everything but the connections: standard streams,
    # the listening and match sockets, the store's files, a file being served
    # and the socket a 503 goes out on.
    FD_RESERVE = 32
    BUSY = b"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\nRetry-After: 1\r\n\r\n"
    # The phases in which a connection at the cap may be let go for a new one.
    EVICTABLE = ("idle", "headers")
    EVICTED_WAIT = 10.0
    EVICTED_MEMORY = 4096

    def __init__(self, address, service, limits=None):
        self.service = service
        self.limits = limits or Limits()
        soft = resource.getrlimit(resource.RLIMIT_NOFILE)[0]
        self.capacity = self.limits.connections
        if soft != resource.RLIM_INFINITY:
            self.capacity = max(1, min(self.capacity, soft - self.FD_RESERVE))
        self.conn_lock = threading.Lock()
        self.by_address = {}      # client address -> live connections
        self.live = 0
        self.conns = {}           # request socket -> Connection
        self.evicted = {}         # client address -> when one of its connections was let go to make room
        self.notes = {}           # reason -> (last time logged, lines held back since)
        self.stopping = threading.Event()
        super().__init__(address, Handler)

    def server_bind(self):
        """http.server's bind without its reverse lookup of the address
        (socket.getfqdn), which on a machine whose name server does not
        answer holds the start for as long as the resolver waits."""
        socketserver.TCPServer.server_bind(self)
        host, port = self.server_address[:2]
        self.server_name = host
        self.server_port = port

    # ---- log -------------------------------------------------------------------

    def note(self, text, reason=None):
        """One line (or block) on stderr; with `reason`, at most one a second."""
        if reason is not None:
            now = time.monotonic()
            with self.conn_lock:
                last, held = self.notes.get(reason, (0.0, 0))
                if now - last < 1.0:
                    self.notes[reason] = (last, held + 1)
                    return
                self.notes[reason] = (now, 0)
            if held:
                text += " (%d more since the last line)" % held
        sys.stderr.write("orvexsvc: %s\n" % text)
        sys.stderr.flush()

    # ---- connections -----------------------------------------------------------

    def get_request(self):
        try:
            return super().get_request()
        except OSError as e:
            self.note("accept failed: %s" % (e.strerror or e), reason="accept %s" % e.errno)
            if e.errno in (errno.EMFILE, errno.ENFILE, errno.ENOBUFS, errno.ENOMEM):
                # The listening socket stays readable: do not spin on it.
                time.sleep(0.05)
            raise

    def process_request(self, request, client_address):
        host = client_address[0]
        evicted = None
        with self.conn_lock:
            now = time.monotonic()
            if self.live >= self.capacity and self.by_address.get(host, 0) < self.limits.per_address:
                evicted = self.make_room(host, now)
            if self.by_address.get(host, 0) >= self.limits.per_address:
                why = "%d connections from %s" % (self.limits.per_address, host)
            elif self.live >= self.capacity:
                why = "%d connections in all" % self.capacity
            else:
                why = None
                self.live += 1
                self.by_address[host] = self.by_address.get(host, 0) + 1
                # A new connection waits for its first request like a kept-alive one.
                self.conns[request] = Connection(host, "idle", now, now + self.limits.idle)
        if evicted is not None:
            self.close_evicted(evicted, host)
        if why is not None:
            self.note("refused a connection from %s:%d (503): %s" % (host, client_address[1], why),
                      reason="busy " + host)
            try:
                request.setblocking(False)
                request.send(self.BUSY)
            except OSError:
                pass
            self.shutdown_request(request)
            return
        try:
            super().process_request(request, client_address)
        except Exception:
            self.release(request)
            raise

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.release(request)

    def release(self, request):
        with self.conn_lock:
            c = self.conns.pop(request, None)
            if c is not None:  # an evicted connection was let go when it was closed
                self.forget(c)

    def forget(self, c):
        self.live -= 1
        left = self.by_address.get(c.host, 1) - 1
        if left:
            self.by_address[c.host] = left
        else:
            self.by_address.pop(c.host, None)

    def make_room(self, host, now):
        """At the cap: lets go of the connection that waited longest for its
        next request or for the end of its request's headers, from the
        address holding the most connections, so that a new client is not
        locked out by idle or stalled ones. An address whose connection was
        let go this way waits EVICTED_WAIT before its new connections may
        do the same (else clients that reconnect at once would only close
        each other's). (socket, Connection, time) of the one let go, or None
        when nothing can go."""
        since = self.evicted.get(host)
        if since is not None:
            if now - since < self.EVICTED_WAIT:
                return None
            del self.evicted[host]
        best, victim = None, None
        for request, c in self.conns.items():
            if c.phase not in self.EVICTABLE:
                continue
            key = (self.by_address.get(c.host, 0), now - c.since)
            if best is None or key > best:
                best, victim = key, request
        if victim is None:
            return None
        c = self.conns.pop(victim)
        self.forget(c)
        if len(self.evicted) >= self.EVICTED_MEMORY:
            self.evicted = {h: t for h, t in self.evicted.items() if now - t < self.EVICTED_WAIT}
        if len(self.evicted) < self.EVICTED_MEMORY:
            self.evicted[c.host] = now
        return victim, c, now

    def close_evicted(self, evicted, newcomer):
        request, c, now = evicted
        self.note("closed a connection from %s (%s for %.1f s) to make room for %s" %
                  (c.host, "idle" if c.phase == "idle" else "in its headers", now - c.since, newcomer),
                  reason="evict")
        self.cut(request, c)

    @staticmethod
    def cut(request, c):
        """Ends a connection: its handler stops keeping it alive and its
        blocked read or write returns."""
        if c.handler is not None:
            c.handler.close_connection = True
        try:
            request.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    # ---- time limits -----------------------------------------------------------

    def limit(self, handler, phase):
        """Starts `phase` of a connection (its limit from now), or ends them."""
        with self.conn_lock:
            c = self.conns.get(handler.request)
            if c is None:
                return
            c.handler = handler
            if phase is None:
                c.phase, c.deadline = None, None
            else:
                now = time.monotonic()
                c.phase, c.since, c.deadline = phase, now, now + getattr(self.limits, phase)

    def watch(self):
        """Closes the connections that overran their phase's limit: the
        handler's blocked read or write then ends."""
        while not self.stopping.wait(0.1):
            now = time.monotonic()
            with self.conn_lock:
                late = [(r, c, c.phase) for r, c in self.conns.items() if c.deadline is not None and c.deadline <= now]
                for _, c, _ in late:
                    c.deadline = None
            for request, c, phase in late:
                if phase != "idle":
                    port = c.handler.client_address[1] if c.handler is not None else 0
                    self.note("closed a connection from %s:%d: %s took over %g s" %
                              (c.host, port, phase, getattr(self.limits, phase)), reason="late " + phase)
                self.cut(request, c)

    def serve(self):
        self.thread = threading.Thread(target=self.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True)
        self.thread.start()
        self.watcher = threading.Thread(target=self.watch, daemon=True)
        self.watcher.start()

    def server_close(self):
        self.stopping.set()
        super().server_close()
