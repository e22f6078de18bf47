#!/usr/bin/env python3
"""The libraries' unity batches (cmake/unity_batches.py): sources share a
batch only where each compiles to what it does alone.

Usage: unity_batches_test.py SOURCE_DIR"""

import importlib.util
import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
SCRIPT = ROOT / "cmake" / "unity_batches.py"
spec = importlib.util.spec_from_file_location("unity_batches", SCRIPT)
unity = importlib.util.module_from_spec(spec)
spec.loader.exec_module(unity)

HELPER_A = "namespace {\nint Helper(int v) { return v; }\n}  // namespace\nint A() { return Helper(1); }\n"
HELPER_B = "namespace {\nint Helper(long v) { return 2; }\n}  // namespace\nint B() { return Helper(1L); }\n"
# B declares nothing of A's, but calls a function of that name (from a
# header, say): after A in one batch, the call could pick A's overload.
SCALE_A = "namespace {\nint Scale(int v) { return v * 2; }\n}  // namespace\nint A() { return Scale(1); }\n"
SCALE_B = '#include "scale.h"\nint B() { return Scale(2); }\n'
MEMBER_A = "void CA::Draw() {}\nvoid CA::Open(int id) {}\n"
MEMBER_B = "void CB::Draw() {}\nvoid CB::Open(int id) {}\n"
DEFINE = "#define WIDTH 4\nint Width{}() {{ return WIDTH; }}\n"
USING_DECL = "using gamedata::Pattern;\nint C() { return Pattern{}.size; }\n"
USES_PATTERN = "int D() { Pattern p; return p.size; }\n"
TYPES_A = "namespace {\nstruct Row {\n  int id;\n};\nconstexpr int kWidth = 3;\n}  // namespace\n"
TYPES_B = "namespace {\nenum class Kind : uint8_t {\n  kA,\n};\nconst char* const kNames[] = {\"a\"};\n}  // namespace\n"
TYPES_C = "int E() { return kWidth + static_cast<int>(Kind::kA); }\n"
PLAIN = "int Plain{}() {{ return {}; }}\n"


def plain(n):
    return PLAIN.format(n, n)


class Batches(unittest.TestCase):
    def batch(self, files, size=8, apart=()):
        with tempfile.TemporaryDirectory() as tmp:
            for name, text in files.items():
                (pathlib.Path(tmp) / name).write_text(text)
            out = unity.batches(tmp, size, list(files), set(apart))
        return sorted(sorted(line.split()[1:]) for line in out.splitlines())

    def test_sources_share_a_batch_only_where_no_name_crosses(self):
        cases = [
            ("no shared names", {"a.cpp": plain(1), "b.cpp": plain(2), "c.cpp": plain(3)},
             [["a.cpp", "b.cpp", "c.cpp"]]),
            ("one helper's name in both", {"a.cpp": HELPER_A, "b.cpp": HELPER_B}, [["a.cpp"], ["b.cpp"]]),
            ("a declared name called by the other", {"a.cpp": SCALE_A, "b.cpp": SCALE_B}, [["a.cpp"], ["b.cpp"]]),
            ("members of different classes", {"a.cpp": MEMBER_A, "b.cpp": MEMBER_B}, [["a.cpp", "b.cpp"]]),
            ("a using-declaration's name", {"c.cpp": USING_DECL, "d.cpp": USES_PATTERN}, [["c.cpp"], ["d.cpp"]]),
            ("a type and constants of one, named by another",
             {"a.cpp": TYPES_A, "b.cpp": TYPES_B, "c.cpp": TYPES_C}, [["a.cpp", "b.cpp"], ["c.cpp"]]),
        ]
        for what, files, expected in cases:
            with self.subTest(what):
                self.assertEqual(self.batch(files), expected)

    def test_a_macro_closes_its_batch(self):
        files = {"d1.cpp": DEFINE.format(1), "d2.cpp": DEFINE.format(2), "a.cpp": plain(1), "b.cpp": plain(2)}
        with tempfile.TemporaryDirectory() as tmp:
            for name, text in files.items():
                (pathlib.Path(tmp) / name).write_text(text)
            lines = unity.batches(tmp, 8, list(files), set()).splitlines()
        # Each defining source ends a batch: nothing is compiled after it.
        for line in lines:
            members = line.split()[1:]
            for defining in ("d1.cpp", "d2.cpp"):
                if defining in members:
                    self.assertEqual(members[-1], defining, line)
        self.assertEqual(len(lines), 2, lines)

    def test_size_and_apart(self):
        files = {f"s{n}.cpp": plain(n) for n in range(10)}
        self.assertEqual(sorted(len(b) for b in self.batch(files, size=4, apart={"s9.cpp"})), [1, 1, 4, 4])

    def test_check_fails_once_an_edit_makes_a_batch_unsafe(self):
        with tempfile.TemporaryDirectory() as tmp:
            base = pathlib.Path(tmp)
            (base / "a.cpp").write_text(SCALE_A)
            (base / "b.cpp").write_text(plain(2))
            out = base / "batches.txt"
            command = [sys.executable, str(SCRIPT), tmp, "8", str(out), "--", "a.cpp", "b.cpp"]
            subprocess.run(command, check=True)
            self.assertEqual(out.read_text(), "batch a.cpp b.cpp\n")
            self.assertEqual(subprocess.run(command + ["--check"]).returncode, 0)
            (base / "b.cpp").write_text(SCALE_B)
            checked = subprocess.run(command + ["--check"], capture_output=True, text=True)
            self.assertEqual(checked.returncode, 1)
            self.assertIn("configure the tree again", checked.stderr)
            self.assertEqual(out.read_text(), "batch a.cpp b.cpp\n", "a check writes nothing")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
