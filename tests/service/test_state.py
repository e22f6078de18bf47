"""The methods that change the store, each checked by the fetch after it."""

import struct
import unittest

from instance import ServiceTest

END = struct.Struct("<i")


def rows(ls, size=24):
    return [ls[k:k + size] for k in range(0, len(ls), size)]


class State(ServiceTest):
    def setUp(self):
        super().setUp()
        self.c = self.logged_in()

    def owned(self):
        return rows(self.c.call("orvex.getUserCard", {"us": 1001})["ls"])

    def user(self):
        return self.c.call("orvex.getUserData")["dt"]

    def test_edit_deck(self):
        cards = self.owned()
        picks = [cards[k] for k in (10, 20, 30)]
        self.c.call("orvex.editUserDeck", {"dt": b"".join(p[:8] for p in picks) + bytes(24), "ev": 1})
        block = self.c.call("orvex.getUserDeckforEdit", {"pm": 0})["dt"]
        self.assertEqual(struct.unpack_from("<12i", block), (10, 0, 20, 0, 30, 0, -1, -1, -1, -1, -1, -1))
        self.assertEqual(block[48:], bytes(48))
        masters = [struct.unpack_from("<H", p, 16)[0] for p in picks]
        self.assertEqual(list(struct.unpack_from("<6i", self.user(), 176)), masters + [-1, -1, -1])
        unknown = struct.pack("<Ii", 12345, 0)
        self.assertEqual(self.c.fault("orvex.editUserDeck", {"dt": unknown + bytes(40)}), -1103)
        self.assertEqual(self.c.fault("orvex.editUserDeck", {"dt": picks[0][:8] * 2 + bytes(32)}), -1100)
        self.assertEqual(self.c.call("orvex.getUserDeckforEdit", {"pm": 0})["dt"], block)

    def test_get_user_deck_answers_the_users_saved_deck(self):
        cards = self.owned()
        slots = [cards[10], None, cards[20], cards[30], None, cards[5]]
        saved = b"".join(bytes(8) if c is None else c[:8] for c in slots)
        self.c.call("orvex.editUserDeck", {"dt": saved, "ev": 1})
        # The saved serials, then each slot's owned card as listed, then zeros.
        expect = saved + b"".join(bytes(24) if c is None else c for c in slots)
        expect += bytes(288 - len(expect))
        self.assertEqual(self.c.call("orvex.getUserDeck")["dt"], expect)
        self.assertEqual(self.c.call("orvex.getUserDeck", {"pm": 0})["dt"], expect)
        # A removed card leaves its slot.
        self.c.call("orvex.removeUserCard", {"dt": cards[20][:8] + bytes(792) + struct.pack("<ii", 1, 0)})
        after = {c[:8]: c for c in self.owned()}
        slots[2] = None
        expect = b"".join(bytes(8) if c is None else c[:8] for c in slots)
        expect += b"".join(bytes(24) if c is None else after[c[:8]] for c in slots)
        self.assertEqual(self.c.call("orvex.getUserDeck")["dt"], expect + bytes(288 - len(expect)))
        # Another user's answer is that user's own deck (the seed's first six cards).
        other = self.logged_in("test2")
        own = rows(other.call("orvex.getUserCard", {"us": 1002})["ls"])[:6]
        deck = other.call("orvex.getUserDeck")["dt"]
        self.assertEqual(deck[:48], b"".join(c[:8] for c in own))
        self.assertEqual(deck[48:192], b"".join(own))
        self.assertEqual(self.c.call("orvex.getUserDeck")["dt"][:48], expect[:48])
        anonymous = self.svc.client()
        self.addCleanup(anonymous.close)
        self.assertEqual(anonymous.fault("orvex.getUserDeck"), -1102)

    def test_customize(self):
        self.c.call("orvex.changeUserCustomize", {"dt": bytes([3, 0, 0x46, 0, 0x0C, 0, 0, 0])})
        self.assertEqual(struct.unpack_from("<3H", self.user(), 134), (3, 70, 12))

    def test_spend_item(self):
        self.c.call("orvex.endUserMatch", {"dt": END.pack(1001) + bytes(292)})
        self.assertEqual(self.user()[256], 1)
        before = self.owned()
        held = struct.unpack_from("<H", self.user(), 164)[0]
        self.svc.knob("draw_card", 42, method="orvex.spendItem", count=1)
        self.assertEqual(self.c.call("orvex.spendItem", {"it": 3})["dt"], bytes([0x2A, 0, 0, 0, 0, 0, 0, 0]))
        after = self.owned()
        self.assertEqual(len(after), len(before) + 1)
        new = after[-1]
        self.assertEqual(struct.unpack_from("<iiHB", new, 8), (len(before), 0, 42, 0))
        self.assertNotIn(new[:8], [c[:8] for c in before])
        self.assertEqual(struct.unpack_from("<H", self.user(), 164)[0], held + 1)
        self.assertEqual(self.user()[256], 0, "the won battle's reward was given")
        got = rows(self.c.call("orvex.getUserCardGet")["ls"], 8)
        self.assertIn(42, [struct.unpack_from("<h", g, 4)[0] for g in got])
        self.assertEqual(self.c.fault("orvex.spendItem", {"it": 99}), -1103)

    def test_remove_cards(self):
        cards = self.owned()
        gone = cards[2]  # in deck slot 2
        self.c.call("orvex.removeUserCard", {"dt": gone[:8] + bytes(792) + struct.pack("<ii", 1, 0)})
        after = self.owned()
        self.assertEqual(len(after), len(cards) - 1)
        self.assertNotIn(gone[:8], [c[:8] for c in after])
        self.assertEqual(struct.unpack_from("<i", self.user(), 176 + 8)[0], -1)
        self.assertEqual(struct.unpack_from("<ii", self.c.call("orvex.getUserDeckforEdit", {"pm": 0})["dt"], 16),
                         (-1, -1))
        for n in (0, 101):
            self.assertEqual(self.c.fault("orvex.removeUserCard", {"dt": bytes(800) + struct.pack("<ii", n, 0)}),
                             -1100)
        self.assertEqual(
            self.c.fault("orvex.removeUserCard", {"dt": struct.pack("<Ii", 777, 0) + bytes(792) + b"\1" + bytes(7)}),
            -1103)

    def compose(self, base, materials):
        dt = base[:8] + struct.pack("<ii", -1, len(materials)) + b"".join(m[:8] for m in materials)
        return self.c.call("orvex.composeUserCard", {"dt": dt})

    def test_fusion(self):
        # Sample recipe 0: masters 0 and 10 (condition -1) give 100; owned cards 0 and 2 hold them.
        cards = self.owned()
        self.assertEqual([struct.unpack_from("<H", cards[k], 16)[0] for k in (0, 2)], [0, 10])
        r = self.compose(cards[2], [cards[0]])
        result, index = struct.unpack_from("<ii", r["dt"])
        self.assertEqual(result, 100)
        after = rows(r["ls"])
        self.assertEqual(len(after), len(cards) - 1)
        self.assertEqual(index, len(after) - 1)
        self.assertEqual(struct.unpack_from("<H", after[index], 16)[0], 100)
        self.assertEqual(after, self.owned())
        self.assertNotIn(cards[0][:8], [c[:8] for c in after])

    def test_reinforcement(self):
        cards = self.owned()
        base, mats = cards[1], [cards[3], cards[4], cards[5]]  # masters 5, 15, 20, 25
        exp = struct.unpack_from("<i", base, 12)[0]
        r = self.compose(base, mats)
        marker, added = struct.unpack_from("<ii", r["dt"])
        self.assertEqual(marker, -1)
        # base 5 (rarity 5 & 3 = 1); materials' rarities 15%6=3, 20%6=2, 25%6=1; levels from 800, 1200, 1800
        config = self.c.call("orvex.getInitData")["dt"][528:712]
        table = struct.unpack_from("<16i", config, 12)
        level = lambda e: 1 + sum(e >= t for t in struct.unpack_from("<8i", config, 84))
        pct = struct.unpack_from("<I", config, 80)[0]
        gain = sum(int(level(struct.unpack_from("<i", m, 12)[0]) * table[4 * 1 + (struct.unpack_from("<H", m, 16)[0] % 6 & 3)] * pct / 100.0) for m in mats)
        cap = struct.unpack_from("<8i", config, 84)[(base[18] or 1) - 1]
        self.assertEqual(added, min(exp + gain, cap) - exp)
        self.assertGreater(added, 0)
        after = {c[:8]: c for c in rows(r["ls"])}
        self.assertEqual(len(after), len(cards) - 3)
        self.assertEqual(struct.unpack_from("<i", after[base[:8]], 12)[0], exp + added)

    def test_reinforcement_is_capped(self):
        cards = self.owned()
        base = cards[8]  # experience 4000, cap level 9 -> threshold (9 - 1) % 8 = 0, 100: beyond the cap
        r = self.compose(base, [cards[9]])
        self.assertEqual(struct.unpack_from("<ii", r["dt"]), (-1, 0))

    def test_delete_act_match_flag_and_end_match(self):
        user = self.user()
        fame, wins = struct.unpack_from("<i", user, 140)[0], struct.unpack_from("<i", user, 152)[0]
        r = self.c.call("orvex.endUserMatch", {"dt": END.pack(1001) + bytes(292)})["dt"]
        user = self.user()
        self.assertEqual(struct.unpack_from("<i", user, 140)[0], fame + 100)
        self.assertEqual(struct.unpack_from("<i", user, 152)[0], wins + 1)
        self.assertEqual(user[256], 1)
        self.assertEqual(r[:160], user[:160])
        self.assertEqual(struct.unpack_from("<ii", r, 344), (fame + 100, fame))
        self.c.call("orvex.deleteActMatchFlag")
        self.assertEqual(self.user()[256], 0)
        history = rows(self.c.call("orvex.getUserHistory")["ls"], 176)
        self.assertEqual(len(history), 9)
        hl, hh = struct.unpack_from("<ii", history[0])
        detail = self.c.call("orvex.getUserHistoryDetail", {"hh": hh, "hl": hl})["dt"]
        self.assertEqual(struct.unpack_from("<i", detail, 96)[0], 1001)
        self.assertEqual(self.c.fault("orvex.getUserHistoryDetail", {"hh": 0, "hl": 5}), -1103)
        for _ in range(20):  # losses: fame never below 0
            self.c.call("orvex.endUserMatch", {"dt": END.pack(2) + bytes(292)})
        self.assertEqual(self.c.call("orvex.getUserHistory")["sz"], 20)
        self.assertEqual(struct.unpack_from("<i", self.user(), 140)[0], max(0, fame + 100 - 50 * 20))

    def test_reply_patch_changes_the_answer_only(self):
        self.svc.knob("reply_patch", [{"offset": 344, "hex": "e8030000"}, {"offset": 366, "hex": "01"}],
                      method="orvex.endUserMatch", count=1)
        r = self.c.call("orvex.endUserMatch", {"dt": END.pack(1001) + bytes(292)})["dt"]
        self.assertEqual((struct.unpack_from("<i", r, 344)[0], r[366]), (1000, 1))
        confirm = self.c.call("orvex.endUserMatchConfirm")["dt"]
        self.assertNotEqual(struct.unpack_from("<i", confirm, 344)[0], 1000)

    def test_control_patch(self):
        status, _ = self.svc.control(op="patch", user="test1", record="CNetUser", offset=256, hex="01")
        self.assertEqual(status, 200)
        self.assertEqual(self.user()[256], 1)
        before = self.user()
        for offset, hx in ((263, "0102"), (264, "01"), (-1, "01")):
            status, _ = self.svc.control(op="patch", user="test1", record="CNetUser", offset=offset, hex=hx)
            self.assertEqual(status, 400)
        self.assertEqual(self.user(), before)
        # a patched field wins over the fields the service keeps consistent
        self.svc.control(op="patch", user="test1", record="CNetUser", offset=164, hex="e803")
        self.assertEqual(struct.unpack_from("<H", self.user(), 164)[0], 1000)
        self.svc.control(op="patch", user="test1", record="match_menu", offset=4, hex="414200")
        self.assertEqual(self.c.call("orvex.getMatchMenu")["dt"][4:7], b"AB\0")


