"""The longer hostile runs: kills at any point of the store's life, and a
user's cards up to their cap."""

import http.client
import os
import random
import struct
import sys
import threading
import time
import unittest
import xmlrpc.client

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from instance import Instance, ServiceTest  # noqa: E402

USERS = (("test1", "pass1"), ("test2", "pass2"), ("test3", "pass3"))


def customize(value):
    return {"dt": struct.pack("<HHHH", value, 0, 0, 0)}


class Kills(unittest.TestCase):
    def writer(self, inst, login, password, answered, stop):
        """Writes 1, 2, 3 ... into the user's first customize field; the last
        answered value goes into answered[login]."""
        try:
            c = inst.client(login, password)
            value = 1
            while not stop.is_set():
                c.call("orvex.changeUserCustomize", customize(value))
                answered[login] = value
                value += 1
        except (OSError, xmlrpc.client.Error, AssertionError, http.client.HTTPException):
            pass  # the kill

    def test_a_kill_at_any_point_keeps_every_answered_write(self):
        rng = random.Random(int(os.environ.get("ORVEX_KILL_SEED", "0")) or None)
        inst = Instance()
        self.addCleanup(inst.cleanup)
        # Killed while the store is first made.
        for _ in range(3):
            inst.start(wait=False)
            time.sleep(rng.uniform(0.05, 0.3))
            inst.kill()
        for round_ in range(15):
            with self.subTest(round=round_):
                inst.start()
                for login, password in USERS:
                    c = inst.client(login, password)
                    c.call("orvex.changeUserCustomize", customize(0))
                    c.close()
                answered, stop = {}, threading.Event()
                threads = [threading.Thread(target=self.writer, args=(inst, login, pw, answered, stop))
                           for login, pw in USERS]
                for t in threads:
                    t.start()
                time.sleep(rng.uniform(0.1, 1.0))
                inst.kill()
                stop.set()
                for t in threads:
                    t.join(30)
                inst.start()
                for login, password in USERS:
                    c = inst.client(login, password)  # the login is served
                    stored = struct.unpack_from("<H", c.call("orvex.getUserData")["dt"], 134)[0]
                    last = answered.get(login, 0)
                    self.assertIn(stored, (last, last + 1), login)
                    c.close()
                self.assertEqual(inst.stop()[0], 0)


class Cards(ServiceTest):
    def test_cards_stop_at_the_cap_with_a_fault(self):
        c = self.logged_in()
        held = len(c.call("orvex.getUserCard", {"us": 1001})["ls"]) // 24
        for _ in range(1000 - held):
            c.call("orvex.spendItem", {"it": 3})
        self.assertEqual(c.fault("orvex.spendItem", {"it": 3}), -1104)
        self.assertEqual(len(c.call("orvex.getUserCard", {"us": 1001})["ls"]) // 24, 1000)


if __name__ == "__main__":
    unittest.main()
