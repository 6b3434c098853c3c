#!/usr/bin/env bash
# Cross-builds teldir and its tests for another Linux processor into build-PROCESSOR, with
# Debian's cross compiler and cmake/linux-PROCESSOR.cmake, and runs the tests under qemu-user:
#   tests/run_cross.sh PROCESSOR [CMAKE_ARGUMENT...]
# PROCESSOR is i686, s390x or aarch64; the other arguments are passed on to the CMake configure
# step, for example -DTELDIR_WERROR=ON. The test that installs teldir and runs the installed
# copy is not defined in a cross build; every other test runs.
set -euo pipefail
cd "$(dirname "$0")/.."

[ $# -ge 1 ] || { echo "usage: $0 PROCESSOR [CMAKE_ARGUMENT...]" >&2; exit 2; }
processor=$1
shift
toolchain=cmake/linux-$processor.cmake
[ -f "$toolchain" ] || { echo "$0: no $toolchain for $processor" >&2; exit 2; }

cmake -S . -B "build-$processor" -DCMAKE_TOOLCHAIN_FILE="$toolchain" "$@" >/dev/null
cmake --build "build-$processor" -j 4
ctest --test-dir "build-$processor" --output-on-failure -j 4 --timeout 300 </dev/null