class Ranking(ServiceTest):
    def query(self, name=b"", position=0, kind=1, index=0):
        q = bytearray(152)
        q[:len(name)] = name
        q[130] = kind
        struct.pack_into("<iiii", q, 136, position, 0, -1, index)
        r = self.c.call("orvex.getUserRanking", {"dt": bytes(q)})
        return r["dt"], rows(r["ls"], 176)

    def setUp(self):
        super().setUp()
        self.c = self.logged_in()

    def test_default_page_holds_the_user(self):
        block, page = self.query(kind=0)
        count, focus, _, matches, total = struct.unpack_from("<5i", block)
        self.assertEqual(count, len(page))
        self.assertEqual(total, 250)
        self.assertEqual(struct.unpack_from("<i", page[focus], 164)[0], 1001)
        first = struct.unpack_from("<i", page[0], 160)[0]
        self.assertEqual((first - 1) % 100, 0)
        with open(__import__("os").path.join(__import__("instance").sample_dir(), "service",
                                             "CNetRankingElement.bin"), "rb") as f:
            self.assertEqual(block[20:64], f.read()[20:64])
        self.assertEqual(block[25:36], b"06-01 09:00")

    def test_every_page_shows_the_same_figures(self):
        # A player's battles, wins, losses and place agree between the own
        # page (getUserData), the records page (getUserDetailData) and the
        # ranking row, for the logged-in user and for a player who never logs
        # in; the records page's cards are the own page's.
        block, page = self.query(kind=0)
        focus = struct.unpack_from("<i", block, 4)[0]
        for row in (page[focus], page[3]):
            uid = struct.unpack_from("<i", row, 164)[0]
            ranked = struct.unpack_from("<4i", row, 144)
            detail = self.c.call("orvex.getUserDetailData", {"us": uid})["dt"]
            self.assertEqual(struct.unpack_from("<4i", detail, 144), ranked, uid)
            self.assertEqual(struct.unpack_from("<i", row, 160)[0], ranked[0])
            battles, wins, losses = ranked[1:]
            self.assertGreaterEqual(battles, wins + losses, uid)
            self.assertGreater(battles, 0, uid)
            if uid == 1001:
                own = self.c.call("orvex.getUserData")["dt"]
                self.assertEqual(struct.unpack_from("<4i", own, 144), ranked)
                self.assertEqual(detail[164:168], own[164:168])
                self.assertNotEqual(own[164:168], bytes(4))
        # A versus counts as a battle and a loss.
        self.c.call("orvex.endUserMatch", {"dt": END.pack(2) + bytes(292)})
        after = struct.unpack_from("<3i", self.c.call("orvex.getUserData")["dt"], 148)
        before = struct.unpack_from("<3i", page[focus], 148)
        self.assertEqual(after, (before[0] + 1, before[1], before[2] + 1))

    def test_position_query(self):
        block, page = self.query(position=150)
        self.assertEqual(struct.unpack_from("<ii", block), (100, 0))
        for k, row in enumerate(page):
            self.assertEqual(struct.unpack_from("<i", row, 160)[0], 150 + k)
            self.assertEqual(struct.unpack_from("<i", row, 144)[0], 150 + k)
            self.assertNotEqual(struct.unpack_from("<i", row, 164)[0], 0)
        fames = [struct.unpack_from("<i", r, 140)[0] for r in page]
        self.assertEqual(fames, sorted(fames, reverse=True))
        self.assertEqual(len(self.query(position=230)[1]), 21)

    def test_name_queries_step_through_the_matches(self):
        seen = []
        for index in range(4):
            block, page = self.query(name=b"Zeta", index=index)
            focus, matches = struct.unpack_from("<i", block, 4)[0], struct.unpack_from("<i", block, 12)[0]
            self.assertEqual(matches, 3)
            self.assertTrue(page[focus].startswith(b"Zeta"))
            seen.append(page[focus][:12])
        self.assertEqual(len(set(seen[:3])), 3)
        self.assertEqual(seen[3], seen[0])
        block, page = self.query(name=b"Qx")
        self.assertEqual((struct.unpack_from("<i", block)[0], page, struct.unpack_from("<i", block, 12)[0]),
                         (0, [], 0))

    def test_rows_and_pages_carry_the_worn_parts(self):
        # test1 changes its parts: its ranking row and its page as others see
        # it wear the new ones; a generated player wears the sample profile's.
        self.c.call("orvex.changeUserCustomize", {"dt": bytes([3, 0, 0x46, 0, 0x0C, 0, 0, 0])})
        worn = struct.unpack_from("<3H", self.c.call("orvex.getUserData")["dt"], 134)
        self.assertEqual(worn, (3, 70, 12))
        block, page = self.query(kind=0)
        own = page[struct.unpack_from("<i", block, 4)[0]]
        self.assertEqual(struct.unpack_from("<i", own, 164)[0], 1001)
        self.assertEqual(struct.unpack_from("<3H", own, 134), worn)
        self.assertEqual(own[:7], "蒼天".encode("cp932") + b"\0\0\0")
        self.assertEqual(struct.unpack_from("<3H", self.c.call("orvex.getUserData2", {"us": 1001})["dt"], 134), worn)
        _, first_page = self.query(position=1)
        generated = [r for r in first_page if struct.unpack_from("<i", r, 164)[0] not in (1001, 1002, 1003, 1004)]
        self.assertTrue(generated)
        other = struct.unpack_from("<i", generated[0], 164)[0]
        theirs = struct.unpack_from("<3H", self.c.call("orvex.getUserData2", {"us": other})["dt"], 134)
        self.assertNotEqual(theirs, (0, 0, 0))
        self.assertEqual(struct.unpack_from("<3H", generated[0], 134), theirs)


if __name__ == "__main__":
    unittest.main()
