"""Service-side matching between two logged-in users, and the reports."""

import struct
import time
import unittest

from instance import ServiceTest

REQUEST = bytes(66) + b"\1" + bytes(5)


class Matching(ServiceTest):
    def setUp(self):
        super().setUp()
        self.a = self.logged_in("test1")
        self.b = self.logged_in("test2")

    def pair(self):
        first = self.a.call("orvex.makeUserMatch", {"dt": REQUEST})["dt"]
        self.assertEqual(first, bytes(488))
        self.assertEqual(self.a.call("orvex.makeUserMatchConfirm", {"dt": REQUEST, "cn": 0})["dt"], bytes(488))
        rb = self.b.call("orvex.makeUserMatch", {"dt": REQUEST})["dt"]
        ra = self.a.call("orvex.makeUserMatchConfirm", {"dt": REQUEST, "cn": 1})["dt"]
        return ra, rb

    def test_pairing_crosswise(self):
        ra, rb = self.pair()
        self.assertEqual(ra[160:176], rb[160:176])
        self.assertNotEqual(ra[160:176], bytes(16))
        self.assertEqual(ra[370], rb[370])
        self.assertEqual(ra[370], ra[160] % 3)
        self.assertEqual((ra[369], rb[369]), (1, 0))
        ua = self.a.call("orvex.getUserData")["dt"]
        ub = self.b.call("orvex.getUserData")["dt"]
        self.assertEqual(ra[:160], ub[:160])
        self.assertEqual(rb[:160], ua[:160])
        self.assertEqual(ra[240:260].rstrip(b"\0"), ub[:ub.index(b"\0")])
        self.assertEqual(rb[240:260].rstrip(b"\0"), ua[:ua.index(b"\0")])
        self.assertEqual(struct.unpack_from("<i", ra, 388)[0], 1002)
        self.assertEqual(struct.unpack_from("<i", rb, 388)[0], 1001)
        self.assertEqual(struct.unpack_from("<4i", ra, 392), (100, -50, 100, -50))
        self.assertEqual(ra[408:432], rb[448:472])
        self.assertEqual(rb[408:432], ra[448:472])
        self.assertEqual(list(struct.unpack_from("<6h", ra, 408)), list(struct.unpack_from("<6i", ua, 176)))
        detail_b = self.b.call("orvex.getUserDetailData", {"us": 1002})["dt"]
        self.assertEqual(ra[380:384], detail_b[180:184])
        ka = self.a.call("orvex.startUserMatch", {"dt": bytes(8)})["dt"]
        self.assertEqual(ka, self.b.call("orvex.startUserMatchConfirm")["dt"])
        self.assertEqual(self.a.call("orvex.getIsExistUserMatch", {"us": 1002})["dt"], b"\1\0\0\0")
        self.svc.knob("match_gone", method="orvex.getIsExistUserMatch", count=1)
        self.assertEqual(self.a.call("orvex.getIsExistUserMatch", {"us": 1002})["dt"], bytes(4))
        self.b.call("orvex.cancelUserMatch")
        self.assertEqual(self.a.call("orvex.getIsExistUserMatch", {"us": 1002})["dt"], bytes(4))

    def test_cancel_dequeues(self):
        self.a.call("orvex.makeUserMatch", {"dt": REQUEST})
        _, state = self.svc.control(op="state")
        self.assertEqual(state["queue"], ["test1"])
        self.a.call("orvex.cancelUserMatch")
        _, state = self.svc.control(op="state")
        self.assertEqual(state["queue"], [])
        self.assertEqual(self.b.call("orvex.makeUserMatch", {"dt": REQUEST})["dt"], bytes(488))

    def test_a_user_who_has_gone_leaves_the_queue(self):
        def queue():
            return self.svc.control(op="state")[1]["queue"]

        # Unregistered: dequeued, unless another session of the same user lives.
        second = self.logged_in("test1")
        self.a.call("orvex.makeUserMatch", {"dt": REQUEST})
        second.exchange("/ps-unregister")
        self.assertEqual(queue(), ["test1"])
        self.a.exchange("/ps-unregister")
        self.assertEqual(queue(), [])
        self.assertEqual(self.b.call("orvex.makeUserMatch", {"dt": REQUEST})["dt"], bytes(488))
        self.b.call("orvex.cancelUserMatch")
        # Expired and never heard of again: dequeued at the next call.
        c = self.logged_in("test3")
        c.call("orvex.makeUserMatch", {"dt": REQUEST})
        self.assertEqual(queue(), ["test3"])
        self.svc.knob("session_expiry", 0.5)
        deadline = time.monotonic() + 0.7
        while time.monotonic() < deadline:
            self.b.exchange("/ps-keepalive")
            time.sleep(0.1)
        self.assertEqual(self.b.call("orvex.makeUserMatch", {"dt": REQUEST})["dt"], bytes(488))
        self.assertEqual(queue(), ["test2"])

    def test_reports_are_stored_byte_for_byte(self):
        self.pair()
        report = bytes(range(256)) + bytes(range(128))
        self.a.call("orvex.UploadConnectInfo", {"dt": report})
        self.b.call("orvex.ReportDisconnect", {"dt": struct.pack("<ihh", 1001, 3, 0)})
        _, state = self.svc.control(op="state")
        connect, = state["reports"]["connect"]
        disconnect, = state["reports"]["disconnect"]
        self.assertEqual((connect["user"], bytes.fromhex(connect["hex"])), ("test1", report))
        self.assertEqual(bytes.fromhex(disconnect["hex"]), struct.pack("<ihh", 1001, 3, 0))
        self.assertEqual(connect["match"], disconnect["match"])
        self.assertIsNotNone(connect["match"])

    def test_end_match_uses_the_match_result_and_ends_it(self):
        self.pair()
        fame_b = struct.unpack_from("<i", self.b.call("orvex.getUserData")["dt"], 140)[0]
        points_b = struct.unpack_from("<H", self.b.call("orvex.getMatchMenu")["dt"], 0)[0]
        r = self.b.call("orvex.endUserMatch", {"dt": struct.pack("<i", 1001) + bytes(292)})["dt"]
        # The versus took its cost (1 in the sample's configuration).
        self.assertEqual(struct.unpack_from("<H", self.b.call("orvex.getMatchMenu")["dt"], 0)[0], points_b - 1)
        self.assertEqual(struct.unpack_from("<ii", r, 344), (fame_b - 50, fame_b))
        # The change is marked present, or the client shows none (its fame 0).
        self.assertEqual(r[369], 1)
        self.assertEqual(self.b.call("orvex.endUserMatchConfirm")["dt"], r)
        # The control state names a player's fame (runs compare it before and after).
        self.assertEqual(self.svc.control(op="state", user="test2")[1]["fame"], fame_b - 50)
        self.assertEqual(r[160:320], self.a.call("orvex.getUserData")["dt"][:160])
        self.assertEqual(self.b.call("orvex.getIsExistUserMatch", {"us": 1001})["dt"], bytes(4))
        row = self.b.call("orvex.getUserHistory")["ls"][:176]
        self.assertEqual(struct.unpack_from("<i", row, 168)[0], 1001)

    def test_both_ends_carry_the_opponent(self):
        # The first end ends the match; the second player's result still
        # holds the opponent's record, and a repeated end holds none.
        self.pair()
        ua = self.a.call("orvex.getUserData")["dt"]
        ub = self.b.call("orvex.getUserData")["dt"]
        ra = self.a.call("orvex.endUserMatch", {"dt": struct.pack("<i", 1001) + bytes(292)})["dt"]
        rb = self.b.call("orvex.endUserMatch", {"dt": struct.pack("<i", 1001) + bytes(292)})["dt"]
        self.assertEqual(ra[160:320], ub[:160])
        self.assertEqual(rb[160:320], self.a.call("orvex.getUserData")["dt"][:160])
        self.assertNotEqual(rb[160:176], bytes(16))
        self.assertEqual(rb[160:176], ua[:16])
        again = self.b.call("orvex.endUserMatch", {"dt": struct.pack("<i", 1001) + bytes(292)})["dt"]
        self.assertEqual(again[160:320], bytes(160))


if __name__ == "__main__":
    unittest.main()
