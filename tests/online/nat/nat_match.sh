#!/bin/bash
# Two online_driver processes match across masquerading routers, each in a
# network namespace of its own that this script builds (and nothing leaves
# them): the service and its match server in "core" on a bridge
# 203.0.113.1/24, routers that forward and masquerade on their outer side,
# and clients behind them.
#   1. both clients behind masquerading routers;
#   2. client A behind "masquerade random", client B on the public segment
#      (B learns A's probe port, which differs from the one announced);
#   3. both clients behind one router: they reach each other's private
#      endpoint; with ORVEX_MATCH_SAME_NAT_PORT_ZERO=1 (the peer's port
#      zeroed instead) they cannot.
#
# usage: nat_match.sh ONLINE_DRIVER SAMPLE_DIR SERVICE_SCRIPT
# Exits 77 (skipped) when network namespaces, veth pairs or nftables NAT
# cannot be had here, saying why.
set -u

skip() {
  echo "nat_match: SKIPPED: $*" >&2
  exit 77
}
fail() {
  echo "nat_match: FAILED: $*" >&2
  exit 1
}

if [ $# -ne 3 ]; then
  echo "usage: nat_match.sh ONLINE_DRIVER SAMPLE_DIR SERVICE_SCRIPT" >&2
  exit 2
fi
DRIVER=$1
SAMPLE=$2
SERVICE=$3

# Outside: check what is needed, then run again in a mount namespace of our
# own, so that /run/netns (a tmpfs of ours) holds only our namespaces.
if [ -z "${ORVEX_NAT_INNER:-}" ]; then
  [ "$(id -u)" = 0 ] || skip "needs root to build network namespaces"
  for tool in unshare ip nft python3 mount; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (packages iproute2, nftables)"
  done
  unshare -n true 2>/dev/null || skip "cannot create a network namespace here"
  unshare -n sh -c 'ip link add nat_a type veth peer name nat_b' 2>/dev/null || skip "cannot create veth pairs here"
  unshare -n sh -c 'nft add table ip t && nft add chain ip t p "{ type nat hook postrouting priority 100 ; }" &&
    nft add rule ip t p masquerade random' 2>/dev/null || skip "nftables NAT (masquerade) is not available here"
  [ -x "$DRIVER" ] || fail "no driver at $DRIVER"
  [ -d "$SAMPLE/service" ] || fail "no sample service data in $SAMPLE"
  export ORVEX_NAT_INNER=1
  exec unshare --mount --propagation private "$0" "$@"
fi

set -e
# The Debian python3 when there is one: a python3 found first on PATH may
# be a version manager's shim, which costs about half a second a start,
# and the cases start Python two dozen times.
PYTHON3=$(command -v /usr/bin/python3 || command -v python3)
mkdir -p /run/netns
mount -t tmpfs nat_match /run/netns
WORK=$(mktemp -d /tmp/nat_match.XXXXXX)
CREATED=()
SERVICE_PID=
cleanup() {
  set +e
  [ -n "$SERVICE_PID" ] && kill "$SERVICE_PID" 2>/dev/null && wait "$SERVICE_PID" 2>/dev/null
  for ns in "${CREATED[@]}"; do ip netns del "$ns" 2>/dev/null; done
  umount /run/netns 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

newns() {
  ip netns add "$1"
  CREATED+=("$1")
  ip -n "$1" link set lo up
}
# veth NS1:IF1 <-> NS2:IF2
link() {
  ip link add nat_tmp1 type veth peer name nat_tmp2
  ip link set nat_tmp1 netns "$1"
  ip link set nat_tmp2 netns "$3"
  ip -n "$1" link set nat_tmp1 name "$2"
  ip -n "$3" link set nat_tmp2 name "$4"
  ip -n "$1" link set "$2" up
  ip -n "$3" link set "$4" up
}
# A port of the core bridge for NS, with ADDRESS on its side.
on_public() {
  link core "p_$1" "$1" pub
  ip -n core link set "p_$1" master br0
  ip -n "$1" addr add "$2/24" dev pub
}
# Router NS with outer ADDRESS and the lan 10.N.0.1/24, masquerading
# (MODE "masquerade" or "masquerade random") on its outer side.
router() {
  newns "$1"
  on_public "$1" "$2"
  ip -n "$1" link add lan type bridge
  ip -n "$1" addr add "10.$3.0.1/24" dev lan
  ip -n "$1" link set lan up
  ip netns exec "$1" sysctl -qw net.ipv4.ip_forward=1
  ip netns exec "$1" nft add table ip nat
  ip netns exec "$1" nft add chain ip nat post '{ type nat hook postrouting priority 100 ; }'
  ip netns exec "$1" nft add rule ip nat post oifname pub $4
  # As a home router does: nothing unasked-for comes in from outside. A
  # probe that arrives before the router has sent one the other way is
  # dropped here, so it leaves no connection-tracking entry behind that
  # would catch the later probes or move the router's own mapping.
  ip netns exec "$1" nft add table ip filter
  ip netns exec "$1" nft add chain ip filter input '{ type filter hook input priority 0 ; }'
  ip netns exec "$1" nft add rule ip filter input iifname pub ct state new drop
  ip netns exec "$1" nft add chain ip filter forward '{ type filter hook forward priority 0 ; }'
  ip netns exec "$1" nft add rule ip filter forward iifname pub ct state new drop
}
# Client NS at ADDRESS behind ROUTER (whose lan is 10.N.0.0/24).
client() {
  newns "$1"
  link "$2" "l_$1" "$1" eth0
  ip -n "$2" link set "l_$1" master lan
  ip -n "$1" addr add "$3/24" dev eth0
  ip -n "$1" route add default via "10.$4.0.1"
}

# Only namespaces this run made may carry the clients.
check_ours() {
  [ "$(findmnt -n -o FSTYPE /run/netns)" = tmpfs ] || fail "/run/netns is not this run's own"
  local listed
  listed=$(ip netns list | awk '{print $1}' | sort | tr '\n' ' ')
  local made
  made=$(printf '%s\n' "${CREATED[@]}" | sort | tr '\n' ' ')
  [ "$listed" = "$made" ] || fail "namespaces other than this run's are present: $listed"
}

newns core
ip -n core link add br0 type bridge
ip -n core addr add 203.0.113.1/24 dev br0
ip -n core link set br0 up
router ra 203.0.113.2 1 "masquerade"
router rb 203.0.113.3 2 "masquerade"
router rr 203.0.113.5 3 "masquerade random"
client ca ra 10.1.0.2 1
client cc ra 10.1.0.3 1
client cb rb 10.2.0.2 2
client cr rr 10.3.0.2 3
newns pb
on_public pb 203.0.113.4
check_ours

# The control operation, from 127.0.0.1 inside core.
control() {
  ip netns exec core "$PYTHON3" - "$PORT" "$1" <<'EOF'
import http.client, socket, sys
c = http.client.HTTPConnection("203.0.113.1", int(sys.argv[1]), timeout=10, source_address=("127.0.0.1", 0))
c.request("POST", "/control", sys.argv[2], {"Content-Type": "application/json"})
print(c.getresponse().read().decode())
EOF
}

start_service() {
  rm -rf "$WORK/state" "$WORK/ready"
  ip netns exec core "$PYTHON3" "$SERVICE" --data "$SAMPLE" --state "$WORK/state" --http 203.0.113.1:0 \
    --match 203.0.113.1:3594 --control --netns-ok >"$WORK/ready" 2>"$WORK/service.err" &
  SERVICE_PID=$!
  for _ in $(seq 100); do
    grep -q '"http"' "$WORK/ready" 2>/dev/null && break
    sleep 0.1
  done
  PORT=$("$PYTHON3" -c 'import json,sys; print(json.load(open(sys.argv[1]))["http"])' "$WORK/ready") ||
    fail "the service did not start: $(cat "$WORK/service.err")"
  # Short phases and resends keep the three cases within a minute; the
  # first player to ask for a match asks again after 200 ms.
  control '{"op": "set", "knob": "tuning", "method": null, "value": {"389": 200, "390": 3000, "391": 15000,
    "392": 3000, "393": 3000, "394": 3000, "395": 15000, "396": 100, "397": '"$1"'}}' >/dev/null
}

