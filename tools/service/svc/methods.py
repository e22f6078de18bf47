"""The 42 application methods ("orvex." + name): request checks, answers
made from the stored records, and the changes they make to the store."""

import secrets
import time

from . import blobs as B
from . import seed
from .session import MALFORMED, NO_RECORD, NO_SESSION, NO_USER_DATA, STORE_FULL, UNKNOWN_METHOD, CallFault

PREFIX = "orvex."
MEMBER_ORDER = ["fn", "dt", "us", "pm", "ut", "ch", "cl", "hh", "hl", "it", "cn", "ag", "ev", "ci"]
MEMBER_TYPES = {"dt": bytes, "ci": str}  # every other member is an int

# Fame changes of a match result: own win, own loss, opponent win, opponent loss.
FAME_CHANGES = (100, -50, 100, -50)
RESULT_WIN, RESULT_LOSS = 0, 1  # history row result byte
RECORD_SIZES = {"CNetUser": B.USER_BYTES, "CNetUser2": B.USER2_BYTES, "detail": B.DETAIL_BYTES,
                "match_menu": B.MATCH_MENU_BYTES, "customize": B.CUSTOMIZE_BYTES}

# What one user may keep: reports of each kind, cards held.
REPORTS_PER_USER = 200
CARDS_PER_USER = 1000

# name: (required members, optional members, dt size or a function of dt, handler name).
# None as the member list: the parameter is the empty value.
NONE = None


COMPOSE_MATERIALS_MAX = 100


def compose_size(dt):
    if len(dt) < 16:
        return False
    n = B.i32(dt, B.COMPOSE_REQ_COUNT)
    return 1 <= n <= COMPOSE_MATERIALS_MAX and len(dt) == 16 + 8 * n


REQUESTS = {
    "getInitData": (NONE, (), None),
    "getUserDataStatus": (NONE, (), None),
    "createUserData": (("dt", "ci"), (), B.CREATE_BYTES),
    "getUserData": (NONE, (), None),
    "getUserData2": (("us",), (), None),
    "getUserDetailData": (("us",), (), None),
    "getUserCustomize": (NONE, ("us",), None),
    "changeUserCustomize": (("dt",), (), B.CUSTOMIZE_BYTES),
    "deleteActMatchFlag": (NONE, (), None),
    "getUserCard": (("us",), (), None),
    "removeUserCard": (("dt",), (), B.REMOVE_BYTES),
    "getUserItem": (NONE, ("us",), None),
    "getUserSecretPlan": (NONE, (), None),
    "getUserParts": (NONE, (), None),
    "getUserPlayPoint": (NONE, ("us",), None),
    "getUserQuestbayCoin": (NONE, ("us",), None),
    "getUserCardGet": (NONE, (), None),
    "getUserDeck": (NONE, ("pm",), None),
    "getUserDeckforEdit": (("pm",), (), None),
    "editUserDeck": (("dt",), ("ev",), B.EDIT_DECK_BYTES),
    "getUserHistory": (NONE, (), None),
    "getUserHistoryDetail": ((), ("hh", "hl"), None),
    "makeUserMatch": (("dt",), (), B.MATCH_REQUEST_BYTES),
    "makeUserMatchConfirm": (("dt", "cn"), (), B.MATCH_REQUEST_BYTES),
    "readyUserMatch": (NONE, (), None),
    "startUserMatch": (("dt",), (), B.MATCH_KEY_BYTES),
    "startUserMatchConfirm": (NONE, (), None),
    "endUserMatch": (("dt",), (), B.END_REQUEST_BYTES),
    "endUserMatchConfirm": (NONE, (), None),
    "cancelUserMatch": (NONE, (), None),
    "getIsExistUserMatch": (("us",), (), None),
    "getMatchMenu": (NONE, (), None),
    "startCpuMatch": (NONE, (), None),
    "endCpuMatch": (("us",), (), None),
    "getUserRanking": (("dt",), (), B.RANKING_QUERY_BYTES),
    "buyItem": (("it",), ("cn",), None),
    "useItem": (("it",), (), None),
    "spendItem": (("it",), (), None),
    "composeUserCard": (("dt",), (), compose_size),
    "UploadConnectInfo": (("dt",), (), B.CONNECT_REPORT_BYTES),
    "ReportHarassment": (("us",), ("dt",), None),
    "ReportDisconnect": (("dt",), (), B.DISCONNECT_BYTES),
}


# A call's body is capped at its envelope (names, ints, texts) and its
# largest blob in base64; blobs without a fixed size at OTHER_BLOB_MAX.
CALL_ENVELOPE = 16 * 1024
OTHER_BLOB_MAX = 1024


def blob_max(name):
    rule = REQUESTS[name][2]
    if rule is compose_size:
        return 16 + 8 * COMPOSE_MATERIALS_MAX
    if isinstance(rule, int):
        return rule
    required, optional, _ = REQUESTS[name]
    return OTHER_BLOB_MAX if "dt" in (required or ()) + tuple(optional) else 0


