"""Replies and requests checked against Python's xmlrpc.client."""

import struct
import unittest
import xmlrpc.client

from instance import ServiceTest

SERIAL_DT = bytes(8)

# method: (param, dt size or None for the getInitData blob, ls row size or None)
METHODS = {
    "getInitData": (None, None, None),
    "getUserDataStatus": (None, 8, None),
    "createUserData": ({"dt": bytes(272), "ci": "test1"}, 0, None),
    "getUserData": (None, 264, None),
    "getUserData2": ({"us": 1002}, 216, None),
    "getUserDetailData": ({"us": 2005}, 240, None),
    "getUserCustomize": (None, 8, None),
    "changeUserCustomize": ({"dt": bytes(8)}, 0, None),
    "deleteActMatchFlag": (None, 0, None),
    "getUserCard": ({"us": 1001}, 0, 24),
    "getUserItem": (None, 0, 8),
    "getUserSecretPlan": (None, 0, 8),
    "getUserParts": (None, 0, 16),
    "getUserPlayPoint": (None, 0, None),
    "getUserQuestbayCoin": (None, 0, None),
    "getUserCardGet": (None, 0, 8),
    "getUserDeck": (None, 288, None),
    "getUserDeckforEdit": ({"pm": 0}, 96, 24),
    "getUserHistory": (None, 0, 176),
    "makeUserMatch": ({"dt": bytes(66) + b"\1" + bytes(5)}, 488, None),
    "makeUserMatchConfirm": ({"dt": bytes(66) + b"\1" + bytes(5), "cn": 1}, 488, None),
    "readyUserMatch": (None, 0, 8),
    "startUserMatch": ({"dt": bytes(8)}, 8, None),
    "startUserMatchConfirm": (None, 8, None),
    "endUserMatch": ({"dt": bytes(296)}, 376, None),
    "endUserMatchConfirm": (None, 376, None),
    "cancelUserMatch": (None, 0, None),
    "getIsExistUserMatch": ({"us": 1002}, 4, None),
    "getMatchMenu": (None, 528, None),
    "startCpuMatch": (None, 0, None),
    "endCpuMatch": ({"us": 1}, 376, None),
    "getUserRanking": ({"dt": bytes(144) + struct.pack("<ii", -1, 0)}, 64, 176),
    "buyItem": ({"it": 1}, 0, None),
    "useItem": ({"it": 1}, 8, None),
    "spendItem": ({"it": 1}, 8, None),
    "UploadConnectInfo": ({"dt": bytes(384)}, 0, None),
    "ReportHarassment": ({"us": 1002}, 0, None),
    "ReportDisconnect": ({"dt": bytes(8)}, 0, None),
}


class Shapes(ServiceTest):
    def test_every_method_answers_in_its_shape(self):
        c = self.logged_in()
        cards = c.call("orvex.getUserCard", {"us": 1001})["ls"]
        serial = cards[0:8]
        other = cards[24:32]
        history = c.call("orvex.getUserHistory")["ls"]
        extra = {
            "removeUserCard": ({"dt": other + bytes(792) + struct.pack("<ii", 1, 0)}, 0, None),
            "composeUserCard": ({"dt": serial + struct.pack("<ii", -1, 1) + cards[48:56]}, 8, 24),
            "editUserDeck": ({"dt": cards[96:104] + bytes(40), "ev": 1}, 0, None),
            "getUserHistoryDetail": ({"hh": struct.unpack_from("<i", history, 4)[0],
                                      "hl": struct.unpack_from("<i", history, 0)[0]}, 608, None),
        }
        table = dict(METHODS, **extra)
        self.assertEqual(len(table), 42)
        for name, (param, dt_size, row) in table.items():
            with self.subTest(method=name):
                r = c.call("orvex." + name, param)
                self.assertEqual(list(r), ["rt", "sz", "po", "cd", "dt", "ls"])
                self.assertEqual(r["rt"], 0)
                if dt_size is not None:
                    self.assertEqual(len(r["dt"]), dt_size)
                if row is None:
                    self.assertEqual((r["sz"], r["ls"]), (0, b""))
                else:
                    count = struct.unpack_from("<i", r["dt"])[0] if name == "getUserRanking" else r["sz"]
                    self.assertEqual(count * row, len(r["ls"]))
                    self.assertEqual(r["sz"] * row, len(r["ls"]))

    def test_reply_size_knobs(self):
        c = self.logged_in()
        self.svc.knob("size", {"dt": 263}, method="orvex.getUserData", count=1)
        self.assertEqual(len(c.call("orvex.getUserData")["dt"]), 263)
        self.svc.knob("size", {"ls": 25}, method="orvex.getUserHistory", count=1)
        self.assertEqual(len(c.call("orvex.getUserHistory")["ls"]), 25)
        # A card list cut to its first five rows, with the count to match.
        full = c.call("orvex.getUserDeckforEdit", {"pm": 0})
        row = len(full["ls"]) // full["sz"]
        self.svc.knob("size", {"ls": 5 * row, "sz": 5}, method="orvex.getUserDeckforEdit", count=1)
        r = c.call("orvex.getUserDeckforEdit", {"pm": 0})
        self.assertEqual((r["sz"], r["ls"], r["dt"]), (5, full["ls"][:5 * row], full["dt"]))
        for sz in (1 << 29, -1):
            self.svc.knob("sz", sz, method="orvex.getUserCard", count=1)
            r = c.call("orvex.getUserCard", {"us": 1001})
            self.assertEqual((r["sz"], r["ls"]), (sz, b""))


