"""The service's store: one SQLite database in the state folder (WAL
journal), changed in one transaction per call.

A call runs inside `with store.call():`. User documents (the created data,
cards, deck and history of one login, as JSON) are read on first use during
the call and written back at its end when they changed; queue, matches,
reports and patches are rows of their own, found through indexes. A call
that raises leaves nothing behind (the transaction is rolled back).

A `state.json` of the earlier file store is taken over once, on the first
start that finds no database, and kept as `state.json.migrated`.
"""

import contextlib
import json
import os
import sqlite3
import threading

from . import seed

DB_FILE = "state.db"
LEGACY_FILE = "state.json"
MIGRATED_SUFFIX = ".migrated"

SCHEMA = """
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS users (login TEXT PRIMARY KEY, user_id INTEGER NOT NULL UNIQUE, doc TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS players (user_id INTEGER PRIMARY KEY, name TEXT NOT NULL, fame INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS queue (pos INTEGER PRIMARY KEY AUTOINCREMENT, login TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS matches (id INTEGER PRIMARY KEY, host TEXT NOT NULL, guest TEXT NOT NULL,
                                    standing INTEGER NOT NULL, doc TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS matches_host ON matches (host) WHERE standing = 1;
CREATE INDEX IF NOT EXISTS matches_guest ON matches (guest) WHERE standing = 1;
CREATE TABLE IF NOT EXISTS reports (id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, login TEXT NOT NULL,
                                    match TEXT, hex TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS reports_by_user ON reports (login, kind);
CREATE TABLE IF NOT EXISTS patches (id INTEGER PRIMARY KEY AUTOINCREMENT, login TEXT NOT NULL, record TEXT NOT NULL,
                                    offset INTEGER NOT NULL, hex TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS patches_by_user ON patches (login, record);
"""
COUNTERS = ("next_serial", "next_battle", "next_match")
TABLES = ("meta", "users", "players", "queue", "matches", "reports", "patches")


class Document:
    """The whole state as one dict (the seed's and the old file's form)."""

    def __init__(self, data=None):
        self.data = data

    def next_serial(self):
        s = self.data["next_serial"]
        self.data["next_serial"] = s + 1
        return s

    def next_battle(self):
        b = self.data["next_battle"]
        self.data["next_battle"] = b + 1
        return b


