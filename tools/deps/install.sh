#!/usr/bin/env bash
# Installs the Debian packages named in a list file (one per line) that are
# not installed yet. Quiet when nothing is missing; prints apt's output only
# when the install fails.
#
#   tools/deps/install.sh LIST   (make deps: tools/deps/debian-packages.txt)
#
# LIST has one package a line; '#' starts a comment. Exit status: 0 all
# installed, 1 the install failed, 2 wrong arguments.
set -euo pipefail
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
  sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
if (($# != 1)) || [[ ! -f $1 ]]; then
  echo "usage: tools/deps/install.sh LIST (a file of Debian package names)" >&2
  exit 2
fi
list="$1"
# The names, comments and blanks dropped.
mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$list")
[ ${#wanted[@]} -eq 0 ] && exit 0
# One query over every name (a query per name took seconds); a name dpkg does
# not know prints nothing here and so counts as missing.
declare -A installed=()
while read -r name status; do
  name="${name%%:*}"
  [[ $status == ii* ]] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for pkg in "${wanted[@]}"; do
  [ -n "${installed[$pkg]:-}" ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
log="$(mktemp /tmp/orvex-deps.XXXXXX.log)"
echo "installing: ${missing[*]}"
if ! { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log"
  echo "package install failed" >&2
  exit 1
fi
rm -f "$log"
