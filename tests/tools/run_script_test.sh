#!/usr/bin/env bash
# The start-up recipe (tools/run/run.sh) over a small tree of its own: the
# service on a per-run loopback address with ports it picks itself, the
# presets naming that address and those ports, the service stopped by a
# signal; the program's environment, its exit status passed on with the
# wording for each, a SIGTERM passed on to the program; wrong arguments.
#
#   tests/tools/run_script_test.sh BUILD_DIR RUN_SH
set -uo pipefail
build=${1:?usage: run_script_test.sh BUILD_DIR RUN_SH}
run=${2:?usage: run_script_test.sh BUILD_DIR RUN_SH}
dir=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  rm -rf "$dir"
}
trap cleanup EXIT
failures=0
check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
# Waits up to $2 seconds for a line matching $3 in file $1.
wait_line() {
  local file=$1 pattern=$3 deadline=$((SECONDS + $2))
  until grep -q "$pattern" "$file" 2>/dev/null; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

sample="$dir/sample"
"$build/tools/mkdata/mkdata" --out "$sample" --only service-blobs >"$dir/mkdata.log" 2>&1 ||
  { cat "$dir/mkdata.log"; exit 1; }
host=$("$build/tests/support/orvex-loopback-hosts" 1 2>"$dir/hosts.log")
check "orvex-loopback-hosts prints one 127.x.y.z address" grep -qE '^127\.[0-9]+\.[0-9]+\.[0-9]+$' <<<"$host"

# --- the service alone, ports of its own choosing ---------------------------
"$run" "$build" "$sample" --service-host "$host" --service-port 0 --service-only >"$dir/svc.out" 2>"$dir/svc.err" &
runner=$!
pids+=("$runner")
if wait_line "$dir/svc.out" 60 "service is up"; then
  line=$(cat "$dir/svc.out")
  port=$(sed -n "s/.*http $host:\([0-9]*\),.*/\1/p" <<<"$line")
  match=$(sed -n "s/.*match $host:\([0-9]*\) .*/\1/p" <<<"$line")
  ini="$sample/config/Hollowick/OrvexVS/registry.ini"
  check "the ready line names two ports ($line)" test -n "$port" -a -n "$match" -a "${port:-0}" != 0 -a "${match:-0}" != 0
  check "the presets name the service's address" grep -qx "ServiceHost=string:$host" "$ini"
  check "the match server's address is preset too" grep -qx "MatchServerHost=string:$host" "$ini"
  check "HTTPServer is the port taken" grep -qix "HTTPServer=dword:$(printf '%08X' "${port:-0}")" "$ini"
  check "MatchServerPort is the port taken" grep -qix "MatchServerPort=dword:$(printf '%08X' "${match:-0}")" "$ini"
  check "the service answers on its address" /usr/bin/python3 -c \
    "import socket,sys; socket.create_connection((sys.argv[1], int(sys.argv[2])), 5).close()" "$host" "${port:-1}"
  kill -TERM "$runner"
  wait "$runner"
  check "a SIGTERM ends the service run with 0" test $? = 0
  check "the service is gone afterwards" /usr/bin/python3 -c "
import socket,sys
try:
    socket.create_connection((sys.argv[1], int(sys.argv[2])), 2).close()
except OSError:
    sys.exit(0)
sys.exit(1)" "$host" "${port:-1}"
else
  echo "FAILED: the service did not come up within 60 s"
  cat "$dir/svc.out" "$dir/svc.err" "$sample/runtime/service.log" 2>/dev/null
  failures=$((failures + 1))
fi

# --- the program's part, over a stand-in program ----------------------------
fake="$dir/build"
mkdir -p "$fake/app" "$fake/tools/mkdata"
ln -s "$build/tools/mkdata/mkdata" "$fake/tools/mkdata/mkdata"
cat >"$fake/app/orvex" <<'FAKE'
#!/usr/bin/env bash
env | grep -E '^(ORVEX_P2P_BIND|ORVEX_INSTALL_DIR|ORVEX_DOCUMENTS_DIR|XDG_CONFIG_HOME|XDG_RUNTIME_DIR|ORVEX_UI_TRACE)=' | sort >"$XDG_RUNTIME_DIR/env.txt"
# A fresh log each start, as the program writes it.
log="$ORVEX_DOCUMENTS_DIR/Hollowick/OrvexVS/LOG/Orvex.log"
mkdir -p "${log%/*}"
printf '12/16 18:20:58\tbegin openning\n' >"$log"
case ${FAKE_MODE:-} in
  lost) printf '12/16 18:21:30\tonline: the game service cannot be reached (code 12029); the program ends\n' >>"$log"; exit 1 ;;
  wait) trap 'echo TERM >"$XDG_RUNTIME_DIR/got.txt"; exit 0' TERM; echo up >"$XDG_RUNTIME_DIR/up.txt"; while :; do sleep 0.1; done ;;
  *) exit "${FAKE_MODE:-0}" ;;
