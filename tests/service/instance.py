"""Starts one service instance per test: ephemeral ports, a temporary state
folder, the ready line within 10 s, and stop by its own pid."""

import http.client
import json
import os
import random
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import xmlrpc.client

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SERVICE = os.path.join(ROOT, "tools", "service", "orvexsvc.py")
PD = [{"pc": 1028001, "sc": 0, "pl": 1}]


def own_loopback_address():
    """A client address of this run's own in 127.0.0.0/8 (never 127.0.0.1),
    so that runs side by side do not share one."""
    r = random.SystemRandom()
    return "127.%d.%d.%d" % (r.randint(1, 254), r.randint(0, 255), r.randint(1, 254))


def own_loopback_addresses(count):
    """`count` client addresses of this run's own, side by side in one
    127.a.b.0/24 (never 127.0.0.1)."""
    r = random.SystemRandom()
    first = r.randint(1, 254 - count)
    net = "127.%d.%d." % (r.randint(1, 254), r.randint(0, 255))
    return [net + str(first + k) for k in range(count)]


def sample_dir():
    d = os.environ.get("ORVEX_SAMPLE_DIR")
    if not d or not os.path.isdir(os.path.join(d, "service")):
        raise unittest.SkipTest("ORVEX_SAMPLE_DIR has no service/ folder")
    return d


class Instance:
    def __init__(self, state=None, args=(), seed=None, preexec=None):
        self.own_state = state is None
        self.state = state or tempfile.mkdtemp(prefix="orvexsvc-")
        self.args = list(args)
        self.preexec = preexec
        self.log_file = None
        if seed is not None:
            self.args += ["--seed", str(seed)]
        self.proc = None

    def start(self, wait=True):
        cmd = [sys.executable, SERVICE, "--data", sample_dir(), "--state", self.state, "--http", "127.0.0.1:0",
               "--match", "127.0.0.1:0", "--control"] + self.args
        # The log goes to a file: a pipe nobody reads would stall the service.
        if self.log_file is not None:
            self.log_file.close()
        self.log_file = tempfile.TemporaryFile(prefix="orvexsvc-log-")
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=self.log_file, stdin=subprocess.DEVNULL,
                                     preexec_fn=self.preexec)
        if not wait:
            return self
        ready, _, _ = select.select([self.proc.stdout], [], [], 10)
        line = self.proc.stdout.readline() if ready else b""
        if not line:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("no ready line within 10 s; stderr:\n" + self.stderr_text())
        self.ready = json.loads(line)
        self.port = self.ready["http"]
        self.match_port = self.ready["match"]
        return self

    def stop(self):
        """SIGTERM by pid; returns (exit code, seconds it took)."""
        if self.proc is None or self.proc.poll() is not None:
            return (self.proc.returncode if self.proc else None), 0.0
        t = time.monotonic()
        os.kill(self.proc.pid, signal.SIGTERM)
        try:
            code = self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            code = self.proc.wait()
        self.proc.stdout.close()
        return code, time.monotonic() - t

    def kill(self):
        """SIGKILL by pid, and the wait for it."""
        if self.proc is not None and self.proc.poll() is None:
            os.kill(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
            self.proc.stdout.close()

    def stderr_text(self):
        """What the service wrote to its standard error so far."""
        if self.log_file is None:
            return ""
        self.log_file.seek(0)
        return self.log_file.read().decode("utf-8", "replace")

    def cleanup(self):
        self.stop()
        if self.log_file is not None:
            self.log_file.close()
            self.log_file = None
        if self.own_state:
            shutil.rmtree(self.state, ignore_errors=True)

    # ---- HTTP helpers ----------------------------------------------------------

    def post(self, path, body=b"", headers=None, app="orvex/1/1", host=None, source=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10,
                                          source_address=(source, 0) if source else None)
        h = {} if app is None else {"X-PS-App": app, "Content-Type": "text/xml; charset=utf-8"}
        h.update(headers or {})
        h = {k: v for k, v in h.items() if v is not None}  # None: the header is left out
        conn.request("POST", path, body=body, headers=h)
        r = conn.getresponse()
        data = r.read()
        conn.close()
        return r.status, dict(r.getheaders()), data

    def control(self, **req):
        status, _, body = self.post("/control", json.dumps(req).encode(), app=None)
        return status, (json.loads(body) if body else None)

    def knob(self, knob, value=True, method=None, count=None):
        status, _ = self.control(op="set", knob=knob, value=value, method=method, count=count)
        assert status == 200, status

    def client(self, login=None, password=None, source=None, timeout=10):
        c = Client(self, source, timeout)
        if login:
            c.login(login, password)
        return c


class Client:
    """One registered session over a persistent connection."""

    def __init__(self, inst, source=None, timeout=10):
        self.inst = inst
        self.conn = http.client.HTTPConnection("127.0.0.1", inst.port, timeout=timeout,
                                               source_address=(source, 0) if source else None)
        self.token = None
        self.register()

    def exchange(self, path, body=b"", token=True):
        h = {"X-PS-App": "orvex/1/1"}
        if token and self.token:
            h["X-PS-Session"] = self.token
        if body:
            h["Content-Type"] = "text/xml; charset=utf-8"
        self.conn.request("POST", path, body=body, headers=h)
        r = self.conn.getresponse()
        return r, r.read()

    def register(self):
        r, _ = self.exchange("/ps-register", token=False)
        assert r.status == 200, r.status
        self.token = r.getheader("X-PS-Session")

    def raw(self, body):
        """Posts a methodCall body; (status, parsed value or Fault)."""
        r, data = self.exchange("/ps-rpc", body)
        if r.status != 200:
            return r.status, None
        try:
            return 200, xmlrpc.client.loads(data, use_builtin_types=True)[0][0]
        except xmlrpc.client.Fault as f:
            return 200, f

    def call(self, method, param=None):
        body = xmlrpc.client.dumps((param,), method, allow_none=True).encode("utf-8")
        status, value = self.raw(body)
        if status != 200:
            raise AssertionError("HTTP %d for %s" % (status, method))
        if isinstance(value, xmlrpc.client.Fault):
            raise value
        return value

    def fault(self, method, param=None):
        """The fault code of a call expected to fail."""
        try:
            self.call(method, param)
        except xmlrpc.client.Fault as f:
            return f.faultCode
        return None

    def login(self, login, password):
        self.call(".negotiation", {"pd": PD})
        a = self.call(".authentication", {"id": login, "pw": password, "pd": PD})
        assert self.call(".login", {"ac": a["ac"][0]["ac"], "wn": a["wn"]}) == "welcome"
        return a

    def close(self):
        self.conn.close()


class ServiceTest(unittest.TestCase):
    """Test cases sharing one instance per class in self.svc; every test
    starts from the seed (the control reset: store, knobs, log, sessions,
    tickets and the random generator)."""

    instance_args = ()

    @classmethod
    def setUpClass(cls):
        cls.svc = Instance(args=cls.instance_args).start()

    @classmethod
    def tearDownClass(cls):
        cls.svc.cleanup()

    def setUp(self):
        status, _ = self.svc.control(op="reset")
        self.assertEqual(status, 200)

    def logged_in(self, login="test1", password=None):
        c = self.svc.client(login, password or login.replace("test", "pass"))
        self.addCleanup(c.close)
        return c