CANONICAL = ("<?xml version=\"1.0\"?><methodCall><methodName>orvex.getUserDeckforEdit</methodName><params><param>"
             "<value><struct><member><name>pm</name><value><int>0</int></value></member></struct></value>"
             "</param></params></methodCall>")
CANONICAL_DT = ("<?xml version=\"1.0\"?><methodCall><methodName>orvex.changeUserCustomize</methodName><params>"
                "<param><value><struct><member><name>dt</name><value><base64>AwBGAAwAAAA=</base64></value>"
                "</member></struct></value></param></params></methodCall>")
CANONICAL_NIL = ("<?xml version=\"1.0\"?><methodCall><methodName>orvex.getUserDataStatus</methodName><params>"
                 "<param><value><nil/></value></param></params></methodCall>")


class Requests(ServiceTest):
    def test_canonical_hand_written_requests_are_accepted(self):
        c = self.logged_in()
        for body in (CANONICAL, CANONICAL_DT, CANONICAL_NIL):
            with self.subTest(body=body[40:90]):
                status, value = c.raw(body.encode())
                self.assertEqual(status, 200)
                self.assertIsInstance(value, dict)
        self.assertEqual(c.call("orvex.getUserCustomize")["dt"], bytes([3, 0, 70, 0, 12, 0, 0, 0]))

    def test_validation_table(self):
        c = self.logged_in()
        cases = [
            ("getUserData2", {}),                          # member missing
            ("getUserData2", {"us": "1002"}),              # mistyped
            ("getUserData2", {"us": 1002, "pm": 1}),       # not a member of the method
            ("getUserData", {"us": 1}),                    # parameterless method with a struct
            ("editUserDeck", {"ev": 1, "dt": bytes(48)}),  # out of order
            ("createUserData", {"ci": "test1", "dt": bytes(272)}),
            ("makeUserMatchConfirm", {"cn": 1, "dt": bytes(72)}),
            ("getUserDeckforEdit", None),
            ("getUserData2", [1002]),
            ("getUserDataStatus", {"xx": 1}),
        ]
        sizes = {"createUserData": (272, {"ci": "test1"}), "changeUserCustomize": (8, {}), "removeUserCard": (808, {}),
                 "editUserDeck": (48, {}), "makeUserMatch": (72, {}), "makeUserMatchConfirm": (72, {"cn": 0}),
                 "startUserMatch": (8, {}), "endUserMatch": (296, {}), "getUserRanking": (152, {}),
                 "UploadConnectInfo": (384, {}), "ReportDisconnect": (8, {})}
        for name, (size, rest) in sizes.items():
            for wrong in (0, size - 1, size + 1):
                cases.append((name, dict({"dt": bytes(wrong)}, **rest)))
        for n, length in ((1, 23), (1, 32), (0, 16), (101, 16 + 808)):
            cases.append(("composeUserCard", {"dt": bytes(8) + struct.pack("<ii", -1, n) + bytes(length - 16)}))
        for name, param in cases:
            with self.subTest(method=name, param=str(param)[:60]):
                self.assertEqual(c.fault("orvex." + name, param), -1100)
        # an <int> outside int32
        body = ("<?xml version=\"1.0\"?><methodCall><methodName>orvex.getUserData2</methodName><params><param>"
                "<value><struct><member><name>us</name><value><int>2147483648</int></value></member></struct>"
                "</value></param></params></methodCall>").encode()
        self.assertEqual(c.raw(body)[1].faultCode, -1100)
        # exactly one parameter
        body = xmlrpc.client.dumps((None, None), "orvex.getUserData", allow_none=True).encode()
        self.assertEqual(c.raw(body)[1].faultCode, -1100)
        body = xmlrpc.client.dumps((), "orvex.getUserData", allow_none=True).encode()
        self.assertEqual(c.raw(body)[1].faultCode, -1100)


if __name__ == "__main__":
    unittest.main()
