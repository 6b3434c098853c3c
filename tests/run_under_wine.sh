#!/usr/bin/env bash
# Cross-builds teldir.exe and its tests for Windows with MinGW-w64 into build-windows, and runs
# every test but the POSIX-only ones (labelled posix) under Wine. Arguments are passed on to
# the CMake configure step, for example -DTELDIR_WERROR=ON.
#
# On a loaded machine Wine now and then starts a test program that ends at once with nothing
# written, though the same test passes every time it runs alone. So a test that failed having
# written nothing runs once more, and is named with how its first run ended when it then
# passes; a test that failed having written something fails the run, with no second try. The
# same holds for listing the tests, which starts each test program.
#
# With --run COMMAND [ARGUMENTS...] it builds nothing, and runs COMMAND alone, from the top of
# the source tree, under the same Wine prefix and in the same way as the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --run ]; then
  shift
  [ $# -gt 0 ] || { echo "usage: $0 --run COMMAND [ARGUMENTS...]" >&2; exit 2; }
  command=("$@")
  mkdir -p build-windows
else
  cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/windows.cmake \
    -DBUILD_TESTING=ON "$@" >/dev/null
  cmake --build build-windows -j 4
  command=()
fi

# The Wine prefix lives in the build folder, so nothing outside it is touched.
export WINEDEBUG=-all WINEPREFIX="$PWD/build-windows/wine-prefix"
# Wine's background services must not hold the command's pipes, or each test waits for them to
# let go and ctest may hang. So the prefix is made first, then one server and its services are
# started detached and kept for the whole run, and stopped however the run ends.
command_pid=
stop_wine() {
  local status=$?
  if [ -n "$command_pid" ]; then kill "$command_pid" 2>/dev/null || true; fi
  wineserver -k 2>/dev/null || true
  wineserver -w
  exit "$status"
}
trap stop_wine EXIT
# Bash skips the EXIT trap when a signal ends it, so an interrupt becomes an ordinary exit.
trap 'exit 130' INT
trap 'exit 143' TERM
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
wineboot </dev/null >/dev/null 2>&1
# Runs its arguments as a command, in the background, so that an interrupt is handled at once
# rather than when the command ends.
run_command() {
  "$@" </dev/null &
  command_pid=$!
  local status=0
  wait "$command_pid" || status=$?
  command_pid=
  return "$status"
}
if [ ${#command[@]} -gt 0 ]; then
  run_command "${command[@]}"
  exit
fi

# A folder without its tests, such as one configured with -DBUILD_TESTING=OFF, fails rather than
# passing with none run.
tests=(ctest --test-dir build-windows --output-on-failure --timeout 300 --no-tests=error -LE posix)
# What ran well only the second time, told at the end, where it is seen.
second_runs=()
# Keeps, for the end, each line that wine_start_flakes.py gave in $2 (what ran, a tab, and how
# its first run ended) with what it did on its second run, $1.
note_second_runs() {
  local name ended
  while IFS=$'\t' read -r name ended; do
    second_runs+=("wine: $name $1 only on its second run; its first run wrote nothing and $ended")
  done <<<"$2"
}

# Listing the tests starts each test program under Wine (gtest_discover_tests, PRE_TEST), where
# the flake can strike as well and would stop ctest before any test ran; so the tests are
# listed first, on their own.
listing="$PWD/build-windows/listing.log"
if ! run_command "${tests[@]}" --show-only >"$listing" 2>&1; then
  cat "$listing"
  wrote_nothing=$(python3 tests/wine_start_flakes.py --listing "$listing") || exit 1
  echo "wine: listing the tests wrote nothing, as at Wine's start-up flake, so they are listed" \
    "once more"
  run_command "${tests[@]}" --show-only >"$listing" 2>&1 ||
    { cat "$listing"; echo "wine: listing the tests failed again, so no flake of Wine's"; exit 1; }
  note_second_runs "listed its tests" "$wrote_nothing"
fi

first_run="$PWD/build-windows/first-run.xml"
rm -f "$first_run"
if ! run_command "${tests[@]}" --output-junit "$first_run"; then
  wrote_nothing=$(python3 tests/wine_start_flakes.py "$first_run") || exit 1
  echo "wine: failed having written nothing, as at Wine's start-up flake, and so run once more:" \
    "$(cut -f 1 <<<"$wrote_nothing" | paste -s -d ' ')"
  run_command "${tests[@]}" --rerun-failed ||
    { echo "wine: failed again on the second run, so no flake of Wine's"; exit 1; }
  note_second_runs passed "$wrote_nothing"
fi
for line in "${second_runs[@]}"; do echo "$line"; done
