"""Record layouts the service reads and writes, and the sample blobs.

Every offset is a named constant with the C++ layout it mirrors
(data/gamedata/record_layouts.h, namespace gd) or the client record that
reads it. Little-endian throughout, except where noted.
"""

import os
import struct

# The 22 tables that mkdata's service-blobs kind writes into <sample>/service/.
SAMPLE_FILES = (
    "CAdjustParamElement.bin", "CTacticsElement.bin", "CHisakuElement.bin", "CHeikaElement.bin",
    "CNetCardElement.bin", "CNetItemElement.bin", "CNetPartsElement.bin", "CNetComposeElement.bin",
    "CNetUserCardElement.bin", "CNetUserItemElement.bin", "CNetUserPartsElement.bin",
    "CNetUserCardGetElement.bin", "CNetUserHisakuElement.bin", "CNetUserHisakuSelected.bin",
    "CNetHistoryElement.bin", "CNetRankingElement.bin", "CNetRankingElement150.bin", "CNetEvent.bin",
    "CNetConfig.bin", "CNetUser.bin", "CNetUser2.bin", "CNetDeck.bin",
)

# Row sizes of the list tables.
CARD_MASTER_BYTES = 79        # gd::net_card::kBytes
ITEM_MASTER_BYTES = 152       # CNetItem record
PLAN_MASTER_BYTES = 16        # CHisaku record (HisakuEntryBytes)
TACTIC_MASTER_BYTES = 60      # CTactics record (TacticEntryBytes)
BRANCH_MASTER_BYTES = 32      # CHeika record (HeikaEntryBytes)
PARTS_MASTER_BYTES = 41       # gd::net_parts::kBytes
COMPOSE_BYTES = 16            # gd::net_compose::kBytes
USER_CARD_BYTES = 24          # gd::net_user_card::kBytes
USER_ITEM_BYTES = 8           # CNetUserItem record
USER_PARTS_BYTES = 16         # CNetUserParts record (the compose layout)
CARD_GET_BYTES = 8            # gd::net_user_card_get::kBytes
USER_PLAN_BYTES = 8           # gd::net_user_hisaku::kBytes
HISTORY_BYTES = 176           # gd::net_history::kBytes
RANKING_BYTES = 176           # gd::net_ranking::kBytes
RANKING_BLOCK_BYTES = 64      # gd::net_ranking::kOwnEntryBytes

# Fixed blocks.
EVENT_BYTES = 528             # CNetEvent
CONFIG_BYTES = 184            # gd::net_config::kBytes
USER_BYTES = 264              # gd::net_user::kBytes
USER2_BYTES = 216             # CNetUser2
DETAIL_BYTES = 240            # user detail block of the online user record
CUSTOMIZE_BYTES = 8           # customize block
DECK_BYTES = 288              # CNetDeck
DECK_SERIALS = 0              # CNetDeck: six 8-byte serials, 0 = empty slot
DECK_CARDS = 48               # CNetDeck: six 24-byte owned-card rows, zeros = empty slot
DECK_EDIT_BYTES = 96          # deck-for-edit block
HISTORY_DETAIL_BYTES = 608    # battle detail block
MATCH_MENU_BYTES = 528        # match-menu block
MATCH_RESULT_BYTES = 488      # make-match result
MATCH_REQUEST_BYTES = 72      # make-match request
MATCH_KEY_BYTES = 8           # start-match result
END_RESULT_BYTES = 376        # end-match result
EXIST_BYTES = 4               # getIsExistUserMatch result
STATUS_BYTES = 8              # getUserDataStatus result
USE_ITEM_BYTES = 8            # spendItem / useItem result
COMPOSE_RESULT_BYTES = 8      # composeUserCard result
RANKING_QUERY_BYTES = 152     # RankingQuery
CREATE_BYTES = 272            # createUserData machine description
REMOVE_BYTES = 808            # removeUserCard request
EDIT_DECK_BYTES = 48          # editUserDeck request
CONNECT_REPORT_BYTES = 384    # MatchConnectReport
DISCONNECT_BYTES = 8          # disconnect report
END_REQUEST_BYTES = 296       # winner id + 288-byte battle result
PLAYER_RECORD_BYTES = 160     # gd::net_user::kMatchEndBytes

