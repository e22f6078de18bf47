"""Start, stop, addresses and the store across restarts."""

import contextlib
import json
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import unittest

from instance import ROOT, SERVICE, Instance, sample_dir


class StartStop(unittest.TestCase):
    def test_ready_line_and_sigterm(self):
        svc = Instance().start()
        self.addCleanup(svc.cleanup)
        self.assertEqual(set(svc.ready), {"http", "match", "pid"})
        self.assertEqual(svc.ready["pid"], svc.proc.pid)
        self.assertGreater(svc.port, 0)
        self.assertGreater(svc.match_port, 0)
        code, took = svc.stop()
        self.assertEqual(code, 0)
        self.assertLess(took, 1.0)
        with contextlib.closing(sqlite3.connect(os.path.join(svc.state, "state.db"))) as db:
            users = [r[0] for r in db.execute("SELECT login FROM users ORDER BY login")]
        self.assertEqual(users, ["fresh", "test1", "test2", "test3"])

    def test_sigterm_stops_it_when_its_starter_blocked_the_signal(self):
        # A program that takes SIGTERM on a thread of its own blocks it, and
        # the mask passes to what it starts.
        svc = Instance(preexec=lambda: signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT}))
        svc.start()
        self.addCleanup(svc.cleanup)
        code, _ = svc.stop()
        self.assertEqual(code, 0)

    def test_end_with_stdin_stops_it_when_its_starter_goes(self):
        cmd = [sys.executable, SERVICE, "--data", sample_dir(), "--state", tempfile.mkdtemp(prefix="orvexsvc-"),
               "--http", "127.0.0.1:0", "--match", "off", "--end-with-stdin"]
        self.addCleanup(shutil.rmtree, cmd[5], True)
        p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(p.stdout.close)
        self.addCleanup(lambda: p.poll() is None and (p.kill(), p.wait()))
        self.assertIn(b'"http"', p.stdout.readline())
        # Input that comes is not an end.
        p.stdin.write(b"x\n")
        p.stdin.flush()
        with self.assertRaises(subprocess.TimeoutExpired):
            p.wait(0.5)
        p.stdin.close()
        self.assertEqual(p.wait(10), 0)

    def test_refused_addresses_exit_2(self):
        first = Instance().start()
        self.addCleanup(first.cleanup)
        cases = [
            (["--http", "127.0.0.1:%d" % first.port], "127.0.0.1:%d is in use" % first.port),
            (["--http", "10.0.0.1:0"], "10.0.0.1 is outside 127.0.0.0/8"),
            (["--match", "192.168.1.1:0"], "192.168.1.1 is outside 127.0.0.0/8"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                state = os.path.join(first.state, "second")
                cmd = [sys.executable, SERVICE, "--data", sample_dir(), "--state", state, "--match", "127.0.0.1:0"]
                p = subprocess.run(cmd + args, capture_output=True, timeout=10)
                self.assertEqual(p.returncode, 2)
                self.assertIn(message, p.stderr.decode())
                self.assertEqual(p.stdout, b"")

    def test_starts_without_name_lookups(self):
        # A machine whose name server never answers: any lookup of a name
        # for an address fails at once here instead of waiting.
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        site = os.path.join(folder.name, "sitecustomize.py")
        with open(site, "w") as f:
            f.write("import socket\n"
                    "def refuse(*args):\n"
                    "    raise OSError('no name lookups on this machine')\n"
                    "socket.getfqdn = refuse\n"
                    "socket.gethostbyaddr = refuse\n")
        cmd = [sys.executable, SERVICE, "--data", sample_dir(), "--state", os.path.join(os.path.dirname(site), "state"),
               "--http", "127.0.0.1:0", "--match", "off"]
        env = dict(os.environ, PYTHONPATH=os.path.dirname(site))
        p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, env=env)
        try:
            line = p.stdout.readline()
        finally:
            p.terminate()
            _, err = p.communicate(timeout=10)
        self.assertIn(b'"http"', line, err.decode(errors="replace"))

    def test_match_off(self):
        svc = Instance(args=["--match", "off"])
        svc.start(wait=False)
        self.addCleanup(svc.cleanup)
        # --match given twice: the last one (off) wins.
        line = svc.proc.stdout.readline()
        self.assertIsNone(json.loads(line)["match"])


class Restart(unittest.TestCase):
    def test_created_data_and_patches_survive_a_restart_and_reset_drops_them(self):
        first = Instance().start()
        c = first.client("fresh", "fresh")
        self.assertEqual(c.fault("orvex.getUserData"), -1003)
        c.call("orvex.createUserData", {"dt": bytes(272), "ci": "fresh"})
        first.control(op="patch", user="test1", record="CNetUser", offset=256, hex="01")
        c.close()
        self.assertEqual(first.stop()[0], 0)

        again = Instance(state=first.state).start()
        c = again.client("fresh", "fresh")
        self.assertEqual(c.call("orvex.getUserDataStatus")["dt"][0], 1)
        t = again.client("test1", "pass1")
        self.assertEqual(t.call("orvex.getUserData")["dt"][256], 1)
        c.close()
        t.close()
        again.stop()

        reset = Instance(state=first.state, args=["--reset"]).start()
        self.addCleanup(reset.cleanup)
        c = reset.client("fresh", "fresh")
        self.assertEqual(c.call("orvex.getUserDataStatus")["dt"][0], 0)
        t = reset.client("test1", "pass1")
        self.assertEqual(t.call("orvex.getUserData")["dt"][256], 0)
        c.close()
        t.close()
        # first's state folder is the one reset used
        first.own_state = True


class DamagedStore(unittest.TestCase):
    def test_a_damaged_store_stops_the_start_with_one_line_and_is_kept(self):
        first = Instance()
        self.addCleanup(first.cleanup)
        first.start()
        self.assertEqual(first.stop()[0], 0)
        path = os.path.join(first.state, "state.db")
        with open(path, "rb") as f:
            good = f.read()
        self.assertGreater(len(good), 3 * 4096)
        cases = {
            "a table page overwritten": good[:4096] + b"\xff" * 4096 + good[8192:],
            "the schema page overwritten": good[:100] + b"Z" * 3996 + good[4096:],
            "the header overwritten": bytes(100) + good[100:],
            "cut short": good[:3000],
        }
        for name, damaged in cases.items():
            with self.subTest(damage=name):
                state = tempfile.mkdtemp(prefix="orvexsvc-damaged-")
                self.addCleanup(shutil.rmtree, state, True)
                db = os.path.join(state, "state.db")
                with open(db, "wb") as f:
                    f.write(damaged)
                cmd = [sys.executable, SERVICE, "--data", sample_dir(), "--state", state, "--http", "127.0.0.1:0",
                       "--match", "off"]
                p = subprocess.run(cmd, capture_output=True, timeout=10)
                self.assertEqual(p.returncode, 2)
                self.assertEqual(p.stdout, b"")
                lines = p.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, p.stderr.decode())
                self.assertTrue(lines[0].startswith("orvexsvc: "), lines[0])
                self.assertIn(db, lines[0])
                self.assertIn("move it aside", lines[0])
                # The file is as it was, and nothing was left beside it.
                with open(db, "rb") as f:
                    self.assertEqual(f.read(), damaged)
                self.assertEqual(os.listdir(state), ["state.db"])


