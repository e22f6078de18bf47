"""Registrations that never log in, by the hundred thousand, from many
client addresses: the service's memory stays bounded."""

import http.client
import os
import sys
import threading
import unittest
import xmlrpc.client

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from instance import Instance, own_loopback_addresses  # noqa: E402

TOTAL = 200000
THREADS = 4
SOURCES = 40  # 40 x 256 sessions a source: past the cap in all


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS for %d" % pid)


class Registrations(unittest.TestCase):
    def register(self, svc, sources, count, statuses):
        conns = [http.client.HTTPConnection("127.0.0.1", svc.port, timeout=30, source_address=(s, 0))
                 for s in sources]
        try:
            for k in range(count):
                conn = conns[k % len(conns)]
                conn.request("POST", "/ps-register", headers={"X-PS-App": "orvex/1/1"})
                r = conn.getresponse()
                r.read()
                statuses[r.status] = statuses.get(r.status, 0) + 1
        finally:
            for c in conns:
                c.close()

    def run_batch(self, svc, sources, count):
        statuses = [{} for _ in range(THREADS)]
        share = len(sources) // THREADS
        threads = [threading.Thread(target=self.register,
                                    args=(svc, sources[k * share:(k + 1) * share], count // THREADS, statuses[k]))
                   for k in range(THREADS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        out = {}
        for s in statuses:
            for status, n in s.items():
                out[status] = out.get(status, 0) + n
        self.assertEqual(sum(out.values()), count, out)
        return out

    def test_registrations_without_a_login_leave_memory_bounded(self):
        svc = Instance().start()
        self.addCleanup(svc.cleanup)
        player = svc.client("test1", "pass1")
        player.close()
        sources = own_loopback_addresses(SOURCES)
        # The first half fills the caps (and the request log, itself capped).
        first = self.run_batch(svc, sources, TOTAL // 2)
        before = resident_kib(svc.proc.pid)
        second = self.run_batch(svc, sources, TOTAL // 2)
        after = resident_kib(svc.proc.pid)
        # Another 100,000 registrations take no memory to speak of: past the
        # caps they are refused.
        self.assertLess(after - before, 8 * 1024, "resident %d KiB, then %d KiB" % (before, after))
        self.assertLessEqual(first.get(200, 0) + second.get(200, 0), 8192)
        self.assertEqual(set(first) | set(second), {200, 503})
        # A session that logged in before goes on.
        call = xmlrpc.client.dumps((None,), "orvex.getUserDataStatus", allow_none=True).encode()
        status, _, body = svc.post("/ps-rpc", call, {"X-PS-Session": player.token})
        self.assertEqual(status, 200)
        self.assertEqual(xmlrpc.client.loads(body, use_builtin_types=True)[0][0]["rt"], 0)
        self.assertEqual(svc.stop()[0], 0)


if __name__ == "__main__":
    unittest.main()
