#!/usr/bin/env bash
# Rebuilds a release from its buildinfo and its source tarball, as packaging/release.sh built it:
# in a fresh Debian root that mmdebstrap makes in the same way, holding exactly the packages at
# the versions that the buildinfo names, older ones too, where the tarball's own
# packaging/build_release.sh builds every released kind, as user 65534 under umask 077, with no
# git and the same plain environment as the release's build, which needs no record.
#
# It fails at once unless the source tarball is the one the buildinfo lists; before building,
# naming each NAME (= VERSION), when the sources lack one; and after, naming each package whose
# sum or size is not the one the buildinfo records, and each that is, and unless the buildinfo
# written anew is the one given in every field but Build-Date, the day of the build, which alone
# must differ.
#
# Usage: bash packaging/rebuild.sh [--sources FILE] BUILDINFO SOURCE-TARBALL
#   --sources FILE  an apt sources list to make the root from, in place of this machine's own:
#                   one-line deb entries, such as the suites of Debian's snapshot archive at the
#                   buildinfo's Build-Date, or a local archive of the release's root packages
#   BUILDINFO       teldir_VERSION_ARCH.buildinfo, as a release holds it
#   SOURCE-TARBALL  teldir-VERSION.tar.gz, of the same release
# Run as root on Debian, on the architecture that the buildinfo names as Build-Architecture,
# with mmdebstrap installed. Exits 0 when the rebuild gives the recorded bytes; 2 when it
# refuses what it was given, before it makes a root: a buildinfo that is none or is of another
# architecture, a sources list that is no file or holds no deb entry, a source tarball that the
# buildinfo does not list; 1 when the rebuild fails, as where apt cannot read an archive of the
# sources, naming its line, or where the sources lack a version; and 130 or 143 when
# interrupted.
set -euo pipefail
usage() { awk 'p && !/^#   /{exit} /^# Usage: /{p=1} p{sub(/^# /, ""); print}' "$0" >&2; exit 2; }
# shellcheck source=packaging/fresh_root.sh
. "$(dirname "$0")/fresh_root.sh"
given_sources=
if [ "${1:-}" = --sources ]; then
  [ $# -ge 2 ] || usage
  [ -e "$2" ] || refuse "no sources list $2"
  [ -f "$2" ] || refuse "the sources list $2 is not a file"
  grep -qE '^deb ' "$2" || refuse "the sources list $2 holds no one-line deb entry"
  given_sources=$(realpath "$2")
  shift 2
fi
[ $# -eq 2 ] || usage
[ -f "$1" ] || refuse "no buildinfo $1"
[ -f "$2" ] || refuse "no source tarball $2"
buildinfo=$(realpath "$1") tarball=$(realpath "$2")

field() { sed -n "s/^$1: //p" "$buildinfo"; }
# The SHA256 SIZE NAME of each package that a buildinfo lists, one a line.
listed_sums() { sed -n '/^Checksums-Sha256:$/,/^[^ ]/s/^ //p' "$buildinfo"; }
# Each NAME (= VERSION) as apt takes it, NAME=VERSION.
mapfile -t pinned < <(sed -n \
  '/^Installed-Build-Depends:$/,/^[^ ]/s/^ \([^ ]*\) (= \([^)]*\)),\{0,1\}$/\1=\2/p' "$buildinfo")
[ "$(sed -n 1p "$buildinfo")" = "Format: 1.0" ] && [ -n "$(field Build-Architecture)" ] &&
  [ -n "$(listed_sums)" ] && [ ${#pinned[@]} -gt 0 ] ||
  refuse "$1 is not a buildinfo: it lacks Format 1.0, Build-Architecture, Checksums-Sha256" \
    "or Installed-Build-Depends"
[ "$(field Build-Architecture)" = "$native" ] ||
  refuse "$1 was built on $(field Build-Architecture), and this machine is $native"
given="$(sha256sum <"$tarball" | cut -d ' ' -f 1) $(stat -c %s "$tarball")"
listed_sums | grep -xF "$given ${tarball##*/}" >/dev/null ||
  refuse "$2 is not the source tarball that $1 lists"

need_root_and_mmdebstrap
start_work
start=$SECONDS
sources=$work/sources.list
if [ -n "$given_sources" ]; then
  cp "$given_sources" "$sources"
  sources_named=$given_sources
else
  this_machines_sources "$sources"
  sources_named="this machine's sources"
fi
# Exactly the packages at the versions that the buildinfo names, the Essential ones among them,
# whatever else the sources hold: a newer version, or an Essential package that a later moment
# of the archive added, is not installed. The dates of the sources given are not checked, as
# every year-old suite's Release has expired.
options=(--variant=custom)
if [ -n "$given_sources" ]; then
  options+=(--aptopt='Acquire::Check-Valid-Until "false"')
  echo "the dates of the Release files of $given_sources are not checked"
fi
if ! build_in_fresh_root "$sources" "$tarball" "" "${options[@]}" -- "${pinned[@]}"; then
  # apt names the archive that it cannot read in a line "Failed to fetch URI/... REASON", each
  # package that the sources lack in "Unable to locate package NAME", and each version in
  # "Version 'VERSION' for 'NAME' was not found"; each is named here as the sources list or the
  # buildinfo names it.
  failed=$(sed -n 's/^E: Failed to fetch \([^ ]*\)  *\(.*\)$/\1 \2/p' "$work/command.log")
  while read -r url reason; do
    while read -r line; do
      uri=$(sed -E 's/^deb +(\[[^]]*\] +)?([^ ]+).*/\2/; s|^file://|file:|; s|/*$||' <<<"$line")
      [[ $url != "$uri"/* ]] ||
        fail "apt cannot read the archive of the line \"$line\" of $sources_named: $reason"
    done < <(grep -E '^deb ' "$sources")
  done <<<"$failed"
  missing=$(sed -n -e "s/^E: Version '.*' for '\(.*\)' was not found$/\1/p" \
    -e 's/^E: Unable to locate package \(.*\)$/\1/p' "$work/command.log" |
    awk -F = 'NR == FNR { lacked[$0] = 1; next }
              $1 in lacked { print "  " $1 " (= " substr($0, length($1) + 2) ")" }' \
      - <(printf '%s\n' "${pinned[@]}"))
  [ -n "$missing" ] || { show_failure; fail "no release was built in a fresh root of what $1 names"; }
  fail "the sources lack, of what $1 names:"$'\n'"$missing"$'\n'"rebuild.sh --sources" \
    "FILE can point at an archive that still holds them, such as Debian's snapshot archive at" \
    "the buildinfo's Build-Date; packaging/README.md tells how"
fi

# Each package listed, as it matched the rebuild's or differed.
folder=$work/release
matched=() differ=()
while read -r sum size name; do
  if [ ! -e "$folder/$name" ]; then
    differ+=("$name, which the rebuild did not make")
  elif [ "$(sha256sum <"$folder/$name" | cut -d ' ' -f 1) $(stat -c %s "$folder/$name")" != \
    "$sum $size" ]; then
    differ+=("$name")
  else
    matched+=("$name")
  fi
done < <(listed_sums)
rebuilt=$(echo "$folder"/*.buildinfo)
echo "the buildinfo written anew, against the one given but for Build-Date, the day of the build:"
if ! diff <(grep -v '^Build-Date: ' "$buildinfo") <(grep -v '^Build-Date: ' "$rebuilt"); then
  differ+=("the buildinfo, ${buildinfo##*/}")
fi
[ ${#differ[@]} -eq 0 ] ||
  fail "the rebuild differs from $1 in:$(printf '\n  %s' "${differ[@]}")"$'\n'"and gives" \
    "the recorded bytes of:$(printf '\n  %s' "${matched[@]:-nothing}")"
echo "the rebuild, in $((SECONDS - start)) s, gives the bytes that $1 lists:"
listed_sums | cut -d ' ' -f 3 | (cd "$folder" && xargs sha256sum --)