def call_body_cap(method):
    """The largest body a call of `method` may have."""
    name = method[len(PREFIX):] if method.startswith(PREFIX) else None
    blob = blob_max(name) if name in REQUESTS else 0
    return CALL_ENVELOPE + 4 * ((blob + 2) // 3)


MAX_CALL_BODY = max(call_body_cap(PREFIX + name) for name in REQUESTS)


def check_request(name, param):
    """Raises CallFault(-1100) unless `param` has the method's shape."""
    required, optional, dt_rule = REQUESTS[name]
    if required is None:
        if param is None:
            return {}
        if not isinstance(param, dict) or not optional:
            raise CallFault(MALFORMED)
        required = ()
    if not isinstance(param, dict):
        raise CallFault(MALFORMED)
    keys = list(param.keys())
    for k in keys:
        if k not in MEMBER_ORDER or (k not in required and k not in optional):
            raise CallFault(MALFORMED)
    if keys != sorted(keys, key=MEMBER_ORDER.index):
        raise CallFault(MALFORMED)
    for k in required:
        if k not in param:
            raise CallFault(MALFORMED)
    for k, v in param.items():
        want = MEMBER_TYPES.get(k, int)
        if want is int and (not isinstance(v, int) or isinstance(v, bool) or not -2**31 <= v < 2**31):
            raise CallFault(MALFORMED)
        if want is not int and not isinstance(v, want):
            raise CallFault(MALFORMED)
    if "dt" in param and dt_rule is not None:
        ok = dt_rule(param["dt"]) if callable(dt_rule) else len(param["dt"]) == dt_rule
        if not ok:
            raise CallFault(MALFORMED)
    if "ci" in param and (not param["ci"] or len(param["ci"]) > 16):
        raise CallFault(MALFORMED)
    return param


def reply(dt=b"", ls=b"", sz=0, po=0, cd=0):
    return {"rt": 0, "sz": sz, "po": po, "cd": cd, "dt": bytes(dt), "ls": bytes(ls)}


class Methods:
    """Method handlers over one store. Called with the store lock held."""

    def __init__(self, service):
        self.service = service
        self.store = service.store
        self.knobs = service.knobs
        self.rng = service.rng
        sample = service.store.sample
        self.sample = sample
        self.card_masters = B.rows(sample["CNetCardElement.bin"], B.CARD_MASTER_BYTES)
        self.item_ids = {B.i32(r, B.ITEM_ID) for r in B.rows(sample["CNetItemElement.bin"], B.ITEM_MASTER_BYTES)}
        self.recipes = B.rows(sample["CNetComposeElement.bin"], B.COMPOSE_BYTES)
        self.config = sample["CNetConfig.bin"]
        ranking = sample["CNetRankingElement.bin"]
        self.ranking_block = ranking[:B.RANKING_BLOCK_BYTES]
        self.ranking_row = ranking[B.RANKING_BLOCK_BYTES:B.RANKING_BLOCK_BYTES + B.RANKING_BYTES]
        self.history_row = sample["CNetHistoryElement.bin"][:B.HISTORY_BYTES]

    # ---- dispatch ----------------------------------------------------------

    def call(self, session, method, param):
        if not method.startswith(PREFIX) or method[len(PREFIX):] not in REQUESTS:
            raise CallFault(UNKNOWN_METHOD)
        name = method[len(PREFIX):]
        if not session.logged_in:
            raise CallFault(NO_SESSION)
        param = check_request(name, param)
        login = session.login
        answer = getattr(self, "m_" + name)(login, param)
        return answer

    # ---- records -----------------------------------------------------------

    def data(self, login):
        user = self.store.user(login)
        if user is None or user["data"] is None:
            raise CallFault(NO_USER_DATA)
        return user["data"]

    def patched(self, login, record, buf):
        for p in self.store.patches(login, record):
            raw = bytes.fromhex(p["hex"])
            buf[p["offset"]:p["offset"] + len(raw)] = raw
        return buf

    def cards(self, data):
        return [bytearray.fromhex(c) for c in data["cards"]]

    def card_list(self, data):
        """The owned cards as answered: each row's int32 at 8 is its index."""
        out = bytearray()
        for k, card in enumerate(self.cards(data)):
            B.put_i32(card, B.CARD_INDEX, k)
            out += card
        return out

    def deck_masters(self, data):
        by_serial = {B.serial_at(c, B.CARD_SERIAL): c for c in self.cards(data)}
        out = []
        for serial in data["deck"]:
            card = by_serial.get(serial) if serial else None
            out.append(card)
        return out

    def consistent(self, data, buf):
        """Cards held and deck slots of a CNetUser/CNetUser2 from the store."""
        B.put_u16(buf, B.USER_CARDS_HELD, len(data["cards"]))
        for j, card in enumerate(self.deck_masters(data)):
            B.put_i32(buf, B.USER_DECK_SLOTS + 4 * j, -1 if card is None else B.u16(card, B.CARD_MASTER))
        return buf

    def stored_user_record(self, login):
        data = self.data(login)
        return self.patched(login, "CNetUser", self.consistent(data, bytearray.fromhex(data["CNetUser"])))

    def user_record(self, login, players=None):
        """CNetUser with the user's place in the national ranking, so that
        every page shows the place the ranking lists. `players` is the
        ranking when the caller has it already (it reads every player)."""
        user = self.stored_user_record(login)
        B.put_i32(user, B.USER_POSITION, self.place(self.store.user(login)["user_id"], players))
        return user

    def place(self, user_id, players=None):
        """The player's place in `players` (the ranking, read now if None),
        0 for a player the ranking does not hold."""
        ranking = self.ranked() if players is None else players
        return next((k + 1 for k, t in enumerate(ranking) if t[0] == user_id), 0)

    @staticmethod
    def player_figures(user_id):
        """(battles, wins, losses) of a ranked player who never logs in:
        fixed by its id, the same on its page and in the ranking."""
        wins, losses = 10 + user_id % 41, 3 + user_id % 17
        return wins + losses, wins, losses

    def user2_record(self, login):
        data = self.data(login)
        user2 = self.consistent(data, bytearray.fromhex(data["CNetUser2"]))
        user = bytes.fromhex(data["CNetUser"])
        B.put_i32(user2, B.USER_FAME, B.i32(user, B.USER_FAME))
        # The parts the user wears now (a customisation changes CNetUser).
        user2[B.USER_PLATE:B.USER_PARTS_END] = user[B.USER_PLATE:B.USER_PARTS_END]
        return self.patched(login, "CNetUser2", user2)

    def detail_record(self, login, players=None):
        data = self.data(login)
        detail = bytearray.fromhex(data["detail"])
        user = self.user_record(login, players)
        detail[:B.PLAYER_RECORD_BYTES] = user[:B.PLAYER_RECORD_BYTES]
        # The records page's card row: cards held and the card box, as on the
        # user's own page.
        detail[B.DETAIL_CARDS_HELD:B.DETAIL_CARDS_HELD + 4] = user[B.USER_CARDS_HELD:B.USER_CARDS_HELD + 4]
        return self.patched(login, "detail", detail)

    def player_records(self, user_id):
        """(CNetUser2, detail) of any ranked player, by user id."""
        login, user = self.store.user_by_id(user_id)
        if user is not None:
            if user["data"] is None:
                raise CallFault(NO_RECORD)
            return self.user2_record(login), self.detail_record(login)
        p = self.store.player(user_id)
        if p is None:
            raise CallFault(NO_RECORD)
        user, user2, detail = seed.user_records(self.sample, bytes.fromhex(p["name"]), user_id, p["fame"])
        battles, wins, losses = self.player_figures(user_id)
        place = self.place(user_id)
        for record in (user2, detail):
            B.put_i32(record, B.USER_POSITION, place)
            B.put_i32(record, B.USER_BATTLES, battles)
            B.put_i32(record, B.USER_WINS, wins)
            B.put_i32(record, B.USER_LOSSES, losses)
        B.put_i32(user2, B.USER_FAME, p["fame"])
        user2[B.USER_PLATE:B.USER_PARTS_END] = user[B.USER_PLATE:B.USER_PARTS_END]
        return user2, detail

    # ---- profile -----------------------------------------------------------

    def m_getInitData(self, login, p):
        s = self.sample
        tables = []
        for name, row in B.INIT_TABLE_FILES:
            blob = s[name]
            if name == "CAdjustParamElement.bin":
                blob = self.tuned(blob)
            tables.append((blob, len(blob) if row == 1 else len(blob) // row))
        out = bytearray(s["CNetEvent.bin"][:B.EVENT_BYTES] + s["CNetConfig.bin"][:B.CONFIG_BYTES])
        out += bytes(B.INIT_TABLES - len(out))
        offset = B.INIT_TABLES
        for i, (blob, count) in enumerate(tables):
            B.put_i32(out, B.INIT_TABLE_PAIRS + 8 * i, count)
            B.put_i32(out, B.INIT_TABLE_PAIRS + 8 * i + 4, offset)
            out += blob
            offset += len(blob)
        bad = self.knobs.take("init_offset", "orvex.getInitData")
        if bad is not None:
            table = bad.get("table", 0) if isinstance(bad, dict) else int(bad)
            where = bad.get("offset", len(out)) if isinstance(bad, dict) else len(out)
            B.put_i32(out, B.INIT_TABLE_PAIRS + 8 * table + 4, where)
        return reply(dt=out)

    def tuned(self, blob):
        overrides = self.knobs.peek("tuning") or {}
        if not overrides:
            return blob
        out = bytearray(blob)
        values = {int(k): int(v) for k, v in overrides.items()}
        for off in range(B.TUNING_HEAD_BYTES, len(out) - 7, B.TUNING_RECORD_BYTES):
            key = B.i32(out, off)
            if key in values:
                B.put_i32(out, off + 4, values[key])
        return bytes(out)

    def m_getUserDataStatus(self, login, p):
        dt = bytearray(B.STATUS_BYTES)
        dt[0] = 1 if self.store.user(login)["data"] is not None else 0
        return reply(dt=dt)

    def m_createUserData(self, login, p):
        user = self.store.user(login)
        if p["ci"] != login:
            raise CallFault(MALFORMED)
        if user["data"] is None:
            user["data"] = seed.new_user_data(self.store, self.sample, login.encode("cp932", "replace"),
                                              user["user_id"], user["fame"], False, [])
        return reply()

    def m_getUserData(self, login, p):
        return reply(dt=self.user_record(login))

    def m_getUserPlayPoint(self, login, p):
        return reply(po=B.u16(self.stored_user_record(login), B.USER_ACTION_POINTS))

    def m_getUserQuestbayCoin(self, login, p):
        self.data(login)
        return reply()

    def m_getUserData2(self, login, p):
        return reply(dt=self.player_records(p["us"])[0])

    def m_getUserDetailData(self, login, p):
        return reply(dt=self.player_records(p["us"])[1])

    def customize(self, login):
        user = self.user_record(login)
        dt = bytearray(B.CUSTOMIZE_BYTES)
        for at, src in B.CUSTOMIZE_FIELDS:
            B.put_u16(dt, at, B.u16(user, src))
        return self.patched(login, "customize", dt)

    def m_getUserCustomize(self, login, p):
        return reply(dt=self.customize(login))

    def m_changeUserCustomize(self, login, p):
        data = self.data(login)
        user = bytearray.fromhex(data["CNetUser"])
        for at, dst in B.CUSTOMIZE_FIELDS:
            B.put_u16(user, dst, B.u16(p["dt"], at))
        data["CNetUser"] = user.hex()
        return reply()

    def m_deleteActMatchFlag(self, login, p):
        data = self.data(login)
        user = bytearray.fromhex(data["CNetUser"])
        user[B.USER_REWARD_PENDING] = 0
        data["CNetUser"] = user.hex()
        return reply()

    def m_getMatchMenu(self, login, p):
        user = self.user_record(login)
        menu = bytearray(self.sample["CNetEvent.bin"][:B.MATCH_MENU_BYTES])
        B.put_u16(menu, B.MENU_ACTION_POINTS, B.u16(user, B.USER_ACTION_POINTS))
        B.put_u16(menu, B.MENU_ACTION_POINTS_MAX, B.u16(user, B.USER_ACTION_POINTS_MAX))
        B.put_u16(menu, B.MENU_CARDS_HELD, B.u16(user, B.USER_CARDS_HELD))
        return reply(dt=self.patched(login, "match_menu", menu))

    # ---- lists -------------------------------------------------------------

    def m_getUserCard(self, login, p):
        target, user = self.store.user_by_id(p["us"])
        if user is None:
            if self.store.player(p["us"]) is not None:
                return reply()
            raise CallFault(NO_RECORD)
        if user["data"] is None:
            raise CallFault(NO_RECORD)
        ls = self.card_list(user["data"])
        return reply(ls=ls, sz=len(ls) // B.USER_CARD_BYTES)

    def table(self, login, key, row):
        blob = bytes.fromhex(self.data(login)[key])
        return reply(ls=blob, sz=len(blob) // row)

    def m_getUserItem(self, login, p):
        return self.table(login, "items", B.USER_ITEM_BYTES)

    def m_getUserParts(self, login, p):
        return self.table(login, "parts", B.USER_PARTS_BYTES)

    def m_getUserCardGet(self, login, p):
        return self.table(login, "card_get", B.CARD_GET_BYTES)

    def m_getUserSecretPlan(self, login, p):
        r = self.table(login, "plans", B.USER_PLAN_BYTES)
        r["po"] = self.data(login)["selected_plan"]
        return r

    m_readyUserMatch = m_getUserSecretPlan

    def m_getUserDeck(self, login, p):
        """The deck as saved: its six serials (0 for an empty slot) as
        editUserDeck takes them, then each slot's owned card as getUserCard
        lists it (zeros for an empty slot)."""
        data = self.data(login)
        listed = B.rows(self.card_list(data), B.USER_CARD_BYTES)
        by_serial = {B.serial_at(c, B.CARD_SERIAL): c for c in listed}
        block = bytearray(B.DECK_BYTES)
        for j, serial in enumerate(data["deck"]):
            card = by_serial.get(serial) if serial else None
            if card is None:
                continue
            B.put_serial(block, B.DECK_SERIALS + 8 * j, serial)
            at = B.DECK_CARDS + B.USER_CARD_BYTES * j
            block[at:at + B.USER_CARD_BYTES] = card
        return reply(dt=block)

    def m_getUserDeckforEdit(self, login, p):
        data = self.data(login)
        index = {B.serial_at(c, B.CARD_SERIAL): k for k, c in enumerate(self.cards(data))}
        block = bytearray(B.DECK_EDIT_BYTES)
        for j, serial in enumerate(data["deck"]):
            k = index.get(serial) if serial else None
            B.struct.pack_into("<ii", block, 8 * j, -1 if k is None else k, -1 if k is None else 0)
        ls = self.card_list(data)
        return reply(dt=block, ls=ls, sz=len(ls) // B.USER_CARD_BYTES)

    def m_editUserDeck(self, login, p):
        data = self.data(login)
        serials = [B.serial_at(p["dt"], 8 * j) for j in range(6)]
        owned = {B.serial_at(c, B.CARD_SERIAL) for c in self.cards(data)}
        named = [s for s in serials if s]
        if len(set(named)) != len(named):
            raise CallFault(MALFORMED)
        if any(s not in owned for s in named):
            raise CallFault(NO_RECORD)
        data["deck"] = serials
        return reply()

    # ---- cards -------------------------------------------------------------

    def new_card(self, master):
        card = bytearray(B.USER_CARD_BYTES)
        B.put_serial(card, B.CARD_SERIAL, self.store.next_serial())
        B.put_u16(card, B.CARD_MASTER, master)
        return card

    def set_cards(self, data, cards):
        data["cards"] = [c.hex() for c in cards]
        live = {B.serial_at(c, B.CARD_SERIAL) for c in cards}
        data["deck"] = [s if s in live else 0 for s in data["deck"]]

    def m_spendItem(self, login, p):
        data = self.data(login)
        if p["it"] not in self.item_ids:
            raise CallFault(NO_RECORD)
        master = self.knobs.take("draw_card", "orvex.spendItem")
        if master is None:
            master = self.rng.randrange(len(self.card_masters))
        master = int(master)
        cards = self.cards(data)
        if len(cards) >= CARDS_PER_USER:
            raise CallFault(STORE_FULL)
        cards.append(self.new_card(master))
        self.set_cards(data, cards)
        got = bytearray.fromhex(data["card_get"])
        if all(B.i16(r, B.CARD_GET_MASTER) != master for r in B.rows(got, B.CARD_GET_BYTES)):
            row = bytearray(B.CARD_GET_BYTES)
            B.put_i16(row, B.CARD_GET_MASTER, master)
            got += row
            data["card_get"] = got.hex()
        # The drawn card is the won battle's reward: it is no longer pending,
        # or the home page would offer the draw again.
        user = bytearray.fromhex(data["CNetUser"])
        user[B.USER_REWARD_PENDING] = 0
        data["CNetUser"] = user.hex()
        dt = bytearray(B.USE_ITEM_BYTES)
        B.put_i32(dt, 0, master)
        return reply(dt=dt)

    def m_useItem(self, login, p):
        self.data(login)
        if p["it"] not in self.item_ids:
            raise CallFault(NO_RECORD)
        return reply(dt=bytes(B.USE_ITEM_BYTES))

    def m_buyItem(self, login, p):
        self.data(login)
        if p["it"] not in self.item_ids:
            raise CallFault(NO_RECORD)
        return reply()

    def m_removeUserCard(self, login, p):
        data = self.data(login)
        dt = p["dt"]
        n = B.i32(dt, B.REMOVE_COUNT)
        if not 1 <= n <= B.REMOVE_MAX:
            raise CallFault(MALFORMED)
        names = [B.serial_at(dt, 8 * k) for k in range(n)]
        if len(set(names)) != n:
            raise CallFault(MALFORMED)
        cards = self.cards(data)
        owned = {B.serial_at(c, B.CARD_SERIAL) for c in cards}
        if any(s not in owned for s in names):
            raise CallFault(NO_RECORD)
        self.set_cards(data, [c for c in cards if B.serial_at(c, B.CARD_SERIAL) not in names])
        return reply()

    def threshold(self, index):
        return B.i32(self.config, B.CONFIG_THRESHOLDS + 4 * index)

    def level(self, experience):
        level = 1
        for i in range(8):
            if experience < self.threshold(i):
                break
            level = i + 2
        return level

    def rarity(self, master):
        if master >= len(self.card_masters):
            return 0
        return self.card_masters[master][B.MASTER_RARITY] & 3

    def composition_exp(self, base, material):
        """The experience one material gives the base card."""
        bm, mm = B.u16(base, B.CARD_MASTER), B.u16(material, B.CARD_MASTER)
        v = B.i32(self.config, B.CONFIG_RARITY_TABLE + 16 * self.rarity(bm) + 4 * self.rarity(mm))
        if bm == mm:
            v = int(v * B.u32(self.config, B.CONFIG_SAME_OFFICER_PCT) / 100.0)
        lv = self.level(B.i32(material, B.CARD_EXPERIENCE))
        return int(lv * v * B.u32(self.config, B.CONFIG_LEVEL_PCT) / 100.0)

    def cap(self, card):
        stored = card[B.CARD_CAP_LEVEL] or 1
        return self.threshold((stored - 1) % 8)

    def recipe(self, a, b):
        for r in self.recipes:
            if B.i32(r, B.COMPOSE_CONDITION) != -1:
                continue
            ra, rb = B.u16(r, B.COMPOSE_CARD_A), B.u16(r, B.COMPOSE_CARD_B)
            if (ra, rb) in ((a, b), (b, a)):
                return B.u16(r, B.COMPOSE_RESULT)
        return None

    def m_composeUserCard(self, login, p):
        data = self.data(login)
        dt = p["dt"]
        n = B.i32(dt, B.COMPOSE_REQ_COUNT)
        base_serial = B.serial_at(dt, B.COMPOSE_REQ_BASE)
        materials = [B.serial_at(dt, B.COMPOSE_REQ_MATERIALS + 8 * k) for k in range(n)]
        if len(set(materials)) != n or base_serial in materials:
            raise CallFault(MALFORMED)
        cards = self.cards(data)
        by_serial = {B.serial_at(c, B.CARD_SERIAL): c for c in cards}
        if base_serial not in by_serial or any(m not in by_serial for m in materials):
            raise CallFault(NO_RECORD)
        base = by_serial[base_serial]
        result = bytearray(B.COMPOSE_RESULT_BYTES)
        fused = None
        if n == 1:
            fused = self.recipe(B.u16(base, B.CARD_MASTER), B.u16(by_serial[materials[0]], B.CARD_MASTER))
        if fused is not None:
            gone = {base_serial, materials[0]}
            cards = [c for c in cards if B.serial_at(c, B.CARD_SERIAL) not in gone]
            cards.append(self.new_card(fused))
            B.struct.pack_into("<ii", result, 0, fused, len(cards) - 1)
        else:
            gain = sum(self.composition_exp(base, by_serial[m]) for m in materials)
            before = B.i32(base, B.CARD_EXPERIENCE)
            after = max(before, min(before + gain, self.cap(base)))
            B.put_i32(base, B.CARD_EXPERIENCE, after)
            cards = [c for c in cards if B.serial_at(c, B.CARD_SERIAL) not in materials]
            B.struct.pack_into("<ii", result, 0, -1, after - before)
        self.set_cards(data, cards)
        ls = self.card_list(data)
        return reply(dt=result, ls=ls, sz=len(ls) // B.USER_CARD_BYTES)

    # ---- history and ranking -------------------------------------------------

    def m_getUserHistory(self, login, p):
        rows = self.data(login)["history"][:B.HISTORY_KEEP]
        ls = b"".join(bytes.fromhex(h["row"]) for h in rows)
        return reply(ls=ls, sz=len(rows))

    def m_getUserHistoryDetail(self, login, p):
        battle = ((p.get("hh", 0) & 0xFFFFFFFF) << 32) | (p.get("hl", 0) & 0xFFFFFFFF)
        for h in self.data(login)["history"]:
            if h["battle"] == battle:
                return reply(dt=bytes.fromhex(h["detail"]))
        raise CallFault(NO_RECORD)

    def ranked(self):
        """All ranked players, best first: (user id, name bytes, fame, worn
        part ids). A player without a record of its own wears the sample
        profile's parts, as its page does."""
        sample_parts = self.sample["CNetUser.bin"][B.USER_PLATE:B.USER_PARTS_END]
        sample_user = self.sample["CNetUser.bin"]
        sample_figures = tuple(B.i32(sample_user, at) for at in (B.USER_BATTLES, B.USER_WINS, B.USER_LOSSES))
        players = []
        for login in self.store.logins():
            u = self.store.user(login)
            fame, parts, figures = u["fame"], sample_parts, sample_figures
            if u["data"] is not None:
                user = self.stored_user_record(login)
                fame, parts = B.i32(user, B.USER_FAME), bytes(user[B.USER_PLATE:B.USER_PARTS_END])
                figures = tuple(B.i32(user, at) for at in (B.USER_BATTLES, B.USER_WINS, B.USER_LOSSES))
            players.append((u["user_id"], bytes.fromhex(u["name"]), fame, parts, figures))
        for pl in self.store.players():
            players.append((pl["user_id"], bytes.fromhex(pl["name"]), pl["fame"], sample_parts,
                            self.player_figures(pl["user_id"])))
        players.sort(key=lambda t: (-t[2], t[0]))
        return players

    def ranking_rows(self, players, start):
        out = bytearray()
        for rank in range(start, min(start + B.RANK_PAGE, len(players) + 1)):
            uid, name, fame, parts, figures = players[rank - 1]
            row = bytearray(self.ranking_row)
            B.put_text(row, B.RANK_NAME, B.RANK_NAME_MAX, name)
            row[B.RANK_PARTS:B.RANK_PARTS + len(parts)] = parts
            B.put_i32(row, B.RANK_FAME, fame)
            for at, value in zip((B.RANK_BATTLES, B.RANK_WINS, B.RANK_LOSSES), figures):
                B.put_i32(row, at, value)
            B.put_i32(row, B.RANK_POSITION, rank)
            B.put_i32(row, B.RANK_NUMBER, rank)
            B.put_i32(row, B.RANK_USER, uid)
            out += row
        return out

    def m_getUserRanking(self, login, p):
        q = p["dt"]
        players = self.ranked()
        matches = 0
        if q[B.QUERY_KIND] == 0:
            own = self.store.user(login)["user_id"]
            rank = next(k + 1 for k, t in enumerate(players) if t[0] == own)
            start = (rank - 1) // B.RANK_PAGE * B.RANK_PAGE + 1
            focus = rank - start
        elif q[B.QUERY_NAME] == 0:
            start, focus = max(B.i32(q, B.QUERY_POSITION), 1), 0
            if start > len(players):
                raise CallFault(NO_RECORD)
        else:
            prefix = bytes(q[B.QUERY_NAME:B.QUERY_NAME + B.QUERY_NAME_MAX]).split(b"\0", 1)[0]
            hits = [k + 1 for k, t in enumerate(players) if t[1].startswith(prefix)]
            matches = len(hits)
            if not hits:
                start, focus = None, 0
            else:
                rank = hits[B.i32(q, B.QUERY_MATCH_INDEX) % len(hits)]
                start = (rank - 1) // B.RANK_PAGE * B.RANK_PAGE + 1
                focus = rank - start
        ls = self.ranking_rows(players, start) if start is not None else b""
        block = bytearray(self.ranking_block)
        B.put_i32(block, B.RBLOCK_COUNT, len(ls) // B.RANKING_BYTES)
        B.put_i32(block, B.RBLOCK_FOCUS, focus)
        B.put_i32(block, B.RBLOCK_MATCHES, matches)
        B.put_i32(block, B.RBLOCK_TOTAL, len(players))
        return reply(dt=block, ls=ls, sz=len(ls) // B.RANKING_BYTES)

    # ---- matching ----------------------------------------------------------

    def standing_match(self, login):
        return self.store.standing_match(login)

    def end_standing(self, login):
        mid, m = self.standing_match(login)
        if m is not None:
            self.store.end_match(mid)
        self.store.dequeue(login)

    def leave_queue(self, login):
        with self.store.call():
            self.store.dequeue(login)

    def pair(self, host, guest):
        # Ticket and key reach both players: drawn from the system's generator.
        ticket = secrets.token_bytes(B.MATCH_TICKET_BYTES)
        m = {"host": host, "guest": guest, "ticket": ticket.hex(), "map": ticket[0] % 3,
             "key": secrets.token_bytes(B.MATCH_KEY_BYTES).hex(), "standing": True}
        mid = self.store.add_match(m)
        for who in (host, guest):
            self.store.dequeue(who)
        return mid, m

    def deck_slots(self, login, out, officers_at, values_at):
        for j, card in enumerate(self.deck_masters(self.data(login))):
            B.put_i16(out, officers_at + 2 * j, -1 if card is None else B.u16(card, B.CARD_MASTER))
            B.put_i32(out, values_at + 4 * j, 0 if card is None else B.i32(card, B.CARD_EXPERIENCE))

    def match_result(self, login, m):
        out = bytearray(B.MATCH_RESULT_BYTES)
        if m is None:
            return out
        opp = m["guest"] if login == m["host"] else m["host"]
        players = self.ranked()
        opp_user = self.user_record(opp, players)
        out[B.MATCH_OPPONENT_RECORD:B.MATCH_OPPONENT_RECORD + B.PLAYER_RECORD_BYTES] = \
            opp_user[:B.PLAYER_RECORD_BYTES]
        out[B.MATCH_TICKET:B.MATCH_TICKET + B.MATCH_TICKET_BYTES] = bytes.fromhex(m["ticket"])
        B.put_text(out, B.MATCH_OPPONENT_NAME, B.USER_NAME_MAX, bytes.fromhex(self.store.user(opp)["name"]))
        out[B.MATCH_HOST] = 1 if login == m["host"] else 0
        out[B.MATCH_MAP] = m["map"]
        B.put_i32(out, B.MATCH_OPPONENT_POINTS, B.i32(self.detail_record(opp, players), B.DETAIL_STREAK))
        B.put_i32(out, B.MATCH_OPPONENT_ID, self.store.user(opp)["user_id"])
        for k, change in enumerate(FAME_CHANGES):
            B.put_i32(out, B.MATCH_FAME_CHANGES + 4 * k, change)
        self.deck_slots(login, out, B.MATCH_OWN_OFFICERS, B.MATCH_OWN_VALUES)
        self.deck_slots(opp, out, B.MATCH_OPP_OFFICERS, B.MATCH_OPP_VALUES)
        return out

    def waiting_other(self, login):
        for q in self.store.queue():
            if q != login:
                return q
        return None

    def m_makeUserMatch(self, login, p):
        self.data(login)
        self.end_standing(login)
        other = self.waiting_other(login)
        if other is not None:
            _, m = self.pair(other, login)
            return reply(dt=self.match_result(login, m))
        self.store.enqueue(login)
        return reply(dt=self.match_result(login, None))

    def m_makeUserMatchConfirm(self, login, p):
        self.data(login)
        _, m = self.standing_match(login)
        if m is None:
            q = self.store.queue()
            if login not in q:
                self.store.enqueue(login)
                q.append(login)
            other = self.waiting_other(login)
            if other is not None:
                first = other if q.index(other) < q.index(login) else login
                _, m = self.pair(first, login if first == other else other)
        return reply(dt=self.match_result(login, m))

    def m_getIsExistUserMatch(self, login, p):
        _, m = self.standing_match(login)
        exists = 0
        if m is not None:
            opp = m["guest"] if login == m["host"] else m["host"]
            exists = 1 if self.store.user(opp)["user_id"] == p["us"] else 0
        if self.knobs.take("match_gone", "orvex.getIsExistUserMatch") is not None:
            exists = 0
        dt = bytearray(B.EXIST_BYTES)
        B.put_i32(dt, 0, exists)
        return reply(dt=dt)

    def m_cancelUserMatch(self, login, p):
        self.end_standing(login)
        return reply()

    def match_key(self, login):
        _, m = self.standing_match(login)
        return reply(dt=bytes.fromhex(m["key"]) if m else bytes(B.MATCH_KEY_BYTES))

    def m_startUserMatch(self, login, p):
        return self.match_key(login)

    def m_startUserMatchConfirm(self, login, p):
        return self.match_key(login)

    def m_startCpuMatch(self, login, p):
        self.data(login)
        return reply()

    def end_match(self, login, opp, win, changes):
        """Applies one match end to the user's data; returns the 376 bytes."""
        data = self.data(login)
        user = bytearray.fromhex(data["CNetUser"])
        detail = bytearray.fromhex(data["detail"])
        old = B.i32(user, B.USER_FAME)
        new = max(0, old + (changes[0] if win else changes[1]))
        B.put_i32(user, B.USER_FAME, new)
        B.put_i32(user, B.USER_BATTLES, B.i32(user, B.USER_BATTLES) + 1)
        if win:
            B.put_i32(user, B.USER_WINS, B.i32(user, B.USER_WINS) + 1)
            B.put_i32(detail, B.DETAIL_STREAK, B.i32(detail, B.DETAIL_STREAK) + 1)
            user[B.USER_REWARD_PENDING] = 1
        else:
            B.put_i32(user, B.USER_LOSSES, B.i32(user, B.USER_LOSSES) + 1)
            B.put_i32(detail, B.DETAIL_STREAK, 0)
        data["CNetUser"], data["detail"] = user.hex(), detail.hex()
        opp_name, opp_id = b"CPU", 0
        if opp is not None:
            opp_name, opp_id = bytes.fromhex(self.store.user(opp)["name"]), self.store.user(opp)["user_id"]
        row = bytearray(self.history_row)
        B.put_text(row, B.HISTORY_DATE, B.HISTORY_DATE_MAX, time.strftime("%Y-%m-%d %H:%M:%S").encode())
        entry = seed.history_entry(bytes(row), self.store.next_battle(), self.store.user(login)["user_id"], opp_id,
                                   opp_name, RESULT_WIN if win else RESULT_LOSS)
        data["history"] = ([entry] + data["history"])[:B.HISTORY_KEEP]
        out = self.end_result(login, opp, old)
        # The client shows the fame change only when the result says it holds
        # one; every match end does, a change of 0 included.
        out[B.END_CHANGE_PRESENT] = 1
        return out

    def end_result(self, login, opp, old_fame):
        players = self.ranked()
        rec = self.user_record(login, players)
        out = bytearray(B.END_RESULT_BYTES)
        out[B.END_SIDE0:B.END_SIDE0 + B.PLAYER_RECORD_BYTES] = rec[:B.PLAYER_RECORD_BYTES]
        if opp is not None:
            out[B.END_SIDE1:B.END_SIDE1 + B.PLAYER_RECORD_BYTES] = self.user_record(opp, players)[:B.PLAYER_RECORD_BYTES]
        out[B.END_TITLE:B.END_TITLE + B.USER_TITLE_BYTES] = rec[B.USER_TITLE:B.USER_TITLE + B.USER_TITLE_BYTES]
        B.put_i16(out, B.END_TITLE_INDEX, B.i16(rec, B.USER_TITLE_INDEX))
        B.put_i32(out, B.END_FAME_NEW, B.i32(rec, B.USER_FAME))
        B.put_i32(out, B.END_FAME_OLD, old_fame)
        B.put_i32(out, B.END_PROGRESS_NEW, B.i32(rec, B.USER_PROGRESS))
        B.put_i32(out, B.END_PROGRESS_OLD, B.i32(rec, B.USER_PROGRESS + 4))
        B.put_u16(out, B.END_CARDS_HELD, B.u16(rec, B.USER_CARDS_HELD))
        B.put_i16(out, B.END_PLACE, min(B.i32(rec, B.USER_POSITION), 0x7FFF))
        B.put_u16(out, B.END_PLACE_PRESENT, 1)
        out[B.END_ANNIVERSARY] = rec[B.USER_ANNIVERSARY]
        return out

    def m_endUserMatch(self, login, p):
        mid, m = self.standing_match(login)
        if m is None:
            # The opponent reported the end first, which ended the match.
            mid, m = self.store.unreported_match(login)
        opp = None
        if m is not None:
            opp = m["guest"] if login == m["host"] else m["host"]
            self.store.end_match(mid, reported_by=login)
        win = B.i32(p["dt"], B.END_REQUEST_WINNER) == self.store.user(login)["user_id"]
        out = self.end_match(login, opp, win, FAME_CHANGES)
        # A versus takes the action points the match menu shows as its cost.
        data = self.data(login)
        user = bytearray.fromhex(data["CNetUser"])
        cost = max(0, B.i32(self.config, B.CONFIG_VERSUS_COST))
        B.put_u16(user, B.USER_ACTION_POINTS, max(0, B.u16(user, B.USER_ACTION_POINTS) - cost))
        data["CNetUser"] = user.hex()
        self.data(login)["last_end"] = out.hex()
        return reply(dt=out)

    def m_endUserMatchConfirm(self, login, p):
        data = self.data(login)
        if data["last_end"]:
            return reply(dt=bytes.fromhex(data["last_end"]))
        fame = B.i32(self.stored_user_record(login), B.USER_FAME)
        return reply(dt=self.end_result(login, None, fame))

    def m_endCpuMatch(self, login, p):
        out = self.end_match(login, None, p["us"] == 1, (0, 0))
        self.data(login)["last_end"] = out.hex()
        return reply(dt=out)

    # ---- reports -----------------------------------------------------------

    def report(self, login, kind, dt):
        mid, m = self.standing_match(login)
        if self.store.report_count(login, kind) >= REPORTS_PER_USER:
            raise CallFault(STORE_FULL)
        self.store.add_report(kind, login, mid, bytes(dt).hex())
        return reply()

    def m_UploadConnectInfo(self, login, p):
        return self.report(login, "connect", p["dt"])

    def m_ReportDisconnect(self, login, p):
        return self.report(login, "disconnect", p["dt"])

    def m_ReportHarassment(self, login, p):
        return reply()


def patch_record(store, user, record, offset, raw):
    """Validates and stores a control patch; ValueError when out of range."""
    if store.user(user) is None:
        raise ValueError("no user %r" % user)
    size = RECORD_SIZES.get(record)
    if size is None:
        raise ValueError("no record %r" % record)
    if not isinstance(offset, int) or offset < 0 or not raw or offset + len(raw) > size:
        raise ValueError("range outside the %d-byte record" % size)
    store.add_patch(user, record, offset, raw.hex())
