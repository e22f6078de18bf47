"""Hostile clients: guessing sessions, requests that stall the parser or a
connection, calls larger than any method takes, the wrong content type, a
handler that fails, and users filling their store."""

import ast
import glob
import http.client
import os
import select
import socket
import threading
import time
import unittest
import xmlrpc.client

from instance import ROOT, Instance, ServiceTest, own_loopback_address, own_loopback_addresses

STATUS_BODY = xmlrpc.client.dumps((None,), "orvex.getUserDataStatus", allow_none=True).encode()


class Twister:
    """Recovers a Mersenne Twister from 624 consecutive 32-bit outputs and
    predicts the ones after them."""

    N, M = 624, 397

    @staticmethod
    def untemper(y):
        y ^= y >> 18
        y ^= (y << 15) & 0xEFC60000
        r = y
        for _ in range(5):
            r = y ^ ((r << 7) & 0x9D2C5680)
        y = r
        r = y
        for _ in range(3):
            r = y ^ (r >> 11)
        return r & 0xFFFFFFFF

    def __init__(self, outputs):
        self.mt = [self.untemper(o) for o in outputs[-self.N:]]
        self.index = self.N

    def next(self):
        if self.index >= self.N:
            mt = self.mt
            for i in range(self.N):
                y = (mt[i] & 0x80000000) | (mt[(i + 1) % self.N] & 0x7FFFFFFF)
                mt[i] = mt[(i + self.M) % self.N] ^ (y >> 1) ^ (0x9908B0DF if y & 1 else 0)
            self.index = 0
        y = self.mt[self.index]
        self.index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        return y & 0xFFFFFFFF


def token_words(token):
    """The four 32-bit draws a 128-bit random integer is made of, first first."""
    value = int(token, 16)
    return [(value >> (32 * k)) & 0xFFFFFFFF for k in range(4)]


class Sessions(ServiceTest):
    def register(self):
        status, headers, _ = self.svc.post("/ps-register")
        self.assertEqual(status, 200)
        return headers["X-PS-Session"]

    def test_tokens_cannot_be_predicted_from_earlier_ones(self):
        import random
        # The attack itself, checked against a generator that falls to it.
        weak = random.Random(7)
        seen = ["%032x" % weak.getrandbits(128) for _ in range(160)]
        guess = Twister(sum((token_words(t) for t in seen), []))
        predicted = sum(guess.next() << (32 * k) for k in range(4))
        self.assertEqual("%032x" % predicted, "%032x" % weak.getrandbits(128))

        tokens = [self.register() for _ in range(160)]
        for t in tokens:
            self.assertRegex(t, r"^[0-9a-f]{32}$")
        self.assertEqual(len(set(tokens)), len(tokens))
        guess = Twister(sum((token_words(t) for t in tokens), []))
        predicted = "%032x" % sum(guess.next() << (32 * k) for k in range(4))
        actual = self.register()
        self.assertNotEqual(predicted, actual)
        # The predicted token opens no session.
        status, _, _ = self.svc.post("/ps-rpc", STATUS_BODY, {"X-PS-Session": predicted,
                                                              "Content-Type": "text/xml"})
        self.assertEqual(status, 403)

    def test_nothing_a_client_sends_back_comes_from_random(self):
        # Draws of the random module are allowed only where they pick game
        # content: the ranking players' fames of the seed and a card drawn.
        allowed = {("seed.py", "generated_players"), ("methods.py", "m_spendItem")}
        draws = {"getrandbits", "randrange", "randint", "random", "choice", "choices", "sample", "randbytes",
                 "shuffle"}
        found = set()
        for path in glob.glob(os.path.join(ROOT, "tools", "service", "**", "*.py"), recursive=True):
            with open(path, encoding="utf-8") as f:
                tree = ast.parse(f.read())
            for fn in ast.walk(tree):
                if not isinstance(fn, (ast.FunctionDef, ast.AsyncFunctionDef)):
                    continue
                for node in ast.walk(fn):
                    if isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute) and \
                            node.func.attr in draws:
                        found.add((os.path.basename(path), fn.name))
        self.assertTrue(found, "the scan found no draw at all")
        self.assertLessEqual(found, allowed)