# CNetUser (264 bytes); the same first 176 bytes in CNetUser2.
USER_NAME = 0                 # gd::net_user::Name (text)
USER_NAME_MAX = 20            # names the service writes (CP932 bytes)
USER_PLATE = 134              # u16 plate part id
USER_BACKGROUND = 136         # u16 background part id
USER_AVATAR = 138             # u16 avatar part id
USER_PARTS_END = 140          # end of the three worn part ids
USER_FAME = 140               # i32 fame
USER_POSITION = 144           # i32 national ranking place
USER_BATTLES = 148            # i32 battles fought
USER_WINS = 152               # i32 win count
USER_LOSSES = 156             # i32 loss count
USER_ID = 160                 # i32 own user id
USER_CARDS_HELD = 164         # u16 officer cards held
USER_CARD_CAPACITY = 166      # u16 card-box capacity
USER_DECK_SLOTS = 176         # gd::net_user::kSlots, 6 x i32 card master index, -1 empty
USER_TITLE = 208              # title text, three 5-byte parts
USER_TITLE_BYTES = 15
USER_TITLE_INDEX = 229        # i16 title index
USER_PROGRESS = 240           # i32 new progress value, then the previous one at 244
USER_ANNIVERSARY = 257        # byte: anniversary flag
USER_ACTION_POINTS = 248      # u16 action points now
USER_ACTION_POINTS_MAX = 250  # u16 action points maximum
USER_REWARD_PENDING = 256     # byte: reward pending after a won battle

# User detail block (240 bytes): the player record, then the streak.
DETAIL_CARDS_HELD = 164       # u16 officer cards held, then the card-box capacity (u16)
DETAIL_STREAK = 180           # i32 win streak (online user record byte 240, block at 60)

# Customize block: u16 plate, background, avatar, 0.
CUSTOMIZE_FIELDS = ((0, USER_PLATE), (2, USER_BACKGROUND), (4, USER_AVATAR))

# Match menu (528 bytes, a copy of CNetEvent with these fields).
MENU_ACTION_POINTS = 0        # u16 action points now
MENU_ACTION_POINTS_MAX = 2    # u16 maximum
MENU_NOTICE = 4               # notice text (NUL-terminated CP932), from CNetEvent
MENU_CARDS_HELD = 517         # u16 officer cards held

# Owned card (24 bytes).
CARD_SERIAL = 0               # 8 bytes: two i32, the low word first
CARD_INDEX = 8                # gd::net_user_card::Identifier, the list index
CARD_EXPERIENCE = 12          # gd::net_user_card::Experience
CARD_MASTER = 16              # gd::net_user_card::MasterIndex (u16)
CARD_CAP_LEVEL = 18           # gd::net_user_card::StoredLevel (u8)

# Card master (79 bytes).
MASTER_RARITY = 75            # gd::net_card::Rarity

# Item master (152 bytes).
ITEM_ID = 0                   # i32 item id

# Obtained card (8 bytes).
CARD_GET_MASTER = 4           # gd::net_user_card_get::MasterIndex (i16)

# Composition recipe (16 bytes).
COMPOSE_CONDITION = 4         # gd::net_compose::Condition (i32, -1 = plain recipe)
COMPOSE_CARD_A = 8            # gd::net_compose::CardA (u16)
COMPOSE_CARD_B = 10           # gd::net_compose::CardB (u16)
COMPOSE_RESULT = 12           # gd::net_compose::Result (u16)

# CNetConfig (184 bytes).
CONFIG_VERSUS_COST = 4        # i32 action points a versus battle takes
CONFIG_RARITY_TABLE = 12      # 4 x 4 i32 base experience [base rarity][material rarity]
CONFIG_SAME_OFFICER_PCT = 76  # u32
CONFIG_LEVEL_PCT = 80         # u32
CONFIG_THRESHOLDS = 84        # gd::net_config::kThresholds, 8 x i32

# History row (176 bytes).
HISTORY_ID_LOW = 0            # battle id, low word (the row's first key value)
HISTORY_ID_HIGH = 4           # battle id, high word
HISTORY_NAME = 8              # gd::net_history::Name (129 bytes)
HISTORY_NAME_MAX = 129
HISTORY_DATE = 137            # gd::net_history::Date (27 bytes)
HISTORY_DATE_MAX = 27
HISTORY_RESULT = 164          # gd::net_history::Result (u8)
HISTORY_OPPONENT = 168        # i32 the opponent's user id (0 for the computer)
HISTORY_KEEP = 20             # rows kept and answered

# Battle detail (608 bytes): two sides of 288 bytes.
DETAIL_SIDE_BYTES = 288
DETAIL_SIDE_USER = 96         # i32 user id of the side (side 1 at 384)
DETAIL_SIDE_RECORD = 128      # the side's 160-byte player record
DETAIL_RESULT = 599           # result byte (online user record byte 1003, block at 404)

# Ranking row (176 bytes).
RANK_NAME = 0                 # gd::net_ranking::Name: the name, then the worn parts
RANK_NAME_MAX = 134           # name bytes before the part ids
RANK_PARTS = 134              # u16 plate, background and avatar, as in CNetUser
RANK_FAME = 140               # gd::net_ranking::Fame
RANK_POSITION = 144           # gd::net_ranking::Position (the rank again)
RANK_BATTLES = 148            # gd::net_ranking::Matches
RANK_WINS = 152               # gd::net_ranking::Wins
RANK_LOSSES = 156             # gd::net_ranking::Losses
RANK_NUMBER = 160             # rank counted from 1 (gd::net_ranking::EntryNumber)
RANK_USER = 164               # i32 user id of the row
RANK_PAGE = 100               # rows per answer

