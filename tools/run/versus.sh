#!/usr/bin/env bash
# A versus battle on one machine: the local game service alone, then two
# programs, each over folders of its own (documents, settings, runtime) and
# with a loopback address of its own for the battle, each in its own window.
# `make versus` runs it over the release tree's sample; --help explains it.
set -uo pipefail

usage() {
  cat <<'USAGE'
usage: tools/run/versus.sh BUILD_DIR [SAMPLE_DIR]
       tools/run/versus.sh --help

Starts the local game service over SAMPLE_DIR (BUILD_DIR/sample by default)
on 127.0.0.1 (ORVEX_SERVICE_PORT, else 48580; ORVEX_MATCH_PORT, else 3594),
then two programs: player A over BUILD_DIR/versus/a (battle address
127.0.0.2) and player B over BUILD_DIR/versus/b (127.0.0.3). In each window:
the title, オンライン, then log in, A as test1 / pass1 and B as test2 / pass2
(the sample's accounts); on the home page OK, いいえ to the tutorial
question and OK again, then 対戦 in the match menu on both. The service
matches the two, and the war council and the battle follow on both screens.

The service keeps its state in BUILD_DIR/versus/service (fame, decks, cards
and action points carry over from one run to the next; remove the folder to
start again from the sample's). It runs until both programs have ended;
Ctrl+C ends all three. Exit status: 0 when both programs ended, 1 when the
service or a program could not start, 2 wrong arguments.
USAGE
}

case "${1:-}" in
  --help | -h)
    usage
    exit 0
    ;;
esac
if (($# < 1 || $# > 2)) || [[ $1 == -* ]]; then
  usage >&2
  exit 2
fi
build=$1
sample=${2:-$build/sample}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
run_sh="$here/run.sh"
mkdata="$build/tools/mkdata/mkdata"
say() { echo "versus: $*"; }
die() {
  echo "versus: $*" >&2
  exit "${2:-1}"
}
[[ -x $build/app/orvex && -x $mkdata ]] || die "$build/app/orvex or $mkdata is not built (make run builds both)" 2
[[ -d $sample/install && -d $sample/service ]] || die "no sample tree in $sample (make run lays one out)" 2
sample=$(cd "$sample" && pwd)
root="$build/versus"
mkdir -p "$root"
root=$(cd "$root" && pwd)

pids=()
# shellcheck disable=SC2317  # run by the trap
end_all() {
  local p
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  wait 2>/dev/null
}
trap end_all EXIT
trap 'exit 130' INT TERM

# The service: its own tree, the sample's install and, the first time, a
# copy of the sample's service state.
svc="$root/service"
mkdir -p "$svc"
ln -sfn "$sample/install" "$svc/install"
[[ -d $svc/service ]] || cp -a "$sample/service" "$svc/service"
"$run_sh" "$build" "$svc" --service-only >"$root/service.out" 2>&1 &
pids+=($!)
deadline=$((SECONDS + 30))
until grep -q "the local game service is up" "$root/service.out" 2>/dev/null; do
  if ! kill -0 "${pids[0]}" 2>/dev/null || ((SECONDS >= deadline)); then
    cat "$root/service.out" >&2
    die "the local game service did not start"
  fi
  sleep 0.2
done
say "$(sed -n 's/^run: //p' "$root/service.out" | head -1)"
ready="$svc/runtime/service.ready"
http_port=$(sed -n 's/.*"http": *\([0-9]*\).*/\1/p' "$ready")
match_port=$(sed -n 's/.*"match": *\([0-9]*\).*/\1/p' "$ready")

# The players: folders of their own, preset for the service.
declare -A bind=([a]=127.0.0.2 [b]=127.0.0.3) login=([a]="test1 / pass1" [b]="test2 / pass2")
players=()
for who in a b; do
  tree="$root/$who"
  mkdir -p "$tree/documents/Hollowick/OrvexVS/LOG"
  ln -sfn "$sample/install" "$tree/install"
  "$mkdata" --out "$tree" --preset-only --service-host 127.0.0.1 --service-port "$http_port" \
    --match-port "$match_port" >/dev/null || die "mkdata could not preset $tree/config"
  "$run_sh" "$build" "$tree" --no-service --bind "${bind[$who]}" >"$root/$who.out" 2>&1 &
  pids+=($!)
  players+=($!)
  say "player ${who^^}: log in as ${login[$who]} (its log: $tree/documents/Hollowick/OrvexVS/LOG/Orvex.log)"
done
say "both programs are starting; the service stops when both have ended"
status=0
for p in "${players[@]}"; do
  wait "$p"
  rc=$?
  ((rc <= 1)) || status=1
done
for who in a b; do
  grep '^run: ' "$root/$who.out" | sed "s/^run: /versus: player ${who^^}: /"
done
exit "$status"
