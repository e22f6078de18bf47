"""Failure knobs: set through the control operation, per method or
endpoint, for ever or for the next N uses."""

import os
import threading
import zlib

# Knob names and what they do (see docs/online-protocol.md, "Knobs").
KNOWN = {
    # HTTP level, per endpoint ("ps-register", "ps-rpc", "ps-keepalive",
    # "ps-unregister", "files") or per method name ("orvex.getUserData").
    "status", "delay", "close", "malformed", "redirect", "register_script", "stall",
    # Reply level, per method.
    "fault", "size", "sz", "init_offset", "reply_patch", "negotiation", "authentication",
    # Global.
    "session_expiry", "update", "match_gone", "draw_card", "tuning", "proxy_auth",
    # Rendezvous (global).
    "rv_drop", "rv_bad_first", "rv_port_offset", "b0_corrupt_key", "rv_silent", "rv_expire",
}


class Knobs:
    def __init__(self):
        self.lock = threading.Lock()
        self.entries = []  # dicts {knob, method, value, count}

    def set(self, knob, method, value, count):
        if knob not in KNOWN:
            raise ValueError("unknown knob %r" % knob)
        if count is not None and (not isinstance(count, int) or count < 1):
            raise ValueError("count must be a positive integer")
        with self.lock:
            self.entries = [e for e in self.entries if not (e["knob"] == knob and e["method"] == method)]
            self.entries.append({"knob": knob, "method": method, "value": value, "count": count})

    def clear(self):
        with self.lock:
            self.entries = []

    def _find(self, knob, targets):
        for e in self.entries:
            if e["knob"] == knob and (e["method"] is None or e["method"] in targets):
                return e
        return None

    def peek(self, knob, *targets):
        """The knob's value without using it up, or None."""
        with self.lock:
            e = self._find(knob, targets)
            return None if e is None else e["value"]

    def take(self, knob, *targets):
        """The knob's value, counting one use; None when not set."""
        with self.lock:
            e = self._find(knob, targets)
            if e is None:
                return None
            if e["count"] is not None:
                e["count"] -= 1
                if e["count"] <= 0:
                    self.entries.remove(e)
            return e["value"]

    def snapshot(self):
        with self.lock:
            return [dict(e) for e in self.entries]


def httpget_line(path, port, name=None, host="127.0.0.1"):
    """The update-script line that downloads `path` from this service:
    HTTPGET /<host>:<port>/files/<name> <size> <crc32 hex>."""
    with open(path, "rb") as f:
        data = f.read()
    name = name or os.path.basename(path)
    return "HTTPGET /%s:%d/files/%s %d %08X" % (host, port, name, len(data), zlib.crc32(data) & 0xFFFFFFFF)


if __name__ == "__main__":
    # python3 knobs.py httpget FILE PORT [HOST]: prints the script line.
    import sys
    if len(sys.argv) >= 4 and sys.argv[1] == "httpget":
        print(httpget_line(sys.argv[2], int(sys.argv[3]), host=sys.argv[4] if len(sys.argv) > 4 else "127.0.0.1"))
    else:
        sys.exit("usage: knobs.py httpget FILE PORT [HOST]")