stop_service() {
  kill "$SERVICE_PID" 2>/dev/null || true
  wait "$SERVICE_PID" 2>/dev/null || true
  SERVICE_PID=
}

# One driver in NS bound to ADDRESS as USER; its JSON line in $WORK/USER.json.
driver() {
  local ns=$1 address=$2 user=$3 password=$4
  shift 4
  check_ours
  ip netns exec "$ns" env -u ORVEX_NET_LOOPBACK_ONLY ORVEX_UPNP=off ORVEX_SAMPLE_DIR="$SAMPLE" "$@" "$DRIVER" match \
    --service "203.0.113.1:$PORT" --bind "$address" --user "$user" --password "$password" \
    --config "$WORK/config_$user" --messages 2 --timed-message-ms 200 >"$WORK/$user.json" 2>"$WORK/$user.err"
}

# CASE: NS_A ADDRESS_A NS_B ADDRESS_B [env ...]: runs the pair, then checks
# their lines and stored reports with the Python expectations EXPECT.
run_case() {
  local name=$1 ns_a=$2 address_a=$3 ns_b=$4 address_b=$5 expect=$6
  shift 6
  echo "nat_match: case $name"
  rm -rf "$WORK"/config_* "$WORK"/test*.json
  driver "$ns_a" "$address_a" test1 pass1 "$@" &
  local a=$!
  driver "$ns_b" "$address_b" test2 pass2 "$@" &
  local b=$!
  wait "$a" || true
  wait "$b" || true
  control '{"op": "state"}' >"$WORK/state.json"
  "$PYTHON3" - "$WORK" "$expect" <<'EOF' || fail "case $name: $(cat "$WORK"/test1.json "$WORK"/test2.json)"
import json, socket, sys
work, expect = sys.argv[1], sys.argv[2]
line = {u: json.load(open("%s/%s.json" % (work, u))) for u in ("test1", "test2")}
state = json.load(open(work + "/state.json"))
def report(user):
    r = [bytes.fromhex(e["hex"]) for e in state["reports"]["connect"] if e["user"] == user]
    if not r:
        sys.exit("no stored report of " + user)
    b = r[-1]
    ip = lambda at: socket.inet_ntoa(b[at:at + 4])
    port = lambda at: int.from_bytes(b[at:at + 2], "big")
    return {"phase": b[302], "own_public": ip(324), "own_private": ip(328), "peer_public": ip(332),
            "peer_private": ip(336), "own_public_port": port(352), "peer_port": port(356),
            "peer_announced_port": port(362)}
rep = {u: report(u) for u in ("test1", "test2")}
failures = []
def check(what, ok):
    if not ok:
        failures.append(what)
exec(expect)
for u in ("test1", "test2"):
    print("  %s: result %s token %s reports %s" % (u, line[u].get("result"), line[u].get("token"), rep[u]))
if failures:
    sys.exit("unmet: " + "; ".join(failures))
EOF
}

