"""Negotiation, authentication and login."""

import unittest

from instance import PD, ServiceTest


class SessionCalls(ServiceTest):
    def test_negotiation(self):
        c = self.svc.client()
        self.addCleanup(c.close)
        self.assertEqual(c.call(".negotiation", {"pd": PD}), {"ok": 1, "pd": [], "mg": ""})
        for bad in ({}, {"pd": []}, {"pd": [{"pc": 1028000, "sc": 0, "pl": 1}]},
                    {"pd": [{"pc": 1028001, "sc": 0, "pl": 0}]}, {"pd": [{"pc": 1028001, "pl": 1}]},
                    {"pd": [{"sc": 0, "pc": 1028001, "pl": 1}]}, {"pd": PD + PD}, None):
            with self.subTest(param=bad):
                self.assertEqual(c.fault(".negotiation", bad), -1100)

    def test_negotiation_knobs(self):
        c = self.svc.client()
        self.addCleanup(c.close)
        self.svc.knob("negotiation", {"ok": 0, "mg": None}, count=1)
        self.assertEqual(c.call(".negotiation", {"pd": PD}), {"ok": 0, "pd": []})
        self.svc.knob("negotiation", {"ok": 0, "mg": "one\n^p\ntwo\n^p\n"}, count=1)
        self.assertEqual(c.call(".negotiation", {"pd": PD})["mg"], "one\n^p\ntwo\n^p\n")
        self.svc.knob("update", {"level": 3, "script": "VERSION 3\n", "forced": 1})
        self.assertEqual(c.call(".negotiation", {"pd": PD})["pd"],
                         [{"pc": 1028001, "sc": 0, "pl": 3, "ps": "VERSION 3\n", "fr": 1}])
        self.assertEqual(c.call(".negotiation", {"pd": [{"pc": 1028001, "sc": 0, "pl": 3}]})["pd"], [])

    def test_authentication_and_login(self):
        c = self.svc.client()
        self.addCleanup(c.close)
        self.assertEqual(c.fault(".authentication", {"id": "test1", "pw": "wrong", "pd": PD}), -1002)
        self.assertEqual(c.fault(".authentication", {"id": "nobody", "pw": "pass1", "pd": PD}), -1002)
        self.assertEqual(c.fault(".login", {"ac": "srv-a", "wn": [7, 11, 13]}), -1102)
        a = c.call(".authentication", {"id": "test1", "pw": "pass1", "pd": PD})
        self.assertEqual(a["wn"], [7, 11, 13])
        self.assertEqual(a["ac"], [{"pc": 1028001, "ax": 1, "ac": "srv-a", "st": 1, "et": "19"},
                                   {"pc": 1028001, "ax": 2, "ac": "srv-b", "st": 1, "et": "28"},
                                   {"pc": 1028000, "ax": 3, "ac": "srv-c", "st": 1, "et": "10"}])
        self.assertEqual((a["mg"], a["pd"]), ("", []))
        self.assertEqual(c.fault("orvex.getUserDataStatus"), -1102)
        for bad in ({"ac": "srv-x", "wn": [7, 11, 13]}, {"ac": "srv-a", "wn": [7, 11]},
                    {"ac": "srv-a", "wn": [13, 11, 7]}, {"wn": [7, 11, 13], "ac": "srv-a"}):
            with self.subTest(param=bad):
                self.assertEqual(c.fault(".login", bad), -1100)
        self.assertEqual(c.call(".login", {"ac": "srv-b", "wn": [7, 11, 13]}), "welcome")
        self.assertEqual(len(c.call("orvex.getUserDataStatus")["dt"]), 8)

    def test_authentication_knob_changes_the_entries_login_checks(self):
        c = self.svc.client()
        self.addCleanup(c.close)
        entries = [{"pc": 1028000, "ax": 9, "ac": "other", "st": 5, "et": "x"}]
        self.svc.knob("authentication", {"ac": entries, "wn": [1]}, count=1)
        a = c.call(".authentication", {"id": "test2", "pw": "pass2", "pd": PD})
        self.assertEqual((a["ac"], a["wn"]), (entries, [1]))
        self.assertEqual(c.fault(".login", {"ac": "srv-a", "wn": [1]}), -1100)
        self.assertEqual(c.call(".login", {"ac": "other", "wn": [1]}), "welcome")


if __name__ == "__main__":
    unittest.main()
