#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz/fuzz_*.cpp) with clang, libFuzzer and
# the address and undefined-behaviour sanitizers in a build folder of their
# own, then runs each on its committed seeds (tests/fuzz/seeds/NAME, NAME
# being the target's name without "fuzz_"). Fails when a target finds a
# crash, a sanitizer report, a leak or a hang; what it found is kept in
# build/fuzz/artifacts/.
#
#   tools/fuzz.sh --brief             every target for a few seconds, at once
#                                     (what ./test does)
#   tools/fuzz.sh [SECONDS] [NAME...] each named target (all by default) for
#                                     SECONDS (default 300), one after another,
#                                     growing a corpus in build/fuzz/corpus/NAME
#                                     that later runs start from
#
# Extra libFuzzer options go in FUZZ_FLAGS, e.g. FUZZ_FLAGS="-jobs=4 -workers=4".
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source tools/ccache-env.sh

brief=0
seconds=300
if [ "${1:-}" = "--brief" ]; then
  brief=1
  seconds=${FUZZ_BRIEF_SECONDS:-5}
  shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi

say() { printf '\033[1m==> %s\033[0m\n' "$*"; }

cxx=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$cxx" ]; then
  echo "fuzz: clang++ is missing (tools/setup.sh installs it)" >&2
  exit 1
fi
main_build=${BUILD_DIR:-build}
[[ "$main_build" = /* ]] || main_build=$root/$main_build
build=${FUZZ_BUILD_DIR:-$main_build/fuzz}
mkdir -p "$build"
say "Building the fuzz targets with $(basename "$cxx") in $build"
cmake -S tests/fuzz -B "$build" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$build" -j"$(nproc)" >"$build/build.log" 2>&1 || { tail -40 "$build/build.log"; exit 1; }

names=("$@")
if ((${#names[@]} == 0)); then
  for src in tests/fuzz/fuzz_*.cpp; do names+=("$(basename "$src" .cpp)"); done
fi

mkdir -p "$build/artifacts" "$build/logs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs one target; its output goes to build/fuzz/logs/NAME.log.
run() {
  local name=$1 corpus
  local seeds=$root/tests/fuzz/seeds/${name#fuzz_}
  if ((brief)); then corpus=$work/$name; else corpus=$build/corpus/$name; fi
  mkdir -p "$corpus"
  local folders=("$corpus")
  [ -d "$seeds" ] && folders+=("$seeds")
  # New inputs go to the first folder only: the committed seeds stay as they
  # are. Parallel jobs write their own logs in the working folder.
  # shellcheck disable=SC2086
  (cd "$build/logs" && TMPDIR=$work "$build/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" ${FUZZ_FLAGS:-} \
    "${folders[@]}" >"$build/logs/$name.log" 2>&1)
  local rc=$?
  # The jobs' own logs join the target's.
  for job in "$build/logs/fuzz-"*.log; do
    [ -e "$job" ] || continue
    cat "$job" >>"$build/logs/$name.log"
    rm -f "$job"
  done
  return $rc
}

passed=0 failed=0
report() {
  local name=$1 rc=$2
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$name.log" |
    awk '{n += $2} END {if (NR) print n}' || true)
  if [ "$rc" -eq 0 ]; then
    passed=$((passed + 1))
    say "$name: ${runs:-?} inputs in ${seconds} s, nothing found"
  else
    failed=$((failed + 1))
    say "$name FAILED (exit $rc); its log, build/fuzz/logs/$name.log, ends:"
    grep -v -e '^Note: ' -e '^\[src/libmpg123' "$build/logs/$name.log" | tail -40
    ls "$build/artifacts/$name-"* 2>/dev/null | sed 's/^/    kept: /' || true
  fi
}

say "Fuzzing ${names[*]} for ${seconds} s each"
if ((brief)); then
  declare -A pids
  for name in "${names[@]}"; do run "$name" & pids[$name]=$!; done
  for name in "${names[@]}"; do
    rc=0
    wait "${pids[$name]}" || rc=$?
    report "$name" "$rc"
  done
else
  for name in "${names[@]}"; do
    rc=0
    run "$name" || rc=$?
    report "$name" "$rc"
  done
fi

echo "fuzz: $passed passed, $failed failed"
((failed == 0))
