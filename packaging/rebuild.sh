#!/usr/bin/env bash
# Rebuilds a release from its buildinfo and its source tarball, as packaging/release.sh built it:
# in a fresh Debian root that mmdebstrap makes in the same way, holding exactly the packages at
# the versions that the buildinfo names, older ones too, where the tarball's own
# packaging/build_release.sh builds every released kind with the environment the buildinfo
# records, as user 65534 under umask 077 and without git.
#
# It fails at once unless the source tarball is the one the buildinfo lists; before building,
# naming each NAME (= VERSION), when the sources lack one; and after, naming each package whose
# sum or size is not the one the buildinfo records, and unless the buildinfo written anew is the
# one given in every field but Build-Date, the day of the build, which alone must differ.
#
# Usage: bash packaging/rebuild.sh [--sources FILE] BUILDINFO SOURCE-TARBALL
#   --sources FILE  an apt sources list to make the root from, in place of this machine's own:
#                   one-line deb entries, such as the suites of Debian's snapshot archive at the
#                   buildinfo's Build-Date, or a local archive of the release's root packages
#   BUILDINFO       teldir_VERSION_ARCH.buildinfo, as a release holds it
#   SOURCE-TARBALL  teldir-VERSION.tar.gz, of the same release
# Run as root on Debian, on the architecture that the buildinfo names as Build-Architecture,
# with mmdebstrap installed.
set -euo pipefail
usage() { awk 'p && !/^#   /{exit} /^# Usage: /{p=1} p{sub(/^# /, ""); print}' "$0" >&2; exit 2; }
given_sources=
if [ "${1:-}" = --sources ]; then
  [ $# -ge 2 ] || usage
  given_sources=$(realpath "$2")
  shift 2
fi
[ $# -eq 2 ] || usage
[ -f "$1" ] || { echo "no buildinfo $1" >&2; exit 1; }
[ -f "$2" ] || { echo "no source tarball $2" >&2; exit 1; }
buildinfo=$(realpath "$1") tarball=$(realpath "$2")
# shellcheck source=packaging/fresh_root.sh
. "$(dirname "$0")/fresh_root.sh"
start=$SECONDS

field() { sed -n "s/^$1: //p" "$buildinfo"; }
[ "$(field Build-Architecture)" = "$native" ] ||
  fail "$buildinfo was built on $(field Build-Architecture), and this machine is $native"
given="$(sha256sum <"$tarball" | cut -d ' ' -f 1) $(stat -c %s "$tarball")"
listed_sums "$buildinfo" | grep -xF "$given ${tarball##*/}" >/dev/null ||
  fail "$tarball is not the source tarball that $buildinfo lists"
# Each NAME (= VERSION) as apt takes it, NAME=VERSION, and each NAME="VALUE" of the environment.
mapfile -t pinned < <(sed -n \
  '/^Installed-Build-Depends:$/,/^[^ ]/s/^ \([^ ]*\) (= \([^)]*\)),\{0,1\}$/\1=\2/p' "$buildinfo")
[ ${#pinned[@]} -gt 0 ] || fail "$buildinfo names no Installed-Build-Depends"
mapfile -t environment < <(sed -n '/^Environment:$/,/^[^ ]/s/^ \([A-Za-z_]*\)="\(.*\)"$/\1=\2/p' \
  "$buildinfo")

sources=$work/sources.list
if [ -n "$given_sources" ]; then
  cp "$given_sources" "$sources"
else
  this_machines_sources "$sources"
fi
root=$work/root
# apt names each package that the sources lack, "Unable to locate package NAME", or each version,
# "Version 'VERSION' for 'NAME' was not found"; each is named here as the buildinfo names it.
if ! (make_root "$root" "$sources" "${pinned[@]}"); then
  missing=$(sed -n -e "s/^E: Version '.*' for '\(.*\)' was not found$/\1/p" \
    -e 's/^E: Unable to locate package \(.*\)$/\1/p' "$work/command.log" |
    awk -F = 'NR == FNR { lacked[$0] = 1; next }
              $1 in lacked { print "  " $1 " (= " substr($0, length($1) + 2) ")" }' \
      - <(printf '%s\n' "${pinned[@]}"))
  [ -n "$missing" ] || fail "no root could be made with what $buildinfo names"
  fail "the sources lack, of what $buildinfo names:"$'\n'"$missing"$'\n'"rebuild.sh --sources" \
    "FILE can point at an archive that still holds them, such as Debian's snapshot archive at" \
    "the buildinfo's Build-Date; packaging/README.md tells how"
fi
build_in_root "$root" "$tarball" "${environment[@]}"

folder=$root/build/release
differ=()
while read -r sum size name; do
  if [ ! -e "$folder/$name" ]; then
    differ+=("$name, which the rebuild did not make")
  elif [ "$(sha256sum <"$folder/$name" | cut -d ' ' -f 1) $(stat -c %s "$folder/$name")" != \
    "$sum $size" ]; then
    differ+=("$name")
  fi
done < <(listed_sums "$buildinfo")
rebuilt=$(echo "$folder"/*.buildinfo)
echo "the buildinfo written anew, against the one given but for Build-Date, the day of the build:"
if ! diff <(grep -v '^Build-Date: ' "$buildinfo") <(grep -v '^Build-Date: ' "$rebuilt"); then
  differ+=("the buildinfo, ${buildinfo##*/}")
fi
[ ${#differ[@]} -eq 0 ] ||
  fail "the rebuild differs from $buildinfo in:$(printf '\n  %s' "${differ[@]}")"
echo "the rebuild, in $((SECONDS - start)) s, gives the bytes that $buildinfo lists:"
listed_sums "$buildinfo" | cut -d ' ' -f 3 | (cd "$folder" && xargs sha256sum --)
