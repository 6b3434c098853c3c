#!/usr/bin/env bash
# Rebuilds the packages that a buildinfo lists, from their source tarball, as
# packaging/release.sh built them: in a fresh Debian root, made with debootstrap from this
# machine's suite and archive, in which exactly the versions that the buildinfo names are
# installed, older ones too, without git, as user 65534 under umask 077, with the
# SOURCE_DATE_EPOCH it records. Fails at once unless the source tarball is the one it lists;
# before building, naming each NAME (= VERSION), when the archive no longer has one; after,
# naming each package whose sum or size is not the one the buildinfo records, and unless the
# buildinfo written anew is the same bytes as the one given.
#
# Usage: bash packaging/rebuild.sh BUILDINFO SOURCE-TARBALL
#   BUILDINFO       teldir-VERSION-ARCH.buildinfo, as a release holds it
#   SOURCE-TARBALL  teldir-VERSION.tar.gz, of the same release
# Run as root on Debian, on the architecture that the buildinfo names as Build-Architecture,
# with debootstrap installed.
set -euo pipefail
[ $# -eq 2 ] || { sed -n '11,13p' "$0"; exit 2; }
buildinfo=$(realpath "$1") tarball=$(realpath "$2")
# shellcheck source=packaging/fresh_root.sh
. "$(dirname "$0")/fresh_root.sh"
[ -f "$buildinfo" ] || fail "no buildinfo $1"
[ -f "$tarball" ] || fail "no source tarball $2"
start=$SECONDS

field() { sed -n "s/^$1: //p" "$buildinfo"; }
[ "$(field Build-Architecture)" = "$native" ] ||
  fail "$buildinfo was built on $(field Build-Architecture), and this machine is $native"
given="$(sha256sum <"$tarball" | cut -d ' ' -f 1) $(stat -c %s "$tarball")"
listed_sums "$buildinfo" | grep -qxF "$given teldir-$(field Version).tar.gz" ||
  fail "$tarball is not the source tarball that $buildinfo lists"
kind=$(field Host-Architecture)
[ -n "$kind" ] || kind=$native
needed=$(kind_packages "$kind")
epoch=$(sed -n 's/^ SOURCE_DATE_EPOCH="\(.*\)"$/\1/p' "$buildinfo")
# Each NAME (= VERSION) as apt takes it, NAME=VERSION, and the architectures they name.
mapfile -t pinned < <(sed -n \
  '/^Installed-Build-Depends:$/,/^[^ ]/s/^ \([^ ]*\) (= \([^)]*\)),\{0,1\}$/\1=\2/p' "$buildinfo")
[ ${#pinned[@]} -gt 0 ] || fail "$buildinfo names no Installed-Build-Depends"
mapfile -t foreign < <(printf '%s\n' "${pinned[@]}" | sed -n 's/^[^:=]*:\([^=]*\)=.*/\1/p' |
  sort -u)

root=$work/root
make_root "$root" "${foreign[@]}"
# apt says of each version it cannot find: E: Version 'VERSION' for 'NAME' was not found.
if ! in_root "$root" apt-get install -s --no-install-recommends --allow-downgrades "${pinned[@]}" \
  >"$work/available.log" 2>&1; then
  missing=$(sed -n "s/^E: Version '\(.*\)' for '\(.*\)' was not found$/  \2 (= \1)/p" \
    "$work/available.log")
  [ -z "$missing" ] || fail "the archive no longer has, of what $buildinfo names:"$'\n'"$missing"
  cat "$work/available.log" >&2
  fail "apt cannot install what $buildinfo names"
fi
# What the build needs and the buildinfo does not name, such as make, comes at the archive's
# version.
others=()
for package in cmake make $needed; do
  printf '%s\n' "${pinned[@]}" | grep -q "^$package=" || others+=("$package")
done
echo "installing: ${pinned[*]} ${others[*]}"
install_in_root "$root" "${pinned[@]}" "${others[@]}"

echo "building the $kind packages"
build_in_root "$root" "$tarball" "$kind" "$epoch"
folder=$(build_folder "$root" "$kind")
rebuilt=$(echo "$folder"/teldir-*.buildinfo)
differ=()
while read -r sum size name; do
  if [ ! -e "$folder/$name" ]; then
    differ+=("$name, which the rebuild did not make")
  elif [ "$(sha256sum <"$folder/$name" | cut -d ' ' -f 1) $(stat -c %s "$folder/$name")" != \
    "$sum $size" ]; then
    differ+=("$name")
  fi
done < <(listed_sums "$buildinfo")
if ! cmp -s "$buildinfo" "$rebuilt"; then
  diff "$buildinfo" "$rebuilt" || true
  differ+=("the buildinfo, ${rebuilt##*/}")
fi
[ ${#differ[@]} -eq 0 ] ||
  fail "the rebuild differs from $buildinfo in:$(printf '\n  %s' "${differ[@]}")"
echo "the rebuild, in $((SECONDS - start)) s, gives the bytes that $buildinfo lists, and it:"
listed_sums "$buildinfo" | cut -d ' ' -f 3 | (cd "$folder" && xargs sha256sum -- "${rebuilt##*/}")
