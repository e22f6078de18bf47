"""Sessions of the HTTP exchanges and the three session calls."""

import collections
import secrets
import time

PRODUCT_CODE = 1028001
SERVER_ENTRIES = (
    {"pc": 1028001, "ax": 1, "ac": "srv-a", "st": 1, "et": "19"},
    {"pc": 1028001, "ax": 2, "ac": "srv-b", "st": 1, "et": "28"},
    {"pc": 1028000, "ax": 3, "ac": "srv-c", "st": 1, "et": "10"},
)
WN = [7, 11, 13]
TOKEN_BYTES = 16

# Fault codes.
WRONG_LOGIN = -1002
NO_USER_DATA = -1003
MALFORMED = -1100
UNKNOWN_METHOD = -1101
NO_SESSION = -1102
NO_RECORD = -1103
STORE_FULL = -1104


class CallFault(Exception):
    def __init__(self, code, text=None):
        super().__init__(code)
        self.code = code
        self.text = text or {
            WRONG_LOGIN: "wrong id or password",
            NO_USER_DATA: "no user data",
            MALFORMED: "malformed request",
            UNKNOWN_METHOD: "unknown method",
            NO_SESSION: "not logged in",
            NO_RECORD: "no such record",
            STORE_FULL: "the user's store is full",
        }.get(code, "fault")


class Session:
    def __init__(self, token, revision, source):
        self.token = token
        self.revision = revision
        self.source = source       # the client address that registered it
        self.created = self.last = time.monotonic()
        self.login = None          # set by the authentication
        self.logged_in = False
        self.offered = []          # ac texts offered by the authentication
        self.wn = list(WN)


class SessionsFull(Exception):
    """A registration refused: the sessions of its source or in all are at
    their cap. The text says which."""


class SessionLimits:
    """How long a session may take to log in, and the caps on sessions."""

    def __init__(self, login=120.0, per_address=256, sessions=8192):
        self.login = login                # seconds from registration to .login
        self.per_address = per_address    # sessions of one client address
        self.sessions = sessions          # sessions in all


class Sessions:
    def __init__(self, lock, on_end=None, limits=None):
        self.lock = lock
        self.limits = limits or SessionLimits()
        self.by_token = {}
        # Sessions not logged in yet, oldest first: those past the login time
        # are dropped from the front.
        self.pending = collections.OrderedDict()
        self.by_source = {}       # client address -> sessions it holds
        # Called with a session that ended (unregistered or expired), under
        # the lock, after it left the table.
        self.on_end = on_end

    def create(self, revision, source):
        """A new session of `source`; SessionsFull at a cap."""
        with self.lock:
            self.expire_pending(time.monotonic())
            if self.by_source.get(source, 0) >= self.limits.per_address:
                raise SessionsFull("%d sessions from %s" % (self.limits.per_address, source))
            if len(self.by_token) >= self.limits.sessions:
                raise SessionsFull("%d sessions in all" % self.limits.sessions)
            # 128 bits from the system's generator, as 32 hex digits.
            token = secrets.token_hex(TOKEN_BYTES)
            s = Session(token, revision, source)
            self.by_token[token] = s
            self.pending[token] = s
            self.by_source[source] = self.by_source.get(source, 0) + 1
            return s

    def logged_in(self, s):
        """`s` completed its login: it no longer has to within the time."""
        with self.lock:
            s.logged_in = True
            self.pending.pop(s.token, None)

    def get(self, token, expiry):
        """The live session of `token`, or None (an expired one is dropped)."""
        with self.lock:
            s = self.by_token.get(token or "")
            if s is None:
                return None
            now = time.monotonic()
            if (expiry is not None and now - s.last >= float(expiry)) or self.late(s, now):
                self.remove(s)
                return None
            s.last = now
            return s

    def late(self, s, now):
        return s.token in self.pending and now - s.created >= self.limits.login

    def expire_pending(self, now):
        while self.pending:
            s = next(iter(self.pending.values()))
            if not self.late(s, now):
                break
            self.remove(s)

    def remove(self, s):
        del self.by_token[s.token]
        self.pending.pop(s.token, None)
        left = self.by_source.get(s.source, 1) - 1
        if left > 0:
            self.by_source[s.source] = left
        else:
            self.by_source.pop(s.source, None)
        self.ended(s)

    def drop(self, token):
        with self.lock:
            s = self.by_token.get(token or "")
            if s is None:
                return False
            self.remove(s)
            return True

    def sweep(self, expiry):
        """Drops every session that has expired."""
        with self.lock:
            now = time.monotonic()
            self.expire_pending(now)
            if expiry is None:
                return
            for s in [s for s in self.by_token.values() if now - s.last >= float(expiry)]:
                self.remove(s)

    def clear(self):
        """Forgets every session (without ending them)."""
        with self.lock:
            self.by_token.clear()
            self.pending.clear()
            self.by_source.clear()

    def ended(self, s):
        if self.on_end is not None:
            self.on_end(s)

    def has_login(self, login):
        """True while some session in the table is logged in as `login`."""
        with self.lock:
            return any(s.logged_in and s.login == login for s in self.by_token.values())


