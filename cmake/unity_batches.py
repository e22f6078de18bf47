#!/usr/bin/env python3
"""Groups a library's sources into unity batches that cannot change meaning.

    unity_batches.py ROOT SIZE OUT [--apart REL]... -- REL...

Reads each source (REL, relative to ROOT) and writes to OUT one line a
translation unit: "batch REL REL ..." for sources compiled as one, "alone
REL" for a source compiled by itself. With --check, compares what it would
write with OUT and fails, naming the library's sources, when they differ.

A batch holds one source after another in one translation unit, so what a
source declares at namespace scope is seen by every source after it. Two
sources share a batch only when neither names a thing the other declares
at namespace scope (a helper, constant, type or variable of its own, or a
name taken in by a using-declaration): otherwise a call could find the
other source's overload, or a name the other's definition, and compile to
something else than it does alone. A source whose declarations reach
further (a macro defined or undefined, a using-directive) only closes a
batch, where nothing follows it. Sources named --apart (their own compile
options) compile alone.

The scan reads the project's formatting: namespace-scope declarations start
at the first column (namespaces are not indented), members and statements
do not. It errs towards fewer batches: a first-column name that is no
declaration only keeps two sources apart.
"""
import re
import sys

TOKEN = re.compile(r"[A-Za-z_]\w*")
NOT_NAMES = set(
    """alignas auto bool char char16_t char32_t char8_t class const consteval constexpr constinit
    double enum explicit extern final float inline int long mutable noexcept operator override
    short signed static static_assert struct template thread_local typename union unsigned using virtual void
    volatile size_t int8_t int16_t int32_t int64_t uint8_t uint16_t uint32_t uint64_t std""".split())


def scan(path):
    """(names declared at namespace scope, every token, closes a batch)"""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    declared = set()
    closes = False
    for line in text.split("\n"):
        if line.startswith(("#define", "#undef")):
            closes = True
            continue
        if not line or line[0] in " \t}#/)*\"'":
            continue
        if line.startswith("using namespace"):
            closes = True
            continue
        if line.startswith(("namespace", 'extern "C"', "template")):
            continue
        if line.startswith("using ") and "=" not in line:
            # A using-declaration: the name it brings in.
            names = TOKEN.findall(line.split("::")[-1])
            declared.update(n for n in names if n not in NOT_NAMES)
            continue
        head = re.split(r"[(={;\[]", line, maxsplit=1)[0].rstrip()
        words = head.split()
        if not words or "::" in words[-1]:
            continue  # a qualified definition: a member of a declared class
        names = [n for n in TOKEN.findall(head) if n not in NOT_NAMES]
        if names:
            declared.add(names[-1])
    return declared, set(TOKEN.findall(text)), closes


def batches(root, size, sources, apart):
    info = {rel: scan(f"{root}/{rel}") for rel in sources if rel not in apart}
    open_batches = []  # [sources, closed]
    alone = [rel for rel in sources if rel in apart]
    # The sources that close a batch come last, each to close one.
    for rel in sorted(info, key=lambda rel: (info[rel][2], rel)):
        declared, tokens, closes = info[rel]
        for batch in open_batches:
            members, closed = batch
            if closed or len(members) >= size:
                continue
            if all(not (declared & info[o][1]) and not (info[o][0] & tokens) for o in members):
                members.append(rel)
                batch[1] = closes
                break
        else:
            open_batches.append([[rel], closes])
    lines = []
    for members, _ in open_batches:
        lines.append(("batch " if len(members) > 1 else "alone ") + " ".join(members))
    lines += [f"alone {rel}" for rel in sorted(alone)]
    return "\n".join(lines) + "\n"


def main(argv):
    check = "--check" in argv
    argv = [a for a in argv if a != "--check"]
    if "--" not in argv or len(argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    cut = argv.index("--")
    root, size, out = argv[0], int(argv[1]), argv[2]
    options = argv[3:cut]
    apart = {options[i + 1] for i in range(0, len(options) - 1, 2) if options[i] == "--apart"}
    result = batches(root, size, argv[cut + 1:], apart)
    if check:
        try:
            with open(out, encoding="utf-8") as f:
                configured = f.read()
        except OSError:
            configured = ""
        if configured != result:
            sys.stderr.write(f"unity_batches: the batches in {out} are not those of the sources as "
                             "they are now (an edit gave a source a name that a batch-mate declares "
                             "or uses, or a new one): configure the tree again to batch them anew\n")
            return 1
        return 0
    try:
        with open(out, encoding="utf-8") as f:
            if f.read() == result:
                return 0  # left as it was: nothing that reads it is built again
    except OSError:
        pass
    with open(out, "w", encoding="utf-8") as f:
        f.write(result)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
