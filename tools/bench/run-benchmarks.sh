#!/usr/bin/env bash
# Runs every benchmark binary in a folder and prints each <Name>/ours beside
# each of its <Name>/anchor:<lib> rows, with the ratio
#
#   ratio = time of ours / time of the anchor   (below 1: ours is faster)
#
# measured in the same run, and the load average (1, 5 and 15 minutes)
# before and after each binary, so a ratio can be read beside how busy the
# machine was. Rows timed by the benchmark itself (manual time,
# e.g. round trips across threads or processes) or by the wall clock
# (real time) are paired on their real time; the others on CPU time. The
# column "paired" says which. Binaries are bench_* and *_bench in the folder
# and *_bench in its subfolders. Each binary writes its rows as JSON to a
# file of the runner's (--benchmark_out=FILE --benchmark_out_format=json);
# what it prints on its standard output and error is only shown when it
# fails, so no line a benchmark prints can spoil its rows.
#
#   tools/bench/run-benchmarks.sh BENCH_DIR
set -euo pipefail
usage() {
  sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'
}
case "${1:-}" in
  --help | -h)
    usage
    exit 0
    ;;
  "")
    usage >&2
    exit 2
    ;;
esac
dir="$1"
if [[ ! -d $dir ]]; then
  echo "run-benchmarks.sh: no folder $dir (make bench builds build/release/bench)" >&2
  exit 2
