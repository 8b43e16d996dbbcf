#!/usr/bin/env bash
# The tree's style, as CI checks it (.ci/run does this first):
#
#   tools/style.sh           fails on any formatting difference from
#                            .clang-format in a tracked C++ file, and on any
#                            clang-tidy warning (.clang-tidy) in src/
#   tools/style.sh --fix     formats every tracked C++ file in place
#   tools/style.sh --format  the formatting check only
#   tools/style.sh --tidy    the clang-tidy check only
#
# clang-tidy reads the flags of the build in $BUILD_DIR (build/), which is
# configured, and its generated sources made, when missing; files unchanged
# since a clean check are skipped (tools/tidy.py). Both run on every core.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-check}
case $mode in
  check | --fix | --format | --tidy) ;;
  *) sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
esac

say() { printf '\033[1m==> %s\033[0m\n' "$*"; }
jobs=$(nproc)
cxx_files() { git ls-files -z -- '*.cpp' '*.h'; }
status=0

if [ "$mode" = --fix ]; then
  say "Formatting every tracked C++ file"
  cxx_files | xargs -0 -P"$jobs" -n8 clang-format -i --style=file
  exit 0
fi

if [ "$mode" != --tidy ]; then
  say "Checking the formatting (clang-format)"
  # Each difference is a warning naming the file and line; the first few are
  # shown, then the files.
  out=$(mktemp)
  if ! cxx_files | xargs -0 -P"$jobs" -n8 clang-format --dry-run -Werror --style=file 2>"$out"; then
    head -30 "$out" >&2
    mapfile -t differ < <(grep -oE '^[^:]+\.(cpp|h):[0-9]+:[0-9]+: error' "$out" | cut -d: -f1 | sort -u)
    printf '  %s\n' "${differ[@]}" >&2
    echo "style: ${#differ[@]} files differ from .clang-format (tools/style.sh --fix, or git clang-format on your change)" >&2
    status=1
  fi
  rm -f "$out"
fi

if [ "$mode" != --format ]; then
  build=${BUILD_DIR:-build}
  if [ ! -f "$build/compile_commands.json" ]; then
    say "Configuring $build for its compile commands"
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DVV_TESTS=ON -DVV_BENCHMARKS=ON >/dev/null
  fi
  # Sources include what moc writes (Mpris.moc).
  cmake --build "$build" -j"$jobs" --target vvengine_autogen vvinterface_autogen >/dev/null
  say "Checking src/ with clang-tidy"
  mapfile -t sources < <(git ls-files -- 'src/*.cpp')
  tools/tidy.py -p "$build" -j"$jobs" "${sources[@]}" || status=1
fi

exit $status
