# shellcheck shell=bash
# Sourced by the callgrind-*.sh scripts whose binary names each case with a
# client request and prints "<N> runs per case[, note]" first.
#
#   callgrind_cases BINARY UNIT WIDTH
#
# runs BINARY under callgrind with collection off at start, prints the
# binary's note, then one line a case: its name (WIDTH wide) and its
# instructions divided by N under the heading UNIT. Exits 1 with the
# binary's output when valgrind or the binary fails.
callgrind_cases() {
  local binary="$1" unit="$2" width="$3"
  local out
  out="$(mktemp -d)"
  # shellcheck disable=SC2064  # the folder is known now
  trap "rm -rf '$out'" EXIT
  SDL_VIDEODRIVER=dummy valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/cg" \
    "$binary" >"$out/log" 2>&1 || {
    cat "$out/log"
    exit 1
  }
  local runs
  runs="$(sed -n 's/^\([0-9]*\) runs per case.*$/\1/p' "$out/log")"
  sed -n 's/^[0-9]* runs per case, //p' "$out/log"
  printf "%-${width}s %14s\n" "case" "$unit"
  local f name total
  for f in "$out"/cg.*; do
    name="$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")"
    total="$(sed -n 's/^\(summary\|totals\): //p' "$f" | head -1)"
    [ -n "$name" ] && printf "%-${width}s %14d\n" "$name" "$((total / runs))"
  done
  return 0
}