# Ranking block (64 bytes).
RBLOCK_COUNT = 0              # gd::net_ranking::OwnCount, rows in this answer
RBLOCK_FOCUS = 4              # focus offset in this answer's list
RBLOCK_MATCHES = 12           # players matching a name query
RBLOCK_TOTAL = 16             # ranked players
RBLOCK_DATE = 20              # gd::net_ranking::OwnDate, "YYYY-MM-DD hh:mm:ss"

# RankingQuery (152 bytes).
QUERY_NAME = 0                # char[129]
QUERY_NAME_MAX = 129
QUERY_KIND = 130              # 1: position or name query, 0: the user's page
QUERY_POSITION = 136          # i32
QUERY_MATCH_INDEX = 148       # i32

# Make-match result (488 bytes).
MATCH_OPPONENT_RECORD = 0     # opponent's 160-byte player record
MATCH_TICKET = 160            # 16 bytes
MATCH_TICKET_BYTES = 16
MATCH_OPPONENT_NAME = 240     # text, at most 20 bytes
MATCH_HOST = 369              # byte, 1 for the user who queued first
MATCH_MAP = 370               # byte, map offset 0..2
MATCH_OPPONENT_POINTS = 380   # i32 opponent's win streak
MATCH_OPPONENT_ID = 388       # i32
MATCH_FAME_CHANGES = 392      # 4 x i32: own win, own loss, opponent win, opponent loss
MATCH_OWN_OFFICERS = 408      # 6 x i16 card master index, -1 empty
MATCH_OWN_VALUES = 420        # 6 x i32 experience
MATCH_OPP_OFFICERS = 448
MATCH_OPP_VALUES = 460
MATCH_REQUEST_FLAG = 66       # byte 1 in the 72-byte request

# End-match result (376 bytes): two player records, then the online user
# record's bytes 2356.. less 2036.
END_SIDE0 = 0
END_SIDE1 = 160
END_TITLE = 320               # 15 bytes
END_TITLE_INDEX = 341         # i16
END_FAME_NEW = 344            # i32
END_FAME_OLD = 348            # i32
END_PROGRESS_NEW = 352        # i32
END_PROGRESS_OLD = 356        # i32
END_CARDS_HELD = 360          # u16
END_PLACE = 362               # i16
END_PLACE_PRESENT = 364       # u16
END_FLAGS = 366               # 3 bytes
END_CHANGE_PRESENT = 369      # byte
END_ANNIVERSARY = 370         # byte
END_REQUEST_WINNER = 0        # i32 winner's user id in the 296-byte request

# Request blobs.
REMOVE_COUNT = 800            # i32 in the 808-byte removal request
REMOVE_MAX = 100
COMPOSE_REQ_BASE = 0          # 8-byte serial
COMPOSE_REQ_COUNT = 12        # i32 n
COMPOSE_REQ_MATERIALS = 16    # n x 8-byte serial

# getInitData.
INIT_EVENT = 0
INIT_CONFIG = 528
INIT_TABLE_PAIRS = 712        # 8 x (count, offset)
INIT_TABLES = 776
TUNING_HEAD_BYTES = 24        # skipped by the importer
TUNING_RECORD_BYTES = 8       # {i32 key, i32 value}
# (file, row size) in table order; table 0 counts bytes, not rows.
INIT_TABLE_FILES = (
    ("CAdjustParamElement.bin", 1),
    ("CNetCardElement.bin", CARD_MASTER_BYTES),
    ("CNetItemElement.bin", ITEM_MASTER_BYTES),
    ("CHisakuElement.bin", PLAN_MASTER_BYTES),
    ("CTacticsElement.bin", TACTIC_MASTER_BYTES),
    ("CHeikaElement.bin", BRANCH_MASTER_BYTES),
    ("CNetPartsElement.bin", PARTS_MASTER_BYTES),
    ("CNetComposeElement.bin", COMPOSE_BYTES),
)


def load_sample(sample_dir):
    """Reads SAMPLE/service/*.bin; raises OSError naming a missing file."""
    out = {}
    for name in SAMPLE_FILES:
        with open(os.path.join(sample_dir, "service", name), "rb") as f:
            out[name] = f.read()
    return out


def rows(blob, size):
    return [blob[i:i + size] for i in range(0, len(blob) - len(blob) % size, size)]


def i32(buf, off):
    return struct.unpack_from("<i", buf, off)[0]


