"""The game's requests read back by Python's xmlrpc.client: every sender's
request (written by rpc_request_dump) has exactly the members of its method,
in the wire order, with their types and values."""

import os
import subprocess
import tempfile
import unittest
import xmlrpc.client


def blob(n):
    return bytes((i * 7 + 1) & 0xFF for i in range(n))


def compose_blob():
    b = bytearray(blob(64))
    b[12:16] = (3).to_bytes(4, "little")
    return bytes(b[:40])  # n = 3: 16 + 8 * 3 bytes go out


NIL = None  # the parameterless request: one empty value
EXPECTED = {
    "getInitData": NIL,
    "getUserDataStatus": NIL,
    "createUserData": [("dt", blob(272)), ("ci", "driver01")],
    "getUserData": NIL,
    "getUserData2": [("us", 1001)],
    "getUserDetailData": [("us", 1002)],
    "changeUserCustomize": [("dt", blob(8))],
    "deleteActMatchFlag": NIL,
    "getUserCard": [("us", 1003)],
    "removeUserCard": [("dt", blob(808))],
    "getUserSecretPlan": NIL,
    "getUserParts": NIL,
    "getUserCardGet": NIL,
    "getUserDeckforEdit": [("pm", 2)],
    "editUserDeck": [("dt", blob(48)), ("ev", 1)],
    "getUserHistory": NIL,
    "getUserHistoryDetail": [("hh", 1), ("hl", 5)],
    "makeUserMatch": [("dt", blob(72))],
    "makeUserMatchConfirm": [("dt", blob(72)), ("cn", 3)],
    "readyUserMatch": NIL,
    "startUserMatch": [("dt", blob(8))],
    "startUserMatchConfirm": NIL,
    "endUserMatch": [("dt", blob(296))],
    "endUserMatchConfirm": NIL,
    "cancelUserMatch": NIL,
    "getIsExistUserMatch": [("us", 1004)],
    "getMatchMenu": NIL,
    "startCpuMatch": NIL,
    "endCpuMatch": [("us", 1)],
    "getUserRanking": [("dt", blob(152))],
    "spendItem": [("it", 9)],
    "composeUserCard": [("dt", compose_blob())],
    "UploadConnectInfo": [("dt", blob(384))],
    "ReportDisconnect": [("dt", blob(8))],
}
WIRE_ORDER = ["fn", "dt", "us", "pm", "ut", "ch", "cl", "hh", "hl", "it", "cn", "ag", "ev", "ci"]


class XmlRpcCrossCheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        tool = os.environ.get("ORVEX_RPC_REQUEST_DUMP")
        if not tool:
            raise unittest.SkipTest("ORVEX_RPC_REQUEST_DUMP is not set")
        cls.dir = tempfile.TemporaryDirectory()
        subprocess.run([tool, cls.dir.name], check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_every_sender_wrote_one_request(self):
        names = sorted(f[:-4] for f in os.listdir(self.dir.name) if f.endswith(".xml"))
        self.assertEqual(names, sorted(EXPECTED))

    def test_members_names_order_types_and_values(self):
        for method, want in EXPECTED.items():
            with self.subTest(method=method):
                with open(os.path.join(self.dir.name, method + ".xml"), "rb") as f:
                    params, name = xmlrpc.client.loads(f.read(), use_builtin_types=True)
                self.assertEqual(name, "orvex." + method)
                self.assertEqual(len(params), 1)
                if want is NIL:
                    self.assertIsNone(params[0])
                    continue
                self.assertIsInstance(params[0], dict)
                got = list(params[0].items())
                self.assertEqual([k for k, _ in got], [k for k, _ in want])
                self.assertEqual([k for k, _ in got], sorted((k for k, _ in got), key=WIRE_ORDER.index))
                for (k, v), (_, w) in zip(got, want):
                    self.assertIs(type(v), type(w), k)
                    self.assertEqual(v, w, k)


if __name__ == "__main__":
    unittest.main()
