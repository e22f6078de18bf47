"""The store's first contents: the seed users and the ranking players.

Every record's bytes come from the sample service blobs; this module only
assigns them to users and patches the per-user fields (names, user ids,
serials and list indexes, fames, history keys).
"""

from . import blobs as B

STORE_VERSION = 1

# login id, password, user id, name (CP932 on the wire), fame, has data
SEED_USERS = (
    ("test1", "pass1", 1001, "蒼天", 1200, True),
    ("test2", "pass2", 1002, "紅月", 1500, True),
    ("test3", "pass3", 1003, "白露", 900, True),
    ("fresh", "fresh", 1004, "fresh", 0, False),
)

RANKED_PLAYERS = 250
GENERATED_FIRST_ID = 2001
# The only names with a shared prefix that the name queries look for.
ZETA_NAMES = ("ZetaArrow", "ZetaBanner", "ZetaCrown")
FIRST_SERIAL = 0x100000001  # high word 1, so both halves of a serial are used


def encode_name(name):
    return name.encode("cp932")


def user_records(sample, name_bytes, user_id, fame):
    """CNetUser, CNetUser2 and the detail block of one user."""
    user = bytearray(sample["CNetUser.bin"])
    B.put_text(user, B.USER_NAME, B.USER_NAME_MAX + 1, name_bytes)
    B.put_i32(user, B.USER_ID, user_id)
    B.put_i32(user, B.USER_FAME, fame)
    user2 = bytearray(sample["CNetUser2.bin"])
    B.put_text(user2, B.USER_NAME, B.USER_NAME_MAX + 1, name_bytes)
    B.put_i32(user2, B.USER_ID, user_id)
    detail = bytearray(B.DETAIL_BYTES)
    detail[:B.PLAYER_RECORD_BYTES] = user[:B.PLAYER_RECORD_BYTES]
    return user, user2, detail


def new_user_data(store, sample, name_bytes, user_id, fame, with_history, opponents):
    """The data of a user: the sample records with the user's fields."""
    user, user2, detail = user_records(sample, name_bytes, user_id, fame)
    cards = []
    for row in B.rows(sample["CNetUserCardElement.bin"], B.USER_CARD_BYTES):
        card = bytearray(row)
        B.put_serial(card, B.CARD_SERIAL, store.next_serial())
        cards.append(card.hex())
    deck = [B.serial_at(bytes.fromhex(c), B.CARD_SERIAL) for c in cards[:6]]
    history = []
    if with_history:
        for k, row in enumerate(B.rows(sample["CNetHistoryElement.bin"], B.HISTORY_BYTES)):
            opp_name, opp_id = opponents[k % len(opponents)]
            battle = store.next_battle()
            history.append(history_entry(bytes(row), battle, user_id, opp_id, opp_name, None))
    return {
        "CNetUser": user.hex(),
        "CNetUser2": user2.hex(),
        "detail": detail.hex(),
        "cards": cards,
        "deck": deck,
        "items": sample["CNetUserItemElement.bin"].hex(),
        "parts": sample["CNetUserPartsElement.bin"].hex(),
        "plans": sample["CNetUserHisakuElement.bin"].hex(),
        "selected_plan": B.i32(sample["CNetUserHisakuSelected.bin"], 0),
        "card_get": sample["CNetUserCardGetElement.bin"].hex(),
        "history": history,
        "last_end": None,
    }


def history_entry(row, battle, user_id, opp_id, opp_name, result):
    """A history row keyed by `battle` and its 608-byte detail."""
    row = bytearray(row)
    B.struct.pack_into("<Ii", row, B.HISTORY_ID_LOW, battle & 0xFFFFFFFF, battle >> 32)
    B.put_text(row, B.HISTORY_NAME, B.HISTORY_NAME_MAX, opp_name)
    B.put_i32(row, B.HISTORY_OPPONENT, opp_id)
    if result is not None:
        row[B.HISTORY_RESULT] = result
    detail = bytearray(B.HISTORY_DETAIL_BYTES)
    B.put_i32(detail, B.DETAIL_SIDE_USER, user_id)
    B.put_i32(detail, B.DETAIL_SIDE_BYTES + B.DETAIL_SIDE_USER, opp_id)
    detail[B.DETAIL_RESULT] = row[B.HISTORY_RESULT]
    return {"battle": battle, "row": row.hex(), "detail": detail.hex()}


def generated_players(rng):
    players = []
    count = RANKED_PLAYERS - len(SEED_USERS)
    zeta_at = {40: 0, 130: 1, 215: 2}  # spread over three pages
    for k in range(count):
        if k in zeta_at:
            name = ZETA_NAMES[zeta_at[k]]
        else:
            name = "Player%03d" % k
        fame = max(0, 9000 - 36 * k + rng.randrange(0, 30))
        players.append({"user_id": GENERATED_FIRST_ID + k, "name": name.encode("ascii").hex(), "fame": fame})
    return players


def seed_state(store, sample, rng):
    """Fills `store.data` with the first contents."""
    store.data = {
        "version": STORE_VERSION,
        "next_serial": FIRST_SERIAL,
        "next_battle": 0x700000001,
        "next_match": 1,
        "users": {},
        "players": generated_players(rng),
        "queue": [],
        "matches": {},
        "reports": {"connect": [], "disconnect": []},
        "patches": [],
    }
    opponents = [(bytes.fromhex(p["name"]), p["user_id"]) for p in store.data["players"][:8]]
    for login, password, user_id, name, fame, has_data in SEED_USERS:
        name_bytes = encode_name(name)
        store.data["users"][login] = {
            "password": password,
            "user_id": user_id,
            "name": name_bytes.hex(),
            "fame": fame,
            "data": new_user_data(store, sample, name_bytes, user_id, fame, True, opponents) if has_data else None,
        }
