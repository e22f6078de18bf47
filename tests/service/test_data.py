"""User data, initial data and the seed."""

import os
import struct
import unittest

from instance import Instance, ServiceTest, sample_dir

TABLES = [("CAdjustParamElement.bin", 1), ("CNetCardElement.bin", 79), ("CNetItemElement.bin", 152),
          ("CHisakuElement.bin", 16), ("CTacticsElement.bin", 60), ("CHeikaElement.bin", 32),
          ("CNetPartsElement.bin", 41), ("CNetComposeElement.bin", 16)]


def sample(name):
    with open(os.path.join(sample_dir(), "service", name), "rb") as f:
        return f.read()


def tables(blob):
    out = []
    for i, (name, row) in enumerate(TABLES):
        count, offset = struct.unpack_from("<ii", blob, 712 + 8 * i)
        out.append((count, offset, count * row))
    return out


class InitData(ServiceTest):
    def test_layout_and_tables_are_the_sample_blobs(self):
        blob = self.logged_in().call("orvex.getInitData")["dt"]
        self.assertEqual(blob[:528], sample("CNetEvent.bin"))
        self.assertEqual(blob[528:712], sample("CNetConfig.bin"))
        ends = []
        for (name, row), (count, offset, size) in zip(TABLES, tables(blob)):
            with self.subTest(table=name):
                self.assertGreaterEqual(offset, 776)
                self.assertLessEqual(offset + size, len(blob))
                self.assertEqual(blob[offset:offset + size], sample(name))
                ends.append((offset, offset + size))
        self.assertEqual(tables(blob)[0][0], len(sample("CAdjustParamElement.bin")))  # bytes, not rows
        self.assertEqual(ends[0][0], 776)
        self.assertEqual([e for _, e in ends[:-1]], [s for s, _ in ends[1:]])  # contiguous, in order
        self.assertEqual(ends[-1][1], len(blob))

    def test_tuning_knob_changes_exactly_the_given_ids(self):
        c = self.logged_in()
        plain = c.call("orvex.getInitData")["dt"]
        self.svc.knob("tuning", {"390": 1500, "396": 50})
        tuned = c.call("orvex.getInitData")["dt"]
        _, offset, size = tables(plain)[0]
        changed = {}
        for at in range(offset + 24, offset + size, 8):
            key, before = struct.unpack_from("<ii", plain, at)
            after = struct.unpack_from("<ii", tuned, at)[1]
            if before != after:
                changed[key] = after
        self.assertEqual(changed, {390: 1500, 396: 50})
        self.assertEqual(plain[:offset] + plain[offset + size:], tuned[:offset] + tuned[offset + size:])

    def test_offsets_outside_the_blob(self):
        c = self.logged_in()
        self.svc.knob("init_offset", {"table": 3}, count=1)
        blob = c.call("orvex.getInitData")["dt"]
        self.assertEqual(tables(blob)[3][1], len(blob))


class UserData(ServiceTest):
    def test_fresh_user_has_no_data_until_created(self):
        c = self.logged_in("fresh", "fresh")
        self.assertEqual(c.call("orvex.getUserDataStatus")["dt"], bytes(8))
        self.assertEqual(c.fault("orvex.getUserData"), -1003)
        self.assertEqual(c.fault("orvex.createUserData", {"dt": bytes(272), "ci": "test1"}), -1100)
        c.call("orvex.createUserData", {"dt": bytes(272), "ci": "fresh"})
        self.assertEqual(c.call("orvex.getUserDataStatus")["dt"][0], 1)
        user = c.call("orvex.getUserData")["dt"]
        self.assertEqual(user[:6], b"fresh\0")
        self.assertEqual(struct.unpack_from("<i", user, 160)[0], 1004)
        self.assertEqual(c.call("orvex.getUserHistory")["sz"], 0)
        self.assertEqual(c.call("orvex.getUserCard", {"us": 1004})["sz"], 36)

    def test_seed_users(self):
        names = {}
        serials = []
        for login, uid in (("test1", 1001), ("test2", 1002), ("test3", 1003)):
            c = self.logged_in(login)
            user = c.call("orvex.getUserData")["dt"]
            self.assertEqual(struct.unpack_from("<i", user, 160)[0], uid)
            names[login] = user[:user.index(b"\0")]
            self.assertEqual(user[:8], c.call("orvex.getUserData2", {"us": uid})["dt"][:8])
            ls = c.call("orvex.getUserCard", {"us": uid})["ls"]
            rows = [ls[k:k + 24] for k in range(0, len(ls), 24)]
            self.assertEqual(len(rows), 36)
            self.assertEqual(struct.unpack_from("<H", user, 164)[0], 36)
            for k, row in enumerate(rows):
                self.assertEqual(struct.unpack_from("<i", row, 8)[0], k)
                serials.append(row[:8])
            deck = struct.unpack_from("<6i", user, 176)
            self.assertEqual(list(deck), [struct.unpack_from("<H", r, 16)[0] for r in rows[:6]])
            self.assertEqual(c.call("orvex.getUserHistory")["sz"], 8)
        self.assertEqual(len(set(serials)), len(serials))
        self.assertEqual(len(set(names.values())), 3)
        for n in names.values():
            n.decode("cp932")
            self.assertFalse(n.isascii())


class SameSeed(unittest.TestCase):
    def test_two_instances_with_one_seed_draw_the_same_card(self):
        drawn = []
        for _ in range(2):
            svc = Instance(seed=7).start()
            self.addCleanup(svc.cleanup)
            c = svc.client("test1", "pass1")
            drawn.append(c.call("orvex.spendItem", {"it": 2})["dt"])
            c.close()
        self.assertEqual(drawn[0], drawn[1])


if __name__ == "__main__":
    unittest.main()
