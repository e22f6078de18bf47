#!/usr/bin/env bash
# Runs every benchmark binary in a folder and prints each <Name>/ours beside
# each of its <Name>/anchor:<lib> rows with the ratio ours/anchor. Binaries are
# bench_* and *_bench in the folder and *_bench in its subfolders.
set -euo pipefail
dir="$1"
shopt -s nullglob
for bin in "$dir"/bench_* "$dir"/*_bench "$dir"/*/*_bench; do
  [ -x "$bin" ] || continue
  echo "== $(basename "$bin")"
  out="$(mktemp)"
  "$bin" --benchmark_format=csv 2>/dev/null > "$out" || { echo "  failed"; rm -f "$out"; continue; }
  awk -F, '
    /^name,/ { next }
    NF > 4 {
      name = $1; gsub(/"/, "", name); t = $4; unit = $5
      # <Name>[/<args>...]/<variant>[/<args>...]: every part but the variant
      # belongs to the name, so Scramble/368/ours pairs with Scramble/368/anchor:libc.
      split(name, p, "/"); base = p[1]; kind = ""
      for (i = 2; i in p; i++) { if (p[i] ~ /^(ours|anchor)/) { kind = p[i] } else { base = base "/" p[i] } }
      if (kind == "ours") { ours[base] = t; u[base] = unit; order[++n] = base }
      else if (kind ~ /^anchor/) { anchor[base, ++na[base]] = t; alib[base, na[base]] = kind }
    }
    END {
      printf "  %-34s %14s %14s %8s\n", "name", "ours", "anchor", "ratio"
      for (i = 1; i <= n; i++) {
        b = order[i]
        if (!(b in na)) { printf "  %-34s %12.1f%2s %14s %8s\n", b, ours[b], u[b], "-", "-"; continue }
        for (k = 1; k <= na[b]; k++)
          printf "  %-34s %12.1f%2s %12.1f%2s %8.2f  (%s)\n", b, ours[b], u[b], anchor[b, k], u[b], ours[b] / anchor[b, k], alib[b, k]
      }
    }' "$out"
  rm -f "$out"
done