class SessionCaps(unittest.TestCase):
    """Registrations that never log in: capped per client address and in
    all, and dropped once their time to log in has passed."""

    def start(self, *args):
        svc = Instance(args=list(args)).start()
        self.addCleanup(svc.cleanup)
        return svc

    def register(self, svc, source):
        status, headers, body = svc.post("/ps-register", source=source)
        return status, headers.get("X-PS-Session"), headers, body

    def test_sessions_stop_at_the_caps_with_a_clear_refusal(self):
        svc = self.start("--sessions-per-address", "4", "--max-sessions", "10")
        a, b, c = own_loopback_addresses(3)
        cases = [(a, 4, "4 sessions from %s" % a), (b, 4, "4 sessions from %s" % b), (c, 2, "10 sessions in all")]
        tokens = {}
        for source, accepted, why in cases:
            with self.subTest(source=source):
                for _ in range(accepted):
                    status, token, _, _ = self.register(svc, source)
                    self.assertEqual(status, 200)
                    tokens.setdefault(source, []).append(token)
                status, token, headers, body = self.register(svc, source)
                self.assertEqual(status, 503)
                self.assertIsNone(token)
                self.assertIn("Retry-After", headers)
                self.assertIn(why, body.decode())
        # The held sessions still work, and an ended one makes room.
        rpc = {"X-PS-Session": tokens[a][0], "Content-Type": "text/xml"}
        self.assertEqual(svc.post("/ps-rpc", STATUS_BODY, rpc, source=a)[0], 200)
        self.assertEqual(svc.post("/ps-unregister", headers={"X-PS-Session": tokens[a][0]}, source=a)[0], 200)
        self.assertEqual(self.register(svc, c)[0], 200)
        self.assertEqual(self.register(svc, c)[0], 503)
        self.assertEqual(svc.stop()[0], 0)
        self.assertIn("refused a session to %s (503): 4 sessions from %s" % (a, a), svc.stderr_text())

    def test_a_session_that_does_not_log_in_in_time_ends(self):
        svc = self.start("--sessions-per-address", "3", "--login-timeout", "1.5")
        source = own_loopback_addresses(1)[0]
        waiting = [self.register(svc, source)[1] for _ in range(3)]
        self.assertEqual(self.register(svc, source)[0], 503)
        player = svc.client("test1", "pass1")
        self.addCleanup(player.close)
        time.sleep(2.0)
        for token in waiting:
            status, _, body = svc.post("/ps-rpc", STATUS_BODY, {"X-PS-Session": token, "Content-Type": "text/xml"},
                                       source=source)
            self.assertEqual(status, 403)
        # Their places are free again; the logged-in session goes on.
        for _ in range(3):
            self.assertEqual(self.register(svc, source)[0], 200)
        self.assertEqual(player.call("orvex.getUserDataStatus")["rt"], 0)


