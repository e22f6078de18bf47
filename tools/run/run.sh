#!/usr/bin/env bash
# Starts the program over a sample tree the way a player meets it: the
# service presets, the local game service beside it (stopped when the
# program ends) and the program's environment. `make run` and the smoke runs
# share it; --help explains the options.
set -uo pipefail

usage() {
  cat <<'USAGE'
usage: tools/run/run.sh BUILD_DIR SAMPLE_DIR [--service-host IP] [--service-port N|0]
                        [--match-port N|0] [--bind IP] [--service-only | --no-service]
       tools/run/run.sh --help

Runs BUILD_DIR/app/orvex over SAMPLE_DIR (a tree laid out by mkdata): its
install/, documents/, config/ and runtime/ folders, never your own.

  --service-host IP   the address both local servers listen on and the program
                      is preset to (127.0.0.1)
  --service-port N    the service's HTTP port (ORVEX_SERVICE_PORT, else 48580);
                      0 lets the service pick both its ports, which it names
                      in its ready line
  --match-port N      the match server's UDP port (ORVEX_MATCH_PORT, else 3594;
                      0 with --service-port 0)
  --bind IP           the program's peer-to-peer address (127.0.0.2)
  --service-only      start the service with the presets and wait for a signal
  --no-service        start the program alone, with the presets as they are

The service's ready line and log go to SAMPLE_DIR/runtime/service.ready and
service.log. A SIGTERM to this script is passed on to the program. Exit
status: the program's (1 after a close through its window, the normal way to
quit, or when the program ended itself because the game service could not be
reached: it then says so), 1 when the service did not start, 2 wrong arguments.
USAGE
}

say() { echo "run: $*"; }
die() {
  echo "run: $*" >&2
  exit "${2:-1}"
}

case "${1:-}" in
  --help | -h)
    usage
    exit 0
    ;;
esac
if (($# < 2)) || [[ $1 == -* || $2 == -* ]]; then
  usage >&2
  exit 2
fi
build=$1 sample=$2
shift 2
host=127.0.0.1 port=${ORVEX_SERVICE_PORT:-48580} match_port="" bind=127.0.0.2 service=1 program=1
while (($#)); do
  case $1 in
    --service-host | --service-port | --match-port | --bind)
      (($# >= 2)) || { echo "run: $1 needs a value" >&2; usage >&2; exit 2; }
      case $1 in
        --service-host) host=$2 ;;
        --service-port) port=$2 ;;
        --match-port) match_port=$2 ;;
        --bind) bind=$2 ;;
      esac
      shift 2
      ;;
    --service-only) program=0; shift ;;
    --no-service) service=0; shift ;;
    *) echo "run: unknown argument $1" >&2; usage >&2; exit 2 ;;
  esac
done
if [[ -z $match_port ]]; then
  if [[ $port == 0 ]]; then match_port=0; else match_port=${ORVEX_MATCH_PORT:-3594}; fi
fi
for p in "$port" "$match_port"; do
  if [[ ! $p =~ ^[0-9]+$ ]] || ((p > 65535)); then
    echo "run: a port is 0..65535, not $p" >&2
    usage >&2
    exit 2
  fi
done
((service || program)) || { echo "run: --service-only and --no-service exclude each other" >&2; usage >&2; exit 2; }

