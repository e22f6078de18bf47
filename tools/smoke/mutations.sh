#!/usr/bin/env bash
# Breaks what the checks are named after, one mutation at a time, and
# shows that the check then fails: each tools/smoke/mutations/*.mutation
# file is applied to a scratch copy of the source tree, its test is run,
# and the mutation is caught when the test fails and prints the expected
# line.
#
#   tools/smoke/mutations.sh BUILD_DIR [NAME...]
#
# A mutation file:
#   # test: <ctest test name>
#   # expect: <a fixed string the failing run prints>
#   # why: <one line: what this mutation breaks>
#   <a unified diff (git diff format, paths relative to the repo root)>
#
# The scratch copy (BUILD_DIR/mutations/src: the tree's files as they are
# now, committed or not) has a build tree of its own (mutations/build,
# configured as BUILD_DIR, compiling through the same compiler cache). A
# mutation of scripts runs its test against BUILD_DIR's programs; one of
# C or C++ sources first builds, in the scratch tree, the programs of
# BUILD_DIR that the test runs (its own executable, or those its script
# names) and that use a changed file; one of CMake files reconfigures the
# scratch tree. The test then runs in mutations/overlay: BUILD_DIR's files
# (linked), the scratch tree's test lists, and the programs built for this
# mutation. NAME... runs only the named mutations (file names without
# .mutation). One line per mutation: CAUGHT, MISSED (the test passed, or
# failed without the expected line) or SKIP (Xvfb is not installed, or the
# diff does not apply); logs in BUILD_DIR/mutations/logs/. Exit 0 when
# every mutation run was caught, 1 otherwise, 2 on wrong arguments.
set -uo pipefail