def u32(buf, off):
    return struct.unpack_from("<I", buf, off)[0]


def u16(buf, off):
    return struct.unpack_from("<H", buf, off)[0]


def i16(buf, off):
    return struct.unpack_from("<h", buf, off)[0]


def put_i32(buf, off, v):
    struct.pack_into("<i", buf, off, v)


def put_u16(buf, off, v):
    struct.pack_into("<H", buf, off, v)


def put_i16(buf, off, v):
    struct.pack_into("<h", buf, off, v)


def serial_at(buf, off):
    """The 64-bit card serial: two little-endian int32, the low word first."""
    low, high = struct.unpack_from("<Ii", buf, off)
    return (high << 32) | low


def put_serial(buf, off, serial):
    struct.pack_into("<Ii", buf, off, serial & 0xFFFFFFFF, serial >> 32)


def put_text(buf, off, size, data):
    """Writes `data` (bytes) NUL-padded into a field of `size` bytes."""
    data = data[:size]
    buf[off:off + size] = data + b"\0" * (size - len(data))


def text_at(buf, off, size):
    raw = bytes(buf[off:off + size])
    return raw.split(b"\0", 1)[0]


# Methods whose answers carry data, with the parameter each golden reply is
# made with (a function of the user's stored data when it needs serials).
def _golden_params(data, items):
    cards = [bytes.fromhex(c) for c in data["cards"]]
    battle = data["history"][0]["battle"] if data["history"] else 0
    compose = bytearray(16 + 8)
    compose[0:8] = cards[0][CARD_SERIAL:CARD_SERIAL + 8]
    put_i32(compose, COMPOSE_REQ_COUNT, 1)
    compose[16:24] = cards[1][CARD_SERIAL:CARD_SERIAL + 8]
    return {
        "getInitData": None, "getUserDataStatus": None, "getUserData": None,
        "getUserData2": {"us": 1002}, "getUserDetailData": {"us": 1002}, "getUserCustomize": None,
        "getUserCard": {"us": 1001}, "getUserItem": None, "getUserSecretPlan": None, "getUserParts": None,
        "getUserPlayPoint": None, "getUserQuestbayCoin": None, "getUserCardGet": None, "getUserDeck": None,
        "getUserDeckforEdit": {"pm": 0}, "getUserHistory": None,
        "getUserHistoryDetail": {"hh": (battle >> 32) & 0xFFFFFFFF, "hl": battle & 0xFFFFFFFF},
        "makeUserMatch": {"dt": bytes(MATCH_REQUEST_BYTES)},
        "makeUserMatchConfirm": {"dt": bytes(MATCH_REQUEST_BYTES), "cn": 1}, "readyUserMatch": None,
        "startUserMatch": {"dt": bytes(MATCH_KEY_BYTES)}, "startUserMatchConfirm": None,
        "endUserMatch": {"dt": bytes(END_REQUEST_BYTES)}, "endUserMatchConfirm": None,
        "getIsExistUserMatch": {"us": 0}, "getMatchMenu": None, "endCpuMatch": {"us": 1},
        "getUserRanking": {"dt": bytes(RANKING_QUERY_BYTES)}, "useItem": {"it": items[0]},
        "spendItem": {"it": items[0]}, "composeUserCard": {"dt": bytes(compose)},
    }


def write_golden(out_dir, sample_dir=None, login="test1"):
    """Writes the canonical reply of every method with data, made from the
    service's seed, as OUT/<method>.xml, with its dt and ls bytes beside it
    (OUT/<method>.dt, OUT/<method>.ls). Returns the method names."""
    import random
    import tempfile
    import types
    import xmlrpc.client
    from . import methods as M
    from .knobs import Knobs
    from .store import Store

    sample_dir = sample_dir or os.environ["ORVEX_SAMPLE_DIR"]
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as state:
        rng = random.Random(1)
        store = Store(state, load_sample(sample_dir), rng, reset=True)
        methods = M.Methods(types.SimpleNamespace(store=store, knobs=Knobs(), rng=rng))
        with store.call():
            data = store.user(login)["data"]
        params = _golden_params(data, sorted(methods.item_ids))
        for name, param in params.items():
            with store.call():
                answer = getattr(methods, "m_" + name)(login, M.check_request(name, param))
            base = os.path.join(out_dir, name)
            with open(base + ".xml", "w", encoding="utf-8") as f:
                f.write(xmlrpc.client.dumps((answer,), methodresponse=True))
            with open(base + ".dt", "wb") as f:
                f.write(answer["dt"])
            with open(base + ".ls", "wb") as f:
                f.write(answer["ls"])
        store.close()
        return list(params)


if __name__ == "__main__":
    # python3 -m svc.blobs OUT_DIR [SAMPLE_DIR] (from tools/service)
    import sys
    print("\n".join(write_golden(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None)))
