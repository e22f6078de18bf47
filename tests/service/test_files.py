"""Update files under /files/ and the script line that names them."""

import http.client
import os
import shutil
import sys
import tempfile
import time
import unittest
import zlib

from instance import ROOT, Instance

sys.path.insert(0, os.path.join(ROOT, "tools", "service"))
from svc.knobs import httpget_line  # noqa: E402


class Files(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="orvexsvc-files-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.data = bytes((k * 7) % 251 for k in range(10000))
        with open(os.path.join(self.folder, "patch1.bin"), "wb") as f:
            f.write(self.data)
        with open(os.path.join(os.path.dirname(self.folder), "outside.bin"), "wb") as f:
            f.write(b"secret")
        self.addCleanup(os.remove, os.path.join(os.path.dirname(self.folder), "outside.bin"))
        self.svc = Instance(args=["--files", self.folder]).start()
        self.addCleanup(self.svc.cleanup)

    def get(self, path):
        conn = http.client.HTTPConnection("127.0.0.1", self.svc.port, timeout=10)
        conn.request("GET", path)
        r = conn.getresponse()
        body = r.read()
        conn.close()
        return r.status, body

    def test_served_file_matches_the_script_line(self):
        line = httpget_line(os.path.join(self.folder, "patch1.bin"), self.svc.port)
        word, path, size, crc = line.split(" ")
        self.assertEqual(word, "HTTPGET")
        self.assertEqual(path, "/127.0.0.1:%d/files/patch1.bin" % self.svc.port)
        status, body = self.get(path[path.index("/", 1):])  # the URL is "http:/" + path
        self.assertEqual(status, 200)
        self.assertEqual(len(body), int(size))
        self.assertEqual(zlib.crc32(body), int(crc, 16))
        self.assertEqual(body, self.data)

    def open_stalled(self, ms, timeout):
        """Arms one stall of `ms` after 4000 bytes, starts a download and
        reads up to the stall: the connection, the response and the head."""
        self.svc.knob("stall", {"after": 4000, "ms": ms}, method="files", count=1)
        conn = http.client.HTTPConnection("127.0.0.1", self.svc.port, timeout=timeout)
        conn.request("GET", "/files/patch1.bin")
        r = conn.getresponse()
        self.assertEqual(r.status, 200)
        self.assertEqual(r.getheader("Content-Length"), "10000")
        return conn, r, r.read(4000)

    @staticmethod
    def read_rest(r):
        """The rest of a response and the seconds it took."""
        held_from = time.monotonic()
        rest = r.read()
        return rest, time.monotonic() - held_from

    def test_a_stalled_file_holds_after_its_first_bytes(self):
        conn, r, head = self.open_stalled(800, timeout=10)
        rest, held = self.read_rest(r)
        conn.close()
        self.assertEqual(head + rest, self.data)
        self.assertGreaterEqual(held, 0.7)
        # Used up: the next download runs straight through.
        self.assertEqual(self.get("/files/patch1.bin"), (200, self.data))

    def test_a_released_stall_sends_the_rest_at_once(self):
        conn, r, head = self.open_stalled(60000, timeout=30)
        self.assertEqual(self.svc.control(op="release")[0], 200)
        rest, held = self.read_rest(r)
        conn.close()
        self.assertEqual(head + rest, self.data)
        self.assertLess(held, 30)
        # Setting the knob again arms the hold again.
        conn, r, head = self.open_stalled(800, timeout=10)
        rest, held = self.read_rest(r)
        conn.close()
        self.assertEqual(head + rest, self.data)
        self.assertGreaterEqual(held, 0.7)

    def test_traversal_names_give_404(self):
        for path in ("/files/../outside.bin", "/files/%2e%2e/outside.bin", "/files/..%2foutside.bin",
                     "/files/", "/files/nothing.bin", "/files/%2e%2e", "/other/patch1.bin"):
            with self.subTest(path=path):
                self.assertEqual(self.get(path)[0], 404)


if __name__ == "__main__":
    unittest.main()