class Requests(ServiceTest):
    instance_args = ("--body-timeout", "1", "--header-timeout", "1")

    def other_client_goes_on(self, stop):
        """Calls of a second, logged-in client while `stop` is not set."""
        c = self.logged_in("test2")
        calls = 0
        while not stop.is_set() or calls < 5:
            c.call("orvex.getUserDataStatus")
            calls += 1
        return calls

    def test_hostile_bodies_are_refused_while_others_go_on(self):
        c = self.logged_in()
        headers = {"X-PS-App": "orvex/1/1", "X-PS-Session": c.token, "Content-Type": "text/xml"}
        shapes = {
            "open tags": b"<a " * 5000,
            "open tags in a call": b"<methodCall><methodName>x</methodName><params><param><value><string>" +
                                   b"<a " * 5000,
            "deep values": b"<methodCall><methodName>x</methodName><params><param>" + b"<value><array><data>" * 600,
            "attributes": b"<methodCall " + b'a="1" ' * 2500,
            "a megabyte": b"<methodCall>" + b"<a " * 350000,
        }
        stop = threading.Event()
        result = {}
        other = threading.Thread(target=lambda: result.setdefault("calls", self.other_client_goes_on(stop)))
        other.start()
        try:
            for name, body in shapes.items():
                with self.subTest(shape=name):
                    # The service may answer before the whole body is sent;
                    # the answer must still reach the client.
                    s = socket.create_connection(("127.0.0.1", self.svc.port), timeout=10)
                    head = "POST /ps-rpc HTTP/1.1\r\nHost: x\r\nConnection: close\r\n%sContent-Length: %d\r\n\r\n" % (
                        "".join("%s: %s\r\n" % kv for kv in headers.items()), len(body))
                    try:
                        s.sendall(head.encode() + body)
                    except (BrokenPipeError, ConnectionResetError):
                        pass
                    answer = self.read_all(s)
                    s.close()
                    self.assertTrue(answer.startswith(b"HTTP/1.1 400 ") or answer.startswith(b"HTTP/1.0 400 "),
                                    answer[:80])
        finally:
            stop.set()
            other.join(30)
        self.assertFalse(other.is_alive())
        self.assertGreaterEqual(result.get("calls", 0), 5)

    def open_request(self, head):
        s = socket.create_connection(("127.0.0.1", self.svc.port), timeout=10)
        self.addCleanup(s.close)
        s.sendall(head)
        return s

    def read_all(self, s):
        out = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return out
            out += chunk

    def test_a_short_body_or_slow_headers_are_cut_off(self):
        c = self.logged_in()
        body = b"<methodCall>"
        short = self.open_request(("POST /ps-rpc HTTP/1.1\r\nHost: x\r\nX-PS-App: orvex/1/1\r\nX-PS-Session: %s\r\n"
                                   "Content-Type: text/xml\r\nContent-Length: 4000\r\n\r\n" % c.token).encode() + body)
        slow = self.open_request(b"POST /ps-register HTTP/1.1\r\nHost: x\r\n")
        # Both end (the socket's own 10 s time-out would raise) within the limits.
        self.assertEqual(self.read_all(short), b"")
        self.assertEqual(self.read_all(slow), b"")
        self.assertEqual(c.call("orvex.getUserDataStatus")["rt"], 0)

    def test_oversized_calls_are_refused_before_their_body_is_read(self):
        c = self.svc.client()  # registered, not logged in
        self.addCleanup(c.close)
        big = 14 * 1000 * 1000
        for token, status in ((c.token, 400), (None, 403), ("0" * 32, 403)):
            with self.subTest(token=token):
                head = "POST /ps-rpc HTTP/1.1\r\nHost: x\r\nX-PS-App: orvex/1/1\r\nContent-Type: text/xml\r\n"
                if token:
                    head += "X-PS-Session: %s\r\n" % token
                s = self.open_request((head + "Content-Length: %d\r\n\r\n" % big).encode() + b"<methodCall>")
                answer = self.read_all(s)
                self.assertTrue(answer.startswith(b"HTTP/1.1 %d " % status), answer[:40])
        # A call over its own method's cap, under the largest one.
        c.login("test1", "pass1")
        padded = xmlrpc.client.dumps(({"dt": bytes(8)},), "orvex.ReportDisconnect").encode()
        padded = padded.replace(b"<methodCall>", b"<methodCall>" + b" " * 17000)
        self.assertEqual(c.raw(padded)[0], 400)
        self.assertEqual(c.call("orvex.getUserDataStatus")["rt"], 0)

    def test_calls_need_the_xml_rpc_content_type(self):
        c = self.logged_in()
        for ctype in (None, "application/json", "text/plain", "application/x-www-form-urlencoded"):
            with self.subTest(ctype=ctype):
                h = {"X-PS-Session": c.token, "Content-Type": ctype}
                self.assertEqual(self.svc.post("/ps-rpc", STATUS_BODY, h)[0], 415)
        for ctype in ("text/xml", "text/xml; charset=utf-8", "Text/XML;charset=UTF-8"):
            with self.subTest(ctype=ctype):
                self.assertEqual(self.svc.post("/ps-rpc", STATUS_BODY, {"X-PS-Session": c.token,
                                                                        "Content-Type": ctype})[0], 200)