class Migration(unittest.TestCase):
    def test_a_state_file_is_taken_over_once_and_kept_aside(self):
        sys.path.insert(0, os.path.join(ROOT, "tools", "service"))
        from svc import blobs, seed, store
        doc = store.Document()
        seed.seed_state(doc, blobs.load_sample(sample_dir()), random.Random(1))
        doc.data["patches"].append({"user": "test1", "record": "CNetUser", "offset": 256, "hex": "01"})
        doc.data["reports"]["connect"].append({"user": "test2", "match": None, "hex": "ab" * 384})
        doc.data["queue"].append("test3")

        svc = Instance()
        self.addCleanup(svc.cleanup)
        legacy = os.path.join(svc.state, "state.json")
        with open(legacy, "w", encoding="utf-8") as f:
            json.dump(doc.data, f)
        for run in range(2):
            with self.subTest(run=run):
                svc.start()
                self.assertFalse(os.path.exists(legacy))
                self.assertTrue(os.path.exists(legacy + ".migrated"))
                t = svc.client("test1", "pass1")
                self.assertEqual(t.call("orvex.getUserData")["dt"][256], 1)
                t.call("orvex.UploadConnectInfo", {"dt": bytes(384)})
                t.close()
                _, state = svc.control(op="state")
                self.assertEqual(state["queue"], ["test3"])
                self.assertEqual([r["user"] for r in state["reports"]["connect"]], ["test2"] + ["test1"] * (run + 1))
                self.assertEqual(svc.stop()[0], 0)
                self.assertEqual("took over" in svc.stderr_text(), run == 0)


if __name__ == "__main__":
    unittest.main()