MATCHED='
for u in ("test1", "test2"):
    check(u + " result 1", line[u]["result"] == 1)
    check(u + " messages", line[u]["messages"] == 2)
    check(u + " phase 5", rep[u]["phase"] == 5)
check("same token", line["test1"]["token"] == line["test2"]["token"] == 12345)
'

start_service 2
run_case "both behind masquerading routers" ca 10.1.0.2 cb 10.2.0.2 "$MATCHED"'
check("A public", rep["test1"]["own_public"] == "203.0.113.2" and rep["test2"]["peer_public"] == "203.0.113.2")
check("B public", rep["test2"]["own_public"] == "203.0.113.3" and rep["test1"]["peer_public"] == "203.0.113.3")
check("A private", rep["test1"]["own_private"] == "10.1.0.2" and rep["test2"]["peer_private"] == "10.1.0.2")
check("B private", rep["test2"]["own_private"] == "10.2.0.2" and rep["test1"]["peer_private"] == "10.2.0.2")
'
stop_service

start_service 2
run_case "A behind masquerade random, B public" cr 10.3.0.2 pb 203.0.113.4 "$MATCHED"'
check("A public", rep["test1"]["own_public"] == "203.0.113.5" and rep["test1"]["own_private"] == "10.3.0.2")
check("B public and private", rep["test2"]["own_public"] == rep["test2"]["own_private"] == "203.0.113.4")
check("B learned the probe port", rep["test2"]["peer_port"] != rep["test2"]["peer_announced_port"])
'
stop_service

start_service 2
run_case "both behind one router" ca 10.1.0.2 cc 10.1.0.3 "$MATCHED"'
for u in ("test1", "test2"):
    check(u + " public", rep[u]["own_public"] == rep[u]["peer_public"] == "203.0.113.2")
check("privates", rep["test1"]["own_private"] == "10.1.0.2" and rep["test2"]["own_private"] == "10.1.0.3")
'
stop_service

start_service 1
run_case "both behind one router, peer port zeroed" ca 10.1.0.2 cc 10.1.0.3 '
for u in ("test1", "test2"):
    check(u + " fails", line[u]["result"] == 0)
    check(u + " never echoed", rep[u]["phase"] == 3)
' ORVEX_MATCH_SAME_NAT_PORT_ZERO=1
stop_service

echo "nat_match: all cases passed"
