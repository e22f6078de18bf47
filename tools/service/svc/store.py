"""The service's store: one JSON file in the state folder, rewritten
atomically (temp file, fsync, rename) after every change."""

import json
import os
import threading

from . import seed

STATE_FILE = "state.json"


class Store:
    def __init__(self, state_dir, sample, rng, reset=False):
        self.path = os.path.join(state_dir, STATE_FILE)
        self.sample = sample
        self.rng = rng
        self.lock = threading.RLock()
        self.data = None
        os.makedirs(state_dir, exist_ok=True)
        if not reset and os.path.exists(self.path):
            with open(self.path, "r", encoding="utf-8") as f:
                data = json.load(f)
            if data.get("version") == seed.STORE_VERSION:
                self.data = data
        if self.data is None:
            seed.seed_state(self, sample, rng)
            self.save()

    def reseed(self):
        with self.lock:
            seed.seed_state(self, self.sample, self.rng)
            self.save()

    def save(self):
        with self.lock:
            tmp = self.path + ".tmp"
            with open(tmp, "w", encoding="utf-8") as f:
                json.dump(self.data, f, separators=(",", ":"))
                f.flush()
                os.fsync(f.fileno())
            os.replace(tmp, self.path)

    def next_serial(self):
        s = self.data["next_serial"]
        self.data["next_serial"] = s + 1
        return s

    def next_battle(self):
        b = self.data["next_battle"]
        self.data["next_battle"] = b + 1
        return b

    def user(self, login):
        return self.data["users"].get(login)

    def user_by_id(self, user_id):
        for login, u in self.data["users"].items():
            if u["user_id"] == user_id:
                return login, u
        return None, None
