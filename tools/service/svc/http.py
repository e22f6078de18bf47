"""The HTTP side: the four session exchanges, update files and the control
operations, over http.server's ThreadingHTTPServer (HTTP/1.1, persistent
connections, Content-Length on every answer)."""

import base64
import http.server
import json
import os
import re
import threading
import time
import urllib.parse
import xmlrpc.client

from . import methods as M
from .session import NO_SESSION, CallFault

APP_HEADER = re.compile(r"^orvex/1/([1-9][0-9]{0,8})$")
ALLOWED_TAGS = {"methodCall", "methodName", "params", "param", "value", "int", "i4", "string", "base64",
                "struct", "member", "name", "array", "data", "nil"}
TAG = re.compile(rb"<\s*/?\s*([A-Za-z_][A-Za-z0-9_.:-]*)")
BASE64 = re.compile(rb"<base64>([^<]*)</base64>")
MAX_BODY = 16 * 1024 * 1024
MAX_NESTING = 32


class BadRequest(Exception):
    pass


def parse_call(body):
    """(method name, params) of a methodCall; BadRequest when not XML-RPC."""
    if b"<!" in body:
        raise BadRequest("DOCTYPE, entity or comment")
    depth = 0
    for m in re.finditer(rb"<(/?)([A-Za-z_?][^\s/>]*)[^>]*?(/?)>", body):
        if m.group(2).startswith(b"?"):
            continue
        if m.group(1):
            depth -= 1
        elif not m.group(3):
            depth += 1
            if depth > MAX_NESTING * 3:
                raise BadRequest("nesting")
    for tag in TAG.findall(body):
        if tag.decode("ascii", "replace") not in ALLOWED_TAGS:
            raise BadRequest("type %s" % tag.decode("ascii", "replace"))
    for blob in BASE64.findall(body):
        try:
            base64.b64decode(re.sub(rb"\s+", b"", blob), validate=True)
        except ValueError:
            raise BadRequest("base64")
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

    @property
    def service(self):
        return self.server.service

    # ---- answers -----------------------------------------------------------

    def answer(self, status, body=b"", ctype=None, headers=()):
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

    def read_body(self):
        n = self.headers.get("Content-Length")
        if n is None:
            return b""
        n = int(n)
        if n < 0 or n > MAX_BODY:
            raise BadRequest("body size")
        return self.rfile.read(n)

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
        path, proxied = self.target()
        try:
            self.read_body()
        except (BadRequest, ValueError):
            self.answer(400)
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
        self.answer(200, data, "application/octet-stream")

    def do_POST(self):
        path, proxied = self.target()
        try:
            body = self.read_body()
        except (BadRequest, ValueError):
            self.answer(400)
            self.close_connection = True
            return
        if path == "/control":
            self.control(body)
            return
        if not self.proxy_ok(proxied):
            self.service.record({"endpoint": path, "proxied": proxied, "status": 407})
            self.answer(407, headers=[("Proxy-Authenticate", 'Basic realm="orvex"')])
            return
        endpoint = path.lstrip("/")
        if endpoint not in ("ps-register", "ps-rpc", "ps-keepalive", "ps-unregister"):
            self.answer(404)
            return
        app = APP_HEADER.match(self.headers.get("X-PS-App", ""))
        token = self.headers.get("X-PS-Session")
        entry = {"endpoint": endpoint, "method": None, "members": None, "session": token, "proxied": proxied}
        if app is None:
            entry["status"] = 400
            self.service.record(entry)
            self.answer(400)
            return
        revision = int(app.group(1))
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
        s = self.service.sessions.create(revision)
        self.answer(200, headers=[("X-PS-Session", s.token)])

    def live_session(self, token):
        return self.service.sessions.get(token, self.service.knobs.peek("session_expiry"))

    def ep_ps_rpc(self, body, token, revision, entry):
        session = self.live_session(token)
        if session is None:
            entry["status"] = 403
            self.service.record(entry)
            self.answer(403)
            return
        try:
            method, params = parse_call(body)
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

    def control(self, body):
        if not self.service.control_enabled or self.client_address[0] != "127.0.0.1":
            self.answer(404)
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


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, service):
        self.service = service
        super().__init__(address, Handler)

    def serve(self):
        self.thread = threading.Thread(target=self.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True)
        self.thread.start()