class Faults(ServiceTest):
    def test_a_failing_handler_answers_a_fault_and_the_connection_stays(self):
        c = self.logged_in()
        self.svc.knob("init_offset", {"table": 100000, "offset": 0}, method="orvex.getInitData", count=1)
        status, value = c.raw(xmlrpc.client.dumps((None,), "orvex.getInitData", allow_none=True).encode())
        self.assertEqual(status, 200)
        self.assertIsInstance(value, xmlrpc.client.Fault)
        self.assertEqual(value.faultCode, 1)
        self.assertEqual(c.call("orvex.getUserDataStatus")["rt"], 0)  # same connection


class StoreCaps(ServiceTest):
    def test_reports_stop_at_the_cap_with_a_fault(self):
        c = self.logged_in()
        for kind, method, size in (("connect", "orvex.UploadConnectInfo", 384),
                                   ("disconnect", "orvex.ReportDisconnect", 8)):
            with self.subTest(kind=kind):
                for k in range(200):
                    c.call(method, {"dt": k.to_bytes(2, "little") * (size // 2)})
                self.assertEqual(c.fault(method, {"dt": bytes(size)}), -1104)
                _, state = self.svc.control(op="state")
                self.assertEqual(len(state["reports"][kind]), 200)
        # Another user's reports are not capped by the first one's.
        self.assertIsNone(self.logged_in("test2").fault("orvex.UploadConnectInfo", {"dt": bytes(384)}))


class Connections(unittest.TestCase):
    def test_idle_connections_of_one_address_do_not_lock_others_out(self):
        def low_limit():
            import resource
            resource.setrlimit(resource.RLIMIT_NOFILE, (64, 64))

        svc = Instance(args=["--per-address", "8"], preexec=low_limit).start()
        self.addCleanup(svc.cleanup)
        held = []
        self.addCleanup(lambda: [s.close() for s in held])
        for _ in range(80):
            held.append(socket.create_connection(("127.0.0.1", svc.port), timeout=10))
        # Past the first eight, each is answered 503 and closed.
        busy = held[20]
        self.assertTrue(busy.recv(4096).startswith(b"HTTP/1.1 503 "))
        # Another address is served.
        conn = http.client.HTTPConnection("127.0.0.1", svc.port, timeout=10, source_address=(own_loopback_address(), 0))
        conn.request("POST", "/ps-register", headers={"X-PS-App": "orvex/1/1"})
        r = conn.getresponse()
        r.read()
        self.assertEqual(r.status, 200)
        token = r.getheader("X-PS-Session")
        conn.request("POST", "/ps-rpc", body=STATUS_BODY, headers={"X-PS-App": "orvex/1/1", "X-PS-Session": token,
                                                                    "Content-Type": "text/xml"})
        r = conn.getresponse()
        r.read()
        self.assertEqual(r.status, 200)
        conn.close()
        for s in held:
            s.close()
        code, _ = svc.stop()
        self.assertEqual(code, 0)
        log = svc.stderr_text()
        self.assertIn("refused a connection from 127.0.0.1", log)
        self.assertIn("8 connections from 127.0.0.1", log)


class Holders:
    """Connections that hold the service's places from a few client
    addresses (two each), on a thread until stopped (at most a minute).
    "idle": each asks for a missing file and then waits, kept alive.
    "slow": each sends a request line and one header and then nothing.
    A connection that is closed is opened again at once (after a 503, a
    little later)."""

    OPENING = {"idle": b"GET /files/none HTTP/1.1\r\nHost: x\r\n\r\n",
               "slow": b"POST /ps-register HTTP/1.1\r\nHost: x\r\n"}

    def __init__(self, port, kind, sources, per_source=2):
        self.port = port
        self.opening = self.OPENING[kind]
        self.slots = [sources[k // per_source] for k in range(len(sources) * per_source)]
        self.socks = [None] * len(self.slots)
        self.retry_at = [0.0] * len(self.slots)
        self.cut = self.refused = 0
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run)

    def open(self, k):
        try:
            s = socket.create_connection(("127.0.0.1", self.port), timeout=5, source_address=(self.slots[k], 0))
            s.sendall(self.opening)
            self.socks[k] = s
        except OSError:
            self.retry_at[k] = time.monotonic() + 0.05

    def start(self):
        for k in range(len(self.slots)):
            self.open(k)
        self.thread.start()
        return self

    def run(self):
        deadline = time.monotonic() + 60
        while not self.stop.is_set() and time.monotonic() < deadline:
            now = time.monotonic()
            for k, s in enumerate(self.socks):
                if s is None and now >= self.retry_at[k]:
                    self.open(k)
            live = [s for s in self.socks if s is not None]
            readable = select.select(live, [], [], 0.02)[0] if live else []
            for s in readable:
                k = self.socks.index(s)
                try:
                    data = s.recv(4096)
                except OSError:
                    data = b""
                if data and not data.startswith(b"HTTP/1.1 503 "):
                    continue  # the answer to an idle holder's request
                s.close()
                self.socks[k] = None
                if data:
                    self.refused += 1
                    self.retry_at[k] = time.monotonic() + 0.05
                else:
                    self.cut += 1

    def close(self):
        self.stop.set()
        self.thread.join(30)
        for s in self.socks:
            if s is not None:
                s.close()


class Crowding(unittest.TestCase):
    """Hostile clients holding every place the service has: a new client
    still logs in, each call answered within 2 s."""

    CAP = 24

    def test_a_new_client_logs_in_while_holders_fill_the_cap(self):
        for kind in ("idle", "slow"):
            with self.subTest(kind=kind):
                svc = Instance(args=["--max-connections", str(self.CAP), "--per-address", "4",
                                     "--header-timeout", "2"]).start()
                self.addCleanup(svc.cleanup)
                holders = Holders(svc.port, kind, own_loopback_addresses(self.CAP // 2)).start()
                self.addCleanup(holders.close)
                time.sleep(0.5)
                clients = []
                for k, source in enumerate(own_loopback_addresses(4)):
                    # The slow holders' requests are cut every 2 s and sent again at once.
                    time.sleep(0.6)
                    c = svc.client(source=source, timeout=2)
                    clients.append(c)
                    self.addCleanup(c.close)
                    c.login("test%d" % (1 + k % 3), "pass%d" % (1 + k % 3))
                # The new clients kept their places.
                for c in clients:
                    self.assertEqual(c.call("orvex.getUserDataStatus")["rt"], 0)
                holders.close()
                # The holders that lost their places were refused while the
                # cap was full, instead of each taking another holder's.
                self.assertGreater(holders.refused, 0)
                self.assertEqual(svc.stop()[0], 0)
                self.assertIn("to make room for", svc.stderr_text())

    def test_the_address_holding_the_most_connections_gives_one_up_first(self):
        svc = Instance(args=["--max-connections", "8", "--per-address", "6"]).start()
        self.addCleanup(svc.cleanup)
        early, crowd, newcomer = own_loopback_addresses(3)
        held = []
        self.addCleanup(lambda: [s.close() for s in held])
        # The early address's connection has waited longest, but the crowd
        # holds six of the eight places.
        for source in [early, early] + [crowd] * 6:
            held.append(socket.create_connection(("127.0.0.1", svc.port), timeout=10, source_address=(source, 0)))
            time.sleep(0.05)
        c = svc.client("test1", "pass1", source=newcomer, timeout=5)
        self.addCleanup(c.close)
        self.assertEqual(c.call("orvex.getUserDataStatus")["rt"], 0)
        # Each held connection has half a second to be closed; they are
        # watched together, so the wait is half a second, not one for each.
        closed, open_ = [], list(held)
        deadline = time.monotonic() + 0.5
        while open_ and time.monotonic() < deadline:
            for s in select.select(open_, [], [], max(0.0, deadline - time.monotonic()))[0]:
                open_.remove(s)
                if s.recv(1) == b"":
                    closed.append(s)
        self.assertEqual(len(closed), 1)
        self.assertIn(held.index(closed[0]), range(2, 8))


if __name__ == "__main__":
    unittest.main()
