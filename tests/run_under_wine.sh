#!/usr/bin/env bash
# Cross-builds teldir.exe and its tests for Windows with MinGW-w64 into build-windows, and runs
# every test but the POSIX-only ones (labelled posix) under Wine. Arguments are passed on to
# the CMake configure step, for example -DTELDIR_WERROR=ON.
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
  cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake "$@" >/dev/null
  cmake --build build-windows -j 4
  # On a loaded machine Wine now and then starts a test program that ends at once with nothing
  # written, though the same test passes every time run alone; such a test runs once more. A
  # fault of teldir's fails both runs, and each failed run still shows its output.
  command=(ctest --test-dir build-windows --output-on-failure --timeout 300 -LE posix
    --repeat until-pass:2)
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
# In the background, so that an interrupt is handled at once rather than when the command ends.
"${command[@]}" </dev/null &
command_pid=$!
wait "$command_pid"
command_pid=