usage() {
  sed -n '2,/^set -uo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
  exit 2
}
(($# >= 1)) || usage
[[ $1 == -h || $1 == --help ]] && usage
[[ -d $1 ]] || {
  echo "mutations.sh: no build folder $1" >&2
  exit 2
}
build=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
dir="$here/mutations"
jobs=${MUTATIONS_JOBS:-3}
for tool in git jq ctest cmake ninja timeout; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "FAIL: $tool is missing"
    exit 1
  }
done
[[ -f $build/CMakeCache.txt ]] || {
  echo "FAIL: $build holds no configured tree"
  exit 1
}

work="$build/mutations"
src="$work/src"
# The scratch build tree lies where BUILD_DIR lies in the tree, so that the
# compiler cache (paths taken from the source folder) finds BUILD_DIR's
# compiles: the same relative include paths, the same hashes.
case $build in
  "$root"/*) scratch="$src/${build#"$root"/}" ;;
  *) scratch="$src/build/mutations" ;;
esac
overlay="$work/overlay"
logs="$work/logs"
mkdir -p "$work" "$logs"

files=()
if (($#)); then
  for n in "$@"; do
    [[ -f $dir/$n.mutation ]] || {
      echo "FAIL: no mutation $dir/$n.mutation"
      exit 1
    }
    files+=("$dir/$n.mutation")
  done
else
  files=("$dir"/*.mutation)
  [[ -f ${files[0]} ]] || {
    echo "FAIL: no mutation files in $dir"
    exit 1
  }
fi

# The scratch copy: the tree's files as they are in the work tree.
echo "scratch copy of $root in $src"
# Files are copied when they differ from the copy's, so that the scratch
# build tree rebuilds only what changed since its last run (a run stopped
# halfway leaves a mutated file behind: it differs); files gone from the
# tree go from the copy. A copied file takes the time of its copying, not
# the tree's: the tree's older time put back over a mutated source left
# the objects built from the mutation newer than it, and the next run
# linked them (a stopped run's blank movie band showed up in the next
# mutation's run).
mkdir -p "$src"
(cd "$root" && git ls-files -co --exclude-standard -z | while IFS= read -r -d '' f; do
  [[ -e $f ]] && printf '%s\0' "$f"
done) >"$work/files.list"
(cd "$root" && while IFS= read -r -d '' f; do
  cmp -s "$f" "$src/$f" || cp --preserve=mode --parents "$f" "$src/" || exit 1
done <"$work/files.list") || {
  echo "FAIL: cannot copy the tree to $src"
  exit 1
}
(cd "$src" && find . -path "./${scratch#"$src"/}" -prune -o -type f -print | sed 's|^\./||' | sort) >"$work/copied.list"
tr '\0' '\n' <"$work/files.list" | sort | comm -23 "$work/copied.list" - | while IFS= read -r f; do rm -f "$src/$f"; done
export CCACHE_BASEDIR=$src CCACHE_NOHASHDIR=1
# git apply in the copy, which lies inside the work tree when the build
# tree does: as a plain patch tool there, not on the repository above.
export GIT_CEILING_DIRECTORIES=$work

# The scratch build tree, configured as BUILD_DIR is.
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" | head -1; }
configure() {
  local args=(-S "$src" -B "$scratch" -G "$(cache_value CMAKE_GENERATOR)")
  local v
  for v in CMAKE_BUILD_TYPE CMAKE_C_COMPILER CMAKE_CXX_COMPILER CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER; do
    [[ -n $(cache_value "$v") ]] && args+=("-D$v=$(cache_value "$v")")
  done
  while IFS= read -r v; do args+=("-D$v"); done < <(grep -E '^ORVEX_[A-Z0-9_]+:[A-Z]+=' "$build/CMakeCache.txt")
  cmake "${args[@]}" >>"$logs/configure.log" 2>&1
}
: >"$logs/configure.log"
configure || {
  echo "FAIL: the scratch tree does not configure (see $logs/configure.log)"
  exit 1
}

# The test's listing in the scratch tree (its command, environment, folder,
# time-out), as JSON.
listing() { ctest --test-dir "$scratch" --show-only=json-v1 2>/dev/null | jq -c --arg n "$1" '.tests[] | select(.name == $n)'; }
prop() { jq -r --arg p "$2" '(.properties // [])[] | select(.name == $p) | .value | if type == "array" then .[] else . end' <<<"$1"; }

# The overlay: BUILD_DIR's entries linked file by file (its run outputs
# and the scratch folders left out), the scratch tree's test lists on
# top, then the programs built for the mutation ($@, paths relative to the
# build tree).
make_overlay() {
  rm -rf "$overlay"
  mkdir -p "$overlay"
  local e f
  for e in "$build"/* "$build"/.[!.]*; do
    [[ -e $e ]] || continue
    # What the runs write (their outputs, CTest's) is the overlay's own.
    case ${e##*/} in mutations | smoke-* | evidence | Testing) continue ;; esac
    # Folders the scratch tree also has (test lists, programs) file by
    # file; the others (the sample tree, say) as one link, so that a copy
    # a test makes of them holds files, not links into BUILD_DIR.
    if [[ -d $e && -d $scratch/${e##*/} ]]; then
      cp -as "$e" "$overlay/" || return 1
    else
      ln -s "$e" "$overlay/${e##*/}" || return 1
    fi
  done
  (cd "$scratch" && find . -name CTestTestfile.cmake -print0) | while IFS= read -r -d '' f; do
    mkdir -p "$overlay/$(dirname "$f")" && cp -f --remove-destination "$scratch/$f" "$overlay/$f"
  done
  for f in "$@"; do
    mkdir -p "$overlay/$(dirname "$f")" && cp -f --remove-destination "$scratch/$f" "$overlay/$f" || return 1
  done
}

# The programs of BUILD_DIR the test runs: its command's executables in the
# build tree, and the built executables whose path (from the build tree)
# its script or a changed file names.
programs_of() {
  local json=$1 changed=$2 texts="" a rel
  while IFS= read -r a; do
    if [[ $a == "$scratch"/* && -f $build/${a#"$scratch"/} ]]; then
      echo "${a#"$scratch"/}"
    elif [[ -f $a && $a == "$src"/* ]]; then
      texts+="$a"$'\n'
    fi
  done < <(jq -r '.command[]' <<<"$json")
  # A smoke run's script names its programs in its shared parts too.
  [[ $texts == "$src/tools/smoke/"* ]] && texts+=$(printf '%s\n' "$src"/tools/smoke/lib/*.sh "$src/tools/run/run.sh")$'\n'
  while IFS= read -r a; do [[ -n $a ]] && texts+="$src/$a"$'\n'; done <<<"$changed"
  [[ -n $texts ]] || return 0
  while IFS= read -r rel; do
    # shellcheck disable=SC2086  # the files, one a line
    xargs -d '\n' grep -lqE "/${rel//./\\.}([\"' ]|\$)" <<<"${texts%$'\n'}" 2>/dev/null && echo "$rel"
  done < <(cd "$build" && find . -path ./mutations -prune -o -type f -perm -u+x ! -name '*.so*' ! -name '*.sh' \
    ! -path './CMakeFiles/*' -print | sed 's|^\./||')
}

caught=0
missed=0
skipped=0
for file in "${files[@]}"; do
  name=$(basename "$file" .mutation)
  test=$(sed -n 's/^# test: *//p' "$file" | head -1)
  expect=$(sed -n 's/^# expect: *//p' "$file" | head -1)
  why=$(sed -n 's/^# why: *//p' "$file" | head -1)
  log="$logs/$name.log"
  patch="$logs/$name.diff"
  sed '/^# \(test\|expect\|why\):/d' "$file" >"$patch"
  if [[ -z $test || -z $expect ]]; then
    echo "MISSED: $name: the file names no test or no expected line"
    missed=$((missed + 1))
    continue
  fi
  if ! (cd "$src" && git apply --check -p1 "$patch") >"$log" 2>&1; then
    echo "SKIP: $name: the diff does not apply to the tree as it is (see $log)"
    skipped=$((skipped + 1))
    continue
  fi
  (cd "$src" && git apply -p1 "$patch") >>"$log" 2>&1
  changed=$(cd "$src" && git apply --numstat -p1 "$patch" | cut -f3)
  result=""
  built=()
  # CMake files: the scratch tree configures anew (its test lists change).
  if grep -qE '(CMakeLists\.txt|\.cmake)$' <<<"$changed"; then
    configure || result="the scratch tree does not configure with the mutation"
  fi
  json=$(listing "$test")
  if [[ -z $json ]]; then
    # A test that its program lists once built (GoogleTest suites): as
    # BUILD_DIR lists it, moved into the scratch tree.
    json=$(ctest --test-dir "$build" --show-only=json-v1 2>/dev/null | jq -c --arg n "$test" '.tests[] | select(.name == $n)')
    json=${json//"$build"/@SCRATCH@}
    json=${json//"$root"/"$src"}
    json=${json//@SCRATCH@/"$scratch"}
  fi
  [[ -n $json || -n $result ]] || result="no test $test in the scratch tree or in $build"
  # C and C++ sources: the programs the test runs that use a changed file.
  if [[ -z $result ]] && grep -qE '\.(c|cc|cpp|h|hpp|inc)$' <<<"$changed"; then
    headers=$(grep -cE '\.(h|hpp|inc)$' <<<"$changed")
    while IFS= read -r p; do
      [[ -n $p ]] || continue
      use=0
      if ((headers > 0)); then use=1; else
        inputs=$(ninja -C "$scratch" -t inputs "$p" 2>/dev/null)
        while IFS= read -r c; do grep -qxF "$src/$c" <<<"$inputs" && use=1; done <<<"$changed"
      fi
      ((use)) && built+=("$p")
    done < <(programs_of "$json" "$changed" | sort -u)
    if ((${#built[@]} == 0)); then
      result="no program of the test uses the changed sources"
    elif ! cmake --build "$scratch" -j"$jobs" --target "${built[@]}" >>"$log" 2>&1; then
      result="the mutated programs (${built[*]}) do not build"
    fi
  fi
  if [[ -z $result ]] && ! make_overlay "${built[@]}" >>"$log" 2>&1; then
    result="the overlay tree could not be laid out"
  fi
  if [[ -z $result ]]; then
    # The test's command, environment and folder, from the scratch tree into
    # the overlay.
    json=${json//"$scratch"/"$overlay"}
    mapfile -t cmd < <(jq -r '.command[]' <<<"$json")
    wd=$(prop "$json" WORKING_DIRECTORY)
    limit=$(prop "$json" TIMEOUT)
    skip_re=$(prop "$json" SKIP_REGULAR_EXPRESSION | paste -sd'|')
    env_args=()
    while IFS= read -r e; do [[ -n $e ]] && env_args+=("$e"); done < <(prop "$json" ENVIRONMENT)
    echo "== $test: ${cmd[*]}" >>"$log"
    (cd "${wd:-$overlay}" && timeout "${limit:-1500}" env "${env_args[@]}" "${cmd[@]}") >>"$log" 2>&1
    rc=$?
    if [[ -n $skip_re ]] && grep -qE "$skip_re" "$log"; then
      result=skip
    elif ((rc == 0)); then
      result="$test passed"
    elif ! grep -qF -- "$expect" "$log"; then
      result="$test failed (exit $rc) without \"$expect\""
    else
      result=caught
    fi
  fi
  (cd "$src" && git apply -R -p1 "$patch") >>"$log" 2>&1 || {
    echo "FAIL: $name: the mutation cannot be taken back out of $src (see $log)"
    exit 1
  }
  # A reconfigured scratch tree goes back to the tree's own test lists.
  grep -qE '(CMakeLists\.txt|\.cmake)$' <<<"$changed" && configure
  case $result in
    caught)
      echo "CAUGHT: $name: $test fails with \"$expect\" ($why)"
      caught=$((caught + 1))
      ;;
    skip)
      echo "SKIP: $name: $test skipped ($(grep -m1 -E "$skip_re" "$log"))"
      skipped=$((skipped + 1))
      ;;
    *)
      echo "MISSED: $name: $result ($why; see $log)"
      missed=$((missed + 1))
      ;;
  esac
done
echo "$caught caught, $missed missed, $skipped skipped"
((missed == 0))