orvex="$build/app/orvex"
mkdata="$build/tools/mkdata/mkdata"
[[ -x $mkdata ]] || die "$mkdata is not built" 2
((program)) && { [[ -x $orvex ]] || die "$orvex is not built" 2; }
[[ -d $sample/install ]] || die "no sample tree in $sample (mkdata --out $sample lays one out)" 2
sample=$(cd "$sample" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The Debian python3 that make deps installs; a python3 found first on PATH
# may be a version manager's shim that costs seconds a start.
python3=$(command -v /usr/bin/python3 || command -v python3)
log="$sample/documents/Hollowick/OrvexVS/LOG/Orvex.log"
mkdir -p "$sample/runtime"
chmod 700 "$sample/runtime"

svc=""
# shellcheck disable=SC2317  # run by the traps
stop_service() {
  [[ -n $svc ]] && kill -TERM "$svc" 2>/dev/null && wait "$svc" 2>/dev/null
  svc=""
}
trap stop_service EXIT

if ((service)); then
  # The local game service (docs/online-protocol.md); its ready line names
  # the ports it took.
  ready="$sample/runtime/service.ready"
  rm -f "$ready"
  "$python3" "$here/../service/orvexsvc.py" --data "$sample" --state "$sample/service-state" \
    --http "$host:$port" --match "$host:$match_port" --control >"$ready" 2>"$sample/runtime/service.log" &
  svc=$!
  deadline=$((SECONDS + 20))
  until [[ -s $ready ]] || ! kill -0 "$svc" 2>/dev/null || ((SECONDS >= deadline)); do sleep 0.1; done
  if [[ ! -s $ready ]]; then
    cat "$sample/runtime/service.log" >&2
    grep -q ":$port is in use" "$sample/runtime/service.log" &&
      echo "run: ORVEX_SERVICE_PORT (or --service-port) picks another HTTP port for the service" >&2
    grep -q ":$match_port is in use" "$sample/runtime/service.log" &&
      echo "run: ORVEX_MATCH_PORT (or --match-port) picks another UDP port for the match server" >&2
    die "the local game service did not start"
  fi
  port=$(sed -n 's/.*"http": *\([0-9]*\).*/\1/p' "$ready")
  match_port=$(sed -n 's/.*"match": *\([0-9]*\).*/\1/p' "$ready")
  "$mkdata" --out "$sample" --preset-only --service-host "$host" --service-port "$port" --match-port "$match_port" ||
    die "mkdata could not preset $sample/config"
  if ((!program)); then
    say "the local game service is up: http $host:$port, match $host:$match_port (log $sample/runtime/service.log)"
    trap 'stop_service; exit 0' TERM INT
    while kill -0 "$svc" 2>/dev/null; do sleep 0.2; done
    die "the local game service ended by itself (see $sample/runtime/service.log)"
  fi
fi

started=$(date +%s)
(
  for _ in $(seq 300); do
    [[ -f $log ]] && (($(stat -c %Y "$log") >= started)) && break
    sleep 0.1
  done
  say "the program is up; its log is $log"
  say "end it with the window's close button (answer はい), or Ctrl+C here"
) &
note=$!
ORVEX_P2P_BIND=$bind ORVEX_INSTALL_DIR="$sample/install" ORVEX_DOCUMENTS_DIR="$sample/documents" \
  XDG_CONFIG_HOME="$sample/config" XDG_RUNTIME_DIR="$sample/runtime" "$orvex" &
pid=$!
# A SIGTERM to this script is the program's; Ctrl+C reaches the program from
# the terminal by itself.
trap 'kill -TERM "$pid" 2>/dev/null' TERM
trap ':' INT
# A trap cuts a wait short; the last wait gives the program's own status.
while kill -0 "$pid" 2>/dev/null; do wait "$pid"; done
wait "$pid"
status=$?
kill "$note" 2>/dev/null
wait "$note" 2>/dev/null
# A program that ends itself on an online failure says why in its log, with
# the same exit status as a close through the window.
ended=""
[[ -f $log ]] && ended=$(grep -a "online: .*the program ends" "$log" | tail -n 1 | cut -f 2-)
case $status in
  0) say "the program ended (exit 0)" ;;
  1) if [[ -n $ended ]]; then
       echo "run: the program ended itself (exit 1): ${ended#online: }; its log is $log" >&2
     else
       say "the program was closed through its window (exit 1, the normal way to quit)"
     fi ;;
  *) echo "run: the program failed with exit $status; its log is $log" >&2 ;;
esac
exit "$status"
