#!/usr/bin/env bash
# Builds a release from its source tarball, as Debian's build daemons build a package: in a fresh
# Debian root that mmdebstrap makes from this machine's own apt sources, holding the Essential
# packages and the packages that packaging/kinds names for the released kinds, in the tarball's
# own copy, each at the archive's current version, with what they depend on and nothing else.
# There, as user 65534 under umask 077 and without git, the tarball's packaging/build_release.sh
# builds every released kind and writes the release's buildinfo, which names each package of the
# root at its version, so that packaging/rebuild.sh can make the same root again. The packages,
# their .sha256 and the buildinfo go to OUT once the source tarball made in the root is found to
# be the one given, and the root's packages to DIR as soon as the root is made. Whenever the
# release fails or is interrupted, OUT and DIR are left as they were found.
#
# It refuses, before it makes a root, a tarball that is not gzip's, one whose top folder is not
# its name, and one whose sources build a version other than the one of its name, as
# make_packages.sh names it (X.Y.Z for a release's tree, X.Y.Z+unreleased for one after it).
#
# Usage: bash packaging/release.sh [--root-packages DIR] OUT SOURCE-TARBALL
#   --root-packages DIR  also copies the Debian packages that the root installed into DIR, from
#                        which a local archive for packaging/rebuild.sh --sources can be made
#   OUT                  a missing or empty folder, for the packages and the buildinfo; DIR too
#   SOURCE-TARBALL       teldir-VERSION.tar.gz, as make_packages.sh makes it
# Run as root on Debian, with mmdebstrap installed. Exits 0 once OUT holds the release, 2 when
# it refuses what it was given, 1 when the release fails, and 130 or 143 when interrupted.
set -euo pipefail
usage() { awk 'p && !/^#   /{exit} /^# Usage: /{p=1} p{sub(/^# /, ""); print}' "$0" >&2; exit 2; }
# shellcheck source=packaging/fresh_root.sh
. "$(dirname "$0")/fresh_root.sh"
root_packages=
if [ "${1:-}" = --root-packages ]; then
  [ $# -ge 2 ] || usage
  root_packages=$2
  shift 2
fi
[ $# -eq 2 ] || usage
out=$1 given=$2

# Each folder to fill is missing, in a folder that exists, or empty.
for folder in "$out" ${root_packages:+"$root_packages"}; do
  if [ -e "$folder" ] || [ -L "$folder" ]; then
    [ -d "$folder" ] || refuse "$folder is not a folder"
    [ -z "$(ls -A "$folder")" ] || refuse "$folder is not empty"
  else
    [ -d "$(dirname "$folder")" ] || refuse "$folder is in no folder: $(dirname "$folder") is missing"
  fi
done
if [ -n "$root_packages" ] && [ "$(realpath -m "$out")" = "$(realpath -m "$root_packages")" ]; then
  refuse "OUT and DIR are one folder, $out"
fi

[ -f "$given" ] || refuse "no source tarball $given"
tarball=$(realpath "$given")
top=${tarball##*/}
top=${top%.tar.gz}
[[ $top == teldir-* && $tarball == *.tar.gz ]] ||
  refuse "$given is not named teldir-VERSION.tar.gz, as a source tarball is"
listing=$(tar -tzf "$tarball" 2>/dev/null) || refuse "$given is not a gzip tarball"
outside=$(grep -vE "^$(sed 's/[.+]/\\&/g' <<<"$top")(/|$)" <<<"$listing") &&
  refuse "$given holds ${outside%%$'\n'*}, outside the folder $top that its name gives"
# Prints the file of the tarball's top folder named, or refuses the tarball if it has none.
member() {
  tar -xzOf "$tarball" "$top/$1" 2>/dev/null || refuse "$given holds no $top/$1 of teldir's"
}
# The version that the sources build, as cmake/release.cmake gives it: project()'s, with
# +unreleased after it while CHANGELOG.md's newest section is Unreleased.
cmakelists=$(member CMakeLists.txt)
changelog=$(member CHANGELOG.md)
kinds=$(member packaging/kinds)
version=$(sed -n 's/^project(teldir VERSION \([0-9.]*\) .*/\1/p' <<<"$cmakelists")
[ -n "$version" ] || refuse "$given holds no teldir sources: its CMakeLists.txt names no version"
newest=$(sed -n '/^## /p' <<<"$changelog" | sed -n 1p)
[ "$newest" != "## Unreleased" ] || version+=+unreleased
[ "teldir-$version" = "$top" ] ||
  refuse "$given holds the sources of teldir $version, not of ${top#teldir-} as its name says"
mapfile -t packages < <(awk '$2 == "released" { for (i = 3; i <= NF; i++) print $i }' \
  <<<"$kinds" | awk '!seen[$0]++')
[ ${#packages[@]} -gt 0 ] || refuse "$given names no packages for the released kinds in packaging/kinds"

need_root_and_mmdebstrap
start_work
leave_as_found "$out" ${root_packages:+"$root_packages"}
start=$SECONDS
sources=$work/sources.list
this_machines_sources "$sources"
# The Essential packages and the released kinds' packages.
build_in_fresh_root "$sources" "$tarball" "${root_packages:+$(realpath -m "$root_packages")}" \
  --variant=essential -- "${packages[@]}" ||
  { show_failure; fail "no release was built in a fresh root"; }

made=$work/release
cmp "$tarball" "$made/$top.tar.gz" || fail "the source tarball made in the root differs from $given"
mkdir -p "$out"
cp "$made"/* "$out/"
chmod 0644 "$out"/*
echo "the release, in $out, built in $((SECONDS - start)) s:"
(cd "$out" && sha256sum -- *)
