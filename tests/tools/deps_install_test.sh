#!/usr/bin/env bash
# The package installer on fake dpkg-query and apt-get: it asks dpkg once for
# every name of the list (comments and blank lines dropped), installs exactly
# the names that are not installed ("ii") or that dpkg does not know, and
# does nothing when all are there.
#
#   tests/tools/deps_install_test.sh INSTALLER
set -uo pipefail
installer=${1:?usage: deps_install_test.sh INSTALLER}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/bin"
cat >"$dir/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_LOG/dpkg-query.calls"
shift 2  # -W -f=FORMAT
for name in "$@"; do
  case "$name" in
    have-a) echo "have-a ii " ;;
    have-b) echo "have-b:amd64 ii " ;;
    removed) echo "removed rc " ;;
    *) echo "dpkg-query: no packages found matching $name" >&2 ;;
  esac
done
[[ " $* " == *" unknown "* ]] && exit 1 || exit 0
FAKE
cat >"$dir/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_LOG/apt-get.calls"
FAKE
printf '#!/bin/sh\nexec "$@"\n' >"$dir/bin/sudo"
chmod +x "$dir/bin/"*
export FAKE_LOG="$dir" PATH="$dir/bin:$PATH"

failures=0
check() {  # check CONDITION WHAT
  if eval "$1"; then echo "ok: $2"; else echo "FAILED: $2"; failures=$((failures + 1)); fi
}

printf 'have-a  # a comment\n\n   \nhave-b\n# only a comment\nremoved\nunknown\n' >"$dir/some.txt"
out=$("$installer" "$dir/some.txt" 2>&1)
rc=$?
echo "$out"
check '[ $rc -eq 0 ]' "exit 0 after installing"
check '[ "$(wc -l <"$dir/dpkg-query.calls")" -eq 1 ]' "one dpkg-query for the whole list"
check 'grep -q "have-a have-b removed unknown$" "$dir/dpkg-query.calls"' "every name in that query"
check 'grep -q "install .*removed unknown$" "$dir/apt-get.calls"' "installs the removed and the unknown package"
check '! grep -q "install .*have-" "$dir/apt-get.calls"' "installs nothing that is there"
check '[[ $out == "installing: removed unknown" ]]' "names what it installs"

rm -f "$dir/"*.calls
printf 'have-a\nhave-b\n' >"$dir/all.txt"
out=$("$installer" "$dir/all.txt" 2>&1)
rc=$?
check '[ $rc -eq 0 ] && [ -z "$out" ]' "quiet exit 0 when nothing is missing"
check '[ ! -e "$dir/apt-get.calls" ]' "no apt-get when nothing is missing"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
