#!/usr/bin/env bash
# Cross-builds teldir and its tests for another Linux processor into build-KIND, with Debian's
# cross compiler and cmake/toolchains/KIND.cmake, and runs the tests under qemu-user:
#   tests/run_cross.sh KIND [CMAKE_ARGUMENT...]
# KIND is i686, s390x or aarch64; the other arguments are passed on to the CMake configure
# step, for example -DTELDIR_WERROR=ON. The test that installs teldir and runs the installed
# copy is not defined in a cross build; every other test runs.
set -euo pipefail
cd "$(dirname "$0")/.."

[ $# -ge 1 ] || { echo "usage: $0 KIND [CMAKE_ARGUMENT...]" >&2; exit 2; }
kind=$1
shift
toolchain=cmake/toolchains/$kind.cmake
[ -f "$toolchain" ] || { echo "$0: no $toolchain for $kind" >&2; exit 2; }

cmake -S . -B "build-$kind" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBUILD_TESTING=ON "$@" >/dev/null
cmake --build "build-$kind" -j 4
ctest --test-dir "build-$kind" --output-on-failure -j 4 --timeout 300 --no-tests=error </dev/null