class Store:
    def __init__(self, state_dir, sample, rng, reset=False, log=None):
        self.path = os.path.join(state_dir, DB_FILE)
        self.sample = sample
        self.rng = rng
        self.log = log or (lambda text: None)
        self.lock = threading.RLock()
        self.users = None      # login -> [document, its JSON as read] during a call
        self.counters = None   # counter -> value during a call
        os.makedirs(state_dir, exist_ok=True)
        fresh = reset or not os.path.exists(self.path)
        if reset:
            for suffix in ("", "-wal", "-shm"):
                with contextlib.suppress(FileNotFoundError):
                    os.remove(self.path + suffix)
        self.db = sqlite3.connect(self.path, isolation_level=None, check_same_thread=False)
        try:
            self.open(state_dir, fresh, reset)
        except BaseException:
            # Nothing is written to a store that cannot be read; closing also
            # takes away the empty journal files the opening made.
            self.db.close()
            raise

    def open(self, state_dir, fresh, reset):
        self.db.execute("PRAGMA journal_mode=WAL")
        # Committed transactions survive a killed process with NORMAL; only a
        # power loss could take the last ones.
        self.db.execute("PRAGMA synchronous=NORMAL")
        self.db.executescript(SCHEMA)
        if fresh or self.meta("version") != seed.STORE_VERSION:
            legacy = os.path.join(state_dir, LEGACY_FILE)
            doc = None if reset else self.read_legacy(legacy)
            with self.call():
                if doc is None:
                    self.fill(self.seed_document())
                else:
                    self.fill(doc)
            if doc is not None:
                os.replace(legacy, legacy + MIGRATED_SUFFIX)
                self.log("took over %s (kept as %s%s)" % (legacy, LEGACY_FILE, MIGRATED_SUFFIX))

    # ---- set-up ----------------------------------------------------------------

    def read_legacy(self, path):
        try:
            with open(path, "r", encoding="utf-8") as f:
                data = json.load(f)
        except FileNotFoundError:
            return None
        except (OSError, ValueError) as e:
            self.log("%s not taken over: %s" % (path, e))
            return None
        if not isinstance(data, dict) or data.get("version") != seed.STORE_VERSION:
            self.log("%s not taken over: not a version %d store" % (path, seed.STORE_VERSION))
            return None
        return data

    def seed_document(self):
        doc = Document()
        seed.seed_state(doc, self.sample, self.rng)
        return doc.data

    def meta(self, key):
        row = self.db.execute("SELECT value FROM meta WHERE key = ?", (key,)).fetchone()
        return None if row is None else row[0]

    def fill(self, data):
        """Replaces every row with the contents of a whole-state dict (inside a call)."""
        for table in TABLES:
            self.db.execute("DELETE FROM %s" % table)
        self.db.execute("DELETE FROM sqlite_sequence")
        self.db.execute("INSERT INTO meta VALUES ('version', ?)", (data["version"],))
        for key in COUNTERS:
            self.db.execute("INSERT INTO meta VALUES (?, ?)", (key, data[key]))
        self.counters = {key: data[key] for key in COUNTERS}
        self.db.executemany("INSERT INTO users VALUES (?, ?, ?)",
                            [(login, u["user_id"], json.dumps(u, separators=(",", ":")))
                             for login, u in data["users"].items()])
        self.db.executemany("INSERT INTO players VALUES (?, ?, ?)",
                            [(p["user_id"], p["name"], p["fame"]) for p in data["players"]])
        self.db.executemany("INSERT INTO queue (login) VALUES (?)", [(q,) for q in data["queue"]])
        for mid, m in data["matches"].items():
            self.db.execute("INSERT INTO matches VALUES (?, ?, ?, ?, ?)",
                            (int(mid), m["host"], m["guest"], 1 if m["standing"] else 0, json.dumps(m)))
        for kind, rows in data["reports"].items():
            self.db.executemany("INSERT INTO reports (kind, login, match, hex) VALUES (?, ?, ?, ?)",
                                [(kind, r["user"], r["match"], r["hex"]) for r in rows])
        self.db.executemany("INSERT INTO patches (login, record, offset, hex) VALUES (?, ?, ?, ?)",
                            [(p["user"], p["record"], p["offset"], p["hex"]) for p in data["patches"]])
        self.users = {}

    def reseed(self):
        with self.call():
            self.fill(self.seed_document())

    def close(self):
        with self.lock:
            self.db.close()

    # ---- one call ----------------------------------------------------------------

    @contextlib.contextmanager
    def call(self):
        """One transaction: everything the block changed, or nothing. Nested
        uses join the outer one."""
        with self.lock:
            if self.users is not None:
                yield self
                return
            self.db.execute("BEGIN IMMEDIATE")
            self.users = {}
            self.counters = None
            try:
                yield self
                self.write_back()
                self.db.execute("COMMIT")
            except BaseException:
                self.db.execute("ROLLBACK")
                raise
            finally:
                self.users = None
                self.counters = None

    def write_back(self):
        for login, (doc, before) in self.users.items():
            if doc is None:
                continue
            text = json.dumps(doc, separators=(",", ":"))
            if text != before:
                self.db.execute("UPDATE users SET doc = ? WHERE login = ?", (text, login))
        if self.counters is not None:
            self.db.executemany("UPDATE meta SET value = ? WHERE key = ?",
                                [(v, k) for k, v in self.counters.items()])

    def counter(self, key):
        if self.counters is None:
            self.counters = {k: self.meta(k) for k in COUNTERS}
        value = self.counters[key]
        self.counters[key] = value + 1
        return value

    def next_serial(self):
        return self.counter("next_serial")

    def next_battle(self):
        return self.counter("next_battle")

    def next_match(self):
        return self.counter("next_match")

    # ---- users and players -----------------------------------------------------

    def user(self, login):
        """The user document of `login` (changes are kept at the call's end), or None."""
        hit = self.users.get(login)
        if hit is None:
            row = self.db.execute("SELECT doc FROM users WHERE login = ?", (login,)).fetchone()
            hit = [None, None] if row is None else [json.loads(row[0]), row[0]]
            self.users[login] = hit
        return hit[0]

    def user_by_id(self, user_id):
        row = self.db.execute("SELECT login FROM users WHERE user_id = ?", (user_id,)).fetchone()
        if row is None:
            return None, None
        return row[0], self.user(row[0])

    def logins(self):
        return [r[0] for r in self.db.execute("SELECT login FROM users ORDER BY login")]

    def players(self):
        return [{"user_id": r[0], "name": r[1], "fame": r[2]}
                for r in self.db.execute("SELECT user_id, name, fame FROM players ORDER BY user_id")]

    def player(self, user_id):
        row = self.db.execute("SELECT user_id, name, fame FROM players WHERE user_id = ?", (user_id,)).fetchone()
        return None if row is None else {"user_id": row[0], "name": row[1], "fame": row[2]}

    # ---- queue and matches -------------------------------------------------------

    def queue(self):
        return [r[0] for r in self.db.execute("SELECT login FROM queue ORDER BY pos")]

    def enqueue(self, login):
        self.db.execute("INSERT OR IGNORE INTO queue (login) VALUES (?)", (login,))

    def dequeue(self, login):
        """True when `login` was waiting."""
        return self.db.execute("DELETE FROM queue WHERE login = ?", (login,)).rowcount > 0

    def standing_match(self, login):
        row = self.db.execute("SELECT id, doc FROM matches WHERE standing = 1 AND host = ? UNION ALL "
                              "SELECT id, doc FROM matches WHERE standing = 1 AND guest = ? ORDER BY id LIMIT 1",
                              (login, login)).fetchone()
        return (None, None) if row is None else (str(row[0]), json.loads(row[1]))

    def unreported_match(self, login):
        """The newest ended match of login's whose end login has not reported."""
        for row in self.db.execute("SELECT id, doc FROM matches WHERE standing = 0 AND (host = ? OR guest = ?) "
                                   "ORDER BY id DESC LIMIT 1", (login, login)):
            doc = json.loads(row[1])
            if login in doc.get("reported", []):
                return None, None
            return str(row[0]), doc
        return None, None

    def add_match(self, match):
        mid = self.next_match()
        self.db.execute("INSERT INTO matches VALUES (?, ?, ?, 1, ?)",
                        (mid, match["host"], match["guest"], json.dumps(match)))
        return str(mid)

    def end_match(self, mid, reported_by=None):
        row = self.db.execute("SELECT doc FROM matches WHERE id = ?", (int(mid),)).fetchone()
        doc = json.loads(row[0])
        doc["standing"] = False
        if reported_by is not None:
            doc["reported"] = doc.get("reported", []) + [reported_by]
        self.db.execute("UPDATE matches SET standing = 0, doc = ? WHERE id = ?", (json.dumps(doc), int(mid)))

    def matches(self):
        return {str(r[0]): json.loads(r[1]) for r in self.db.execute("SELECT id, doc FROM matches ORDER BY id")}

    # ---- reports and patches -------------------------------------------------------

    def add_report(self, kind, login, match, hex_text):
        self.db.execute("INSERT INTO reports (kind, login, match, hex) VALUES (?, ?, ?, ?)",
                        (kind, login, match, hex_text))

    def report_count(self, login, kind):
        return self.db.execute("SELECT COUNT(*) FROM reports WHERE login = ? AND kind = ?", (login, kind)).fetchone()[0]

    def reports(self):
        out = {"connect": [], "disconnect": []}
        for kind, login, match, hex_text in self.db.execute("SELECT kind, login, match, hex FROM reports ORDER BY id"):
            out.setdefault(kind, []).append({"user": login, "match": match, "hex": hex_text})
        return out

    def patches(self, login, record):
        return [{"offset": r[0], "hex": r[1]} for r in self.db.execute(
            "SELECT offset, hex FROM patches WHERE login = ? AND record = ? ORDER BY id", (login, record))]

    def add_patch(self, login, record, offset, hex_text):
        self.db.execute("INSERT INTO patches (login, record, offset, hex) VALUES (?, ?, ?, ?)",
                        (login, record, offset, hex_text))