fi
# Google Benchmark's JSON (the --benchmark_out file) on stdin as one line a
# row:
#   "name",iterations,real,cpu,unit,,,,error_occurred,"error_message"
to_rows() {
  python3 -c '
import json, sys
for b in json.load(sys.stdin).get("benchmarks", []):
    name = b["name"].replace(chr(34), "")
    if b.get("error_occurred"):
        why = str(b.get("error_message", "")).replace(chr(34), "").replace(",", ";")
        fields = [chr(34) + name + chr(34)] + [""] * 7 + ["true", chr(34) + why + chr(34)]
    else:
        fields = [chr(34) + name + chr(34), str(b.get("iterations", ""))]
        fields += [str(b["real_time"]), str(b["cpu_time"]), b["time_unit"]] + [""] * 5
    print(",".join(fields))
'
}
# The load average over 1, 5 and 15 minutes, with the time of day (UTC).
load_average() {
  local load
  if [[ -r /proc/loadavg ]]; then
    load=$(cut -d' ' -f1-3 /proc/loadavg)
  else
    load=$(uptime | sed 's/.*load averages\{0,1\}: *//; s/,//g')
  fi
  echo "load average $load at $(date -u +%H:%M:%S) UTC"
}
failed=()
shopt -s nullglob
for bin in "$dir"/bench_* "$dir"/*_bench "$dir"/*/*_bench; do
  [ -x "$bin" ] || continue
  echo "== $(basename "$bin")"
  echo "  $(load_average), before"
  out="$(mktemp)"
  log="$(mktemp)"
  err="$(mktemp)"
  # JSON, not CSV: the CSV writer of Google Benchmark aborts when rows
  # report different counters, JSON takes any rows. The rows become the
  # comma-separated fields the pairing below reads (name, iterations, real,
  # cpu, unit, four empty fields, error_occurred, error_message).
  status=0
  "$bin" --benchmark_out="$out" --benchmark_out_format=json >"$log" 2>"$err" || status=$?
  why=""
  if [[ $status -eq 0 ]] && ! rows="$(to_rows <"$out" 2>/dev/null)"; then
    why="it wrote no JSON to --benchmark_out; its first output lines:"
    head -n 5 "$log" >>"$err"
  fi
  if [[ $status -ne 0 || -n $why ]]; then
    {
      echo "run-benchmarks.sh: $(basename "$bin") failed (exit $status); ${why:-its last error lines:}"
      tail -n 20 "$err" | sed 's/^/  /'
    } >&2
    echo "  FAILED: $(basename "$bin") (see the error above)"
    failed+=("$(basename "$bin")")
    rm -f "$out" "$log" "$err"
    continue
  fi
  rm -f "$log" "$err"
  awk -F, '
    /^name,/ { next }
    NF > 4 {
      name = $1; gsub(/"/, "", name); real = $3; cpu = $4; unit = $5
      # <Name>[/<args>...]/<variant>[/<args>...]: every part but the variant
      # belongs to the name, so Scramble/368/ours pairs with Scramble/368/anchor:libc.
      # A trailing manual_time or real_time says which clock the row used; a
      # fixed iteration count (iterations:N) is how the row ran, not what it
      # measures, so a row with one still pairs with the others of its name.
      split(name, p, "/"); base = p[1]; kind = ""; wall = 0
      for (i = 2; i in p; i++) {
        if (p[i] ~ /^(ours|anchor)/) { kind = p[i] }
        else if (p[i] == "manual_time" || p[i] == "real_time") { wall = 1 }
        else if (p[i] ~ /^iterations:[0-9]+$/) { }
        else { base = base "/" p[i] }
      }
      # A row the benchmark skipped (error_occurred) has no times: say why
      # instead of printing zeros, and pair nothing with it.
      if ($9 == "true") {
        why = $10; gsub(/"/, "", why)
        if (kind == "ours") { skip[base] = why; order[++n] = base }
        else if (kind ~ /^anchor/) { k = ++nas[base]; askip[base, k] = why; aslib[base, k] = kind }
        next
      }
      if (kind == "ours") { oreal[base] = real; ocpu[base] = cpu; owall[base] = wall; u[base] = unit; order[++n] = base }
      else if (kind ~ /^anchor/) {
        k = ++na[base]; areal[base, k] = real; acpu[base, k] = cpu; awall[base, k] = wall; alib[base, k] = kind
      }
    }
    END {
      printf "  %-34s %14s %14s %8s  %s\n", "name", "ours", "anchor", "ratio", "paired"
      for (i = 1; i <= n; i++) {
        b = order[i]
        if (b in skip) { printf "  %-34s skipped: %s\n", b, skip[b]; continue }
        # Members of one name (FogDraw/1920x1200/sse2/ours, …/avx2/ours)
        # share the anchors of the name (FogDraw/1920x1200/anchor:memcpy)
        # when they have none of their own.
        ab = b
        if (!(b in na) && !(b in nas)) {
          parent = b; sub(/\/[^\/]*$/, "", parent)
          if (parent != b && ((parent in na) || (parent in nas))) ab = parent
        }
        if (!(ab in na)) printf "  %-34s %12.1f%2s %14s %8s\n", b, owall[b] ? oreal[b] : ocpu[b], u[b], "-", "-"
        for (k = 1; k <= na[ab]; k++) {
          wall = owall[b] || awall[ab, k]
          o = wall ? oreal[b] : ocpu[b]; a = wall ? areal[ab, k] : acpu[ab, k]
          ratio = a > 0 ? sprintf("%8.2f", o / a) : sprintf("%8s", "-")
          printf "  %-34s %12.1f%2s %12.1f%2s %s  %s (%s)\n", b, o, u[b], a, u[b], ratio, wall ? "real" : "cpu", alib[ab, k]
        }
        # An anchor that was skipped beside a measured ours row says so.
        for (k = 1; k <= nas[ab]; k++) printf "  %-34s %14s skipped (%s): %s\n", b, "", aslib[ab, k], askip[ab, k]
      }
    }' <<<"$rows"
  echo "  $(load_average), after"
  rm -f "$out"
done
# The still screen: the CPU of the program's process while it waits at the
# title on a virtual display (tools/bench/title-cpu-xvfb.sh; the aim is at
# most 5 % of a core), when the program and its sample tree are built
# beside the benchmarks.
build_dir="$(dirname "$dir")"
echo "== still screen (tools/bench/title-cpu-xvfb.sh $build_dir)"
if [[ ! -x $build_dir/app/orvex || ! -d $build_dir/sample/install ]]; then
  echo "  StillScreen/title skipped: no $build_dir/app/orvex or $build_dir/sample (cmake --build $build_dir --target orvex sample_data)"
elif still="$("$(dirname "$0")/title-cpu-xvfb.sh" "$build_dir" 10 2>&1)"; then
  echo "$still" | sed 's/^title, /  StillScreen\/title (aim <= 5 % of a core), /; s/^SKIP: /  StillScreen\/title skipped: /'
else
  echo "$still" | tail -n 5 | sed 's/^/  /' >&2
  echo "  FAILED: title-cpu-xvfb.sh (see the error above)"
  failed+=("title-cpu-xvfb.sh")
fi
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "run-benchmarks.sh: ${#failed[@]} benchmark binaries failed: ${failed[*]}" >&2
  exit 1
fi
