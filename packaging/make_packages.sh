#!/usr/bin/env bash
# Configures a build folder, builds it and makes all of its packages anew: cpack's, for the
# build's system, and the source tarball, each with its .sha256, in FOLDER/packages, which holds
# nothing else. This is the one way the packages are made: CI, packaging/reprotest.sh and a
# release's root (packaging/build_release.sh) all call it.
#
# Usage: bash packaging/make_packages.sh FOLDER [CMAKE_OPTION...]
#   FOLDER           the build folder, from the top of the sources, such as build or
#                    build-aarch64; one already configured keeps its cache
#   CMAKE_OPTION...  given to cmake as it configures, such as -DBUILD_TESTING=OFF or
#                    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64.cmake
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: bash packaging/make_packages.sh FOLDER [CMAKE_OPTION...]" >&2; exit 2; }
folder=$1
shift
cd "$(dirname "$0")/.."
# A folder configured already is given its toolchain file again without a word.
cmake --no-warn-unused-cli -S . -B "$folder" "$@"
cmake --build "$folder" -j "$(nproc)"
rm -rf "$folder/packages"
(cd "$folder" && cpack)
cmake --build "$folder" --target package_source
