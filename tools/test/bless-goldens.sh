#!/usr/bin/env bash
# Re-blesses the golden frames of a built tree: runs the suites that hold
# goldens with ORVEX_BLESS_GOLDENS set, so that each frame equal to its
# reference composition but unlike its pin writes its picture into the tree
# (goldens/<name>.png beside the source that pins it) and names its old and
# new pin; rewrites those pins in tests/, rebuilds the suites' binaries and
# runs the suites again as make test does. A missing or stale picture
# beside an unchanged pin is written too.
#
#   tools/test/bless-goldens.sh BUILD_TREE [SUITE_REGEX]
#
# SUITE_REGEX (a ctest -R expression) defaults to every suite of a test
# source that checks a golden. Build the test binaries first. Then look at
# every picture `git status` shows changed, and commit each new pin with
# its picture, saying in the message that the new frames were looked at.
# JOBS (default 3) bounds ctest and the build.
#
# Exit status: that of the final run; 2 for wrong arguments or a pin that
# cannot be rewritten (found nowhere, or one old pin given two new ones).
set -euo pipefail
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
  sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
if (($# < 1 || $# > 2)); then
  echo "usage: tools/test/bless-goldens.sh BUILD_TREE [SUITE_REGEX]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${JOBS:-3}
regex=${2:-}
if [[ -z $regex ]]; then
  # The suites of every test source that checks a golden.
  suites=$(grep -rlE --include='*.cpp' 'Check(Golden|Presented|Pinned)Frame|\.Shot\(' "$root/tests" |
    xargs grep -hoE '^(TEST|TEST_F|TEST_P)\([A-Za-z0-9_]+,' | sed -E 's/^[A-Z_]+\(([A-Za-z0-9_]+),/\1/' | sort -u |
    paste -sd'|')
  regex="^(${suites})\$"
fi

list=$(mktemp)
trap 'rm -f "$list"' EXIT
echo "== blessing: ctest -R '$regex'"
ORVEX_BLESS_GOLDENS=$list ctest --test-dir "$build" -R "$regex" -j "$jobs" --output-on-failure ||
  echo "(the blessing run had failures; they are checked again below)"

# old new source name, one line per re-blessed check.
status=0
if [[ -s $list ]]; then
  if [[ -n $(sort -u "$list" | awk '{print $1, $2}' | sort -u | awk '{print $1}' | uniq -d) ]]; then
    echo "one old pin was given two new frames; nothing rewritten:" >&2
    sort -u "$list" >&2
    exit 2
  fi
  while read -r old new _; do
    mapfile -t files < <(grep -rlF "$old" "$root/tests" || true)
    if ((${#files[@]} == 0)); then
      echo "pin $old is in no file under tests/" >&2
      status=2
      continue
    fi
    sed -i "s/$old/$new/g" "${files[@]}"
    echo "pin $old -> $new in ${files[*]#"$root/"}"
  done < <(awk '{print $1, $2}' "$list" | sort -u)
  ((status == 0)) || exit "$status"
  # Rebuild the binaries that ran.
  mapfile -t targets < <(ctest --test-dir "$build" -N -V -R "$regex" |
    sed -n 's/.*Test command: \([^ ]*\).*/\1/p' | xargs -n1 basename | sort -u)
  echo "== rebuilding ${targets[*]}"
  cmake --build "$build" -j "$jobs" --target "${targets[@]}"
fi

echo "== checking: ctest -R '$regex'"
ctest --test-dir "$build" -R "$regex" -j "$jobs" --output-on-failure || status=$?
echo "== pictures changed (look at each before committing):"
git -C "$root" status --short -- '*.png'
exit "$status"