esac
FAKE
chmod +x "$fake/app/orvex"
# Mode, exit status, what the script says. A program that ended itself
# because the service went away exits 1 as a close does, and is told apart
# by its log.
for row in "0:0:the program ended (exit 0)" "1:1:closed through its window (exit 1" \
  "3:3:the program failed with exit 3" \
  "lost:1:the program ended itself (exit 1): the game service cannot be reached (code 12029)"; do
  mode=${row%%:*} rest=${row#*:}
  code=${rest%%:*} says=${rest#*:}
  FAKE_MODE=$mode ORVEX_UI_TRACE=/tmp/t "$run" "$fake" "$sample" --no-service --bind "$host" >"$dir/p.out" 2>&1
  rc=$?
  check "$mode: exit $code is passed on and worded" test "$rc" = "$code"
  check "$mode: \"$says\"" grep -qF "$says" "$dir/p.out"
  if [[ $mode == lost ]]; then
    check "lost: not called a close through the window" bash -c "! grep -q 'closed through its window' '$dir/p.out'"
  fi
done
cat >"$dir/env.want" <<WANT
ORVEX_DOCUMENTS_DIR=$sample/documents
ORVEX_INSTALL_DIR=$sample/install
ORVEX_P2P_BIND=$host
ORVEX_UI_TRACE=/tmp/t
XDG_CONFIG_HOME=$sample/config
XDG_RUNTIME_DIR=$sample/runtime
WANT
check "the program's environment" cmp -s "$dir/env.want" "$sample/runtime/env.txt"
FAKE_MODE="wait" "$run" "$fake" "$sample" --no-service >"$dir/w.out" 2>&1 &
runner=$!
pids+=("$runner")
if wait_line "$sample/runtime/up.txt" 30 up; then
  kill -TERM "$runner"
  wait "$runner"
  rc=$?
  check "a SIGTERM reaches the program, whose exit status is passed on" test "$rc" = 0 -a -f "$sample/runtime/got.txt"
else
  echo "FAILED: the stand-in program did not start"
  failures=$((failures + 1))
fi

# --- wrong arguments ----------------------------------------------------------
for args in "" "$fake" "$fake $sample --service-port 70000" "$fake $sample --bogus" \
  "$fake $sample --service-only --no-service" "$fake $dir/none"; do
  # shellcheck disable=SC2086  # the arguments are split on purpose
  "$run" $args >"$dir/a.out" 2>"$dir/a.err"
  rc=$?
  check "wrong arguments \"$args\": exit 2 with the usage or the reason" \
    test "$rc" = 2 -a -s "$dir/a.err" -a ! -s "$dir/a.out"
done
"$run" --help >"$dir/h.out" 2>&1
check "--help: the usage, exit 0" grep -q '^usage: tools/run/run.sh' "$dir/h.out"

((failures == 0)) || { echo "$failures check(s) failed"; exit 1; }
