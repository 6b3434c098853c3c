#!/usr/bin/env bash
# Builds a release from its source tarball, as Debian's build daemons build a package: in a fresh
# Debian root that mmdebstrap makes from this machine's own apt sources, holding the Essential
# packages and the packages that packaging/kinds names for the released kinds, in the tarball's
# own copy, each at the archive's current version, with what they depend on and nothing else.
# There, as user 65534 under umask 077 and without git, the tarball's packaging/build_release.sh
# builds every released kind and writes the release's buildinfo, which names each package of the
# root at its version, so that packaging/rebuild.sh can make the same root again. The packages,
# their .sha256 and the buildinfo go to OUT; the source tarball made in the root must be the one
# given.
#
# Usage: bash packaging/release.sh [--root-packages DIR] OUT SOURCE-TARBALL
#   --root-packages DIR  also copies the Debian packages that the root installed into DIR, from
#                        which a local archive for packaging/rebuild.sh --sources can be made
#   OUT                  a missing or empty folder, for the packages and the buildinfo
#   SOURCE-TARBALL       teldir-VERSION.tar.gz, as make_packages.sh makes it
# Run as root on Debian, with mmdebstrap installed.
set -euo pipefail
usage() { awk 'p && !/^#   /{exit} /^# Usage: /{p=1} p{sub(/^# /, ""); print}' "$0" >&2; exit 2; }
root_packages=
if [ "${1:-}" = --root-packages ]; then
  [ $# -ge 2 ] || usage
  root_packages=$2
  shift 2
fi
[ $# -lt 2 ] || [ -f "$2" ] || { echo "no source tarball $2" >&2; exit 1; }
[ $# -eq 2 ] || usage
out=$1 tarball=$(realpath "$2")
# shellcheck source=packaging/fresh_root.sh
. "$(dirname "$0")/fresh_root.sh"
mkdir -p "$out"
[ -z "$(ls -A "$out")" ] || fail "$out is not empty"
start=$SECONDS

top=${tarball##*/}
top=${top%.tar.gz}
mapfile -t packages < <(tar -xzOf "$tarball" "$top/packaging/kinds" |
  awk '$2 == "released" { for (i = 3; i <= NF; i++) print $i }' | awk '!seen[$0]++')
sources=$work/sources.list
this_machines_sources "$sources"
root=$work/root
make_root "$root" "$sources" "${packages[@]}"
build_in_root "$root" "$tarball"

cp "$root"/build/release/* "$out/"
chmod 0644 "$out"/*
if [ -n "$root_packages" ]; then
  mkdir -p "$root_packages"
  cp "$root"/var/cache/apt/archives/*.deb "$root_packages/"
fi
cmp "$tarball" "$out/$top.tar.gz" || fail "the source tarball made in the root differs from $2"
echo "the release, in $out, built in $((SECONDS - start)) s:"
(cd "$out" && sha256sum -- *)
