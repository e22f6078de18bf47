#!/usr/bin/env python3
"""Every message id the program hands to a message window, notice or question
exists in the sample's message sources, so that no window opens empty.

The ids are found in the program's sources (the library folders, not tools
or tests): the literal first argument of the calls that show a message by id,
and the named constants that hold one (a name with Message, Question, Notice,
Narration or Msg in it). Usage: message_ids_test.py SOURCE_DIR"""

import pathlib
import re
import sys

PROGRAM = ("app", "battle", "data", "foundation", "frontend", "graphics", "net", "online", "platform", "sound", "ui")
CALLS = re.compile(r"\b(?:ShowMessage|AskYesNo|ShowNotice|ShowUpdateNotice|PrepareMessageRequest|Show)"
                   r"\(\s*(?:&?\w+\s*,\s*)?([0-9]{4})\b")
CONSTANTS = re.compile(r"constexpr\s+[\w:]+\s+(k\w*(?:Message(?!s)|Question|Notice|Narration|Msg)\w*)\s*=\s*([0-9]{4})\s*;")
# Message ids lie in 5000..6999; anything else these patterns meet is a
# time or a size.
def is_message_id(n):
    return 5000 <= n <= 6999


def program_ids(root):
    ids = {}
    for folder in PROGRAM:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for m in CALLS.finditer(text):
                n = int(m.group(1))
                if is_message_id(n):
                    ids.setdefault(n, "%s (a call)" % path.relative_to(root))
            for m in CONSTANTS.finditer(text):
                n = int(m.group(2))
                if is_message_id(n) and not m.group(1).endswith("Ms"):
                    ids.setdefault(n, "%s (%s)" % (path.relative_to(root), m.group(1)))
    return ids


def sample_ids(root):
    ids = set()
    for path in (root / "tools" / "msgc" / "sample").glob("*.msg"):
        for line in path.read_text(encoding="utf-8").splitlines():
            m = re.match(r"@([0-9]+)\s*$", line)
            if m:
                ids.add(int(m.group(1)))
    return ids


def main():
    if len(sys.argv) != 2:
        print(__doc__.splitlines()[-1], file=sys.stderr)
        return 2
    root = pathlib.Path(sys.argv[1])
    wanted = program_ids(root)
    have = sample_ids(root)
    if len(wanted) < 50:
        print("FAIL: only %d message ids found in the program's sources: the patterns no longer match" % len(wanted))
        return 1
    missing = sorted(n for n in wanted if n not in have)
    for n in missing:
        print("FAIL: message %d is not in tools/msgc/sample (used by %s)" % (n, wanted[n]))
    print("%d message ids in the program, %d missing from the sample" % (len(wanted), len(missing)))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
