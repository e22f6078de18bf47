# shellcheck shell=bash
# shellcheck disable=SC2154,SC2034  # $out is xvfb_common.sh's (smoke_begin); hosts is the caller's
# Per-run loopback addresses for a run's local game service and programs,
# as the C++ tests take them (tests/support/loopback_hosts.*). Sourced
# after xvfb_common.sh.
#
#   smoke_loopback_hosts TOOL N   fills the array hosts with N addresses
#                                 from TOOL (orvex-loopback-hosts); ends the
#                                 run with a FAIL line when it cannot

smoke_loopback_hosts() {
  local tool=$1 count=$2
  mapfile -t hosts < <("$tool" "$count" 2>"$out/hosts.log")
  ((${#hosts[@]} == count)) || {
    echo "FAIL: no loopback addresses (see $out/hosts.log)"
    exit 1
  }
}