def _check_order(param, order):
    keys = list(param.keys())
    for k in keys:
        if k not in order:
            raise CallFault(MALFORMED)
    if keys != sorted(keys, key=order.index):
        raise CallFault(MALFORMED)


def _is_int(v):
    return isinstance(v, int) and not isinstance(v, bool) and -2**31 <= v < 2**31


def _patch_entries(pd, require_sc):
    if not isinstance(pd, list) or not pd:
        raise CallFault(MALFORMED)
    out = []
    for e in pd:
        if not isinstance(e, dict):
            raise CallFault(MALFORMED)
        _check_order(e, ["pc", "sc", "pl"])
        if any(not _is_int(v) for v in e.values()):
            raise CallFault(MALFORMED)
        if require_sc and "sc" not in e:
            raise CallFault(MALFORMED)
        out.append(e)
    if len(out) != 1:
        raise CallFault(MALFORMED)
    e = out[0]
    if e.get("pc") != PRODUCT_CODE or e.get("sc", 0) != 0 or not _is_int(e.get("pl")) or e["pl"] < 1:
        raise CallFault(MALFORMED)
    return e["pl"]


def update_items(knobs, level):
    """The pd update items while the client's level is below the knob's."""
    u = knobs.peek("update")
    if not isinstance(u, dict) or u.get("mode", "negotiation") != "negotiation":
        return []
    if level >= int(u.get("level", 0)):
        return []
    return [{"pc": PRODUCT_CODE, "sc": 0, "pl": int(u.get("level", 0)), "ps": str(u.get("script", "")),
             "fr": 1 if u.get("forced") else 0}]


def _override(answer, value):
    if isinstance(value, dict):
        for k, v in value.items():
            if v is None:
                answer.pop(k, None)
            else:
                answer[k] = v
    return answer


def negotiation(service, session, param):
    if not isinstance(param, dict):
        raise CallFault(MALFORMED)
    _check_order(param, ["pd"])
    level = _patch_entries(param.get("pd"), True)
    answer = {"ok": 1, "pd": update_items(service.knobs, level), "mg": ""}
    return _override(answer, service.knobs.take("negotiation", ".negotiation"))


def authentication(service, session, param):
    if not isinstance(param, dict):
        raise CallFault(MALFORMED)
    _check_order(param, ["id", "pw", "pd"])
    if not isinstance(param.get("id"), str) or not isinstance(param.get("pw"), str):
        raise CallFault(MALFORMED)
    level = _patch_entries(param.get("pd"), False)
    user = service.store.user(param["id"])
    if user is None or user["password"] != param["pw"]:
        raise CallFault(WRONG_LOGIN)
    answer = {"pd": update_items(service.knobs, level), "wn": list(WN), "mg": "",
              "ac": [dict(e) for e in SERVER_ENTRIES]}
    answer = _override(answer, service.knobs.take("authentication", ".authentication"))
    session.login = param["id"]
    session.logged_in = False
    session.offered = [e.get("ac") for e in answer.get("ac", []) if isinstance(e, dict)]
    session.wn = answer.get("wn", [])
    return answer


def login(service, session, param):
    if not isinstance(param, dict):
        raise CallFault(MALFORMED)
    _check_order(param, ["ac", "wn"])
    if session.login is None:
        raise CallFault(NO_SESSION)
    ac, wn = param.get("ac"), param.get("wn", [])
    if not isinstance(ac, str) or ac not in session.offered:
        raise CallFault(MALFORMED)
    if not isinstance(wn, list) or wn != session.wn or any(not _is_int(v) for v in wn):
        raise CallFault(MALFORMED)
    service.sessions.logged_in(session)
    return "welcome"


SESSION_CALLS = {".negotiation": negotiation, ".authentication": authentication, ".login": login}
