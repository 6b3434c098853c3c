#!/usr/bin/env bash
# Builds a release from the top of its unpacked source tarball, in the fresh Debian root that
# packaging/release.sh or packaging/rebuild.sh has made: each kind that packaging/kinds marks
# released, in build-KIND with packaging/make_packages.sh, and then the release's one
# buildinfo, teldir_VERSION_ARCH.buildinfo, which dpkg-genbuildinfo writes from the root's own
# package database. Every package, its .sha256 and the buildinfo go to OUT. Each kind makes the
# source tarball as well, and each must be the same bytes.
#
# dpkg-genbuildinfo names every Essential package and the whole closure of the Build-Depends,
# which are the released kinds' packages, at their installed versions. That is a record of the
# whole root only where nothing else is installed, as in such a root; so this script fails
# before it writes a buildinfo where another package is installed, as on a build machine of
# one's own, where it would record versions that nobody could set up again.
#
# Usage: bash packaging/build_release.sh OUT
#   OUT  a missing or empty folder; one that is not empty it refuses with status 2
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: bash packaging/build_release.sh OUT" >&2; exit 2; }
[ ! -e "$1" ] || [ -z "$(ls -A "$1")" ] || { echo "build_release.sh: $1 is not empty" >&2; exit 2; }
out=$(mkdir -p "$1" && cd "$1" && pwd)
cd "$(dirname "$0")/.."
fail() { echo "build_release.sh: $*" >&2; exit 1; }

mapfile -t kinds < <(awk '$2 == "released" { print $1 }' packaging/kinds)
mapfile -t build_depends < <(awk '$2 == "released" { for (i = 3; i <= NF; i++) print $i }' \
  packaging/kinds | awk '!seen[$0]++')

for kind in "${kinds[@]}"; do
  folder=build-$kind
  options=(-DBUILD_TESTING=OFF)
  [ "$kind" = native ] || options+=("-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/$kind.cmake")
  echo "building the $kind packages"
  mkdir -p "$folder"
  bash packaging/make_packages.sh "$folder" "${options[@]}" >"$folder/make_packages.log" 2>&1 ||
    { tail -n 40 "$folder/make_packages.log" >&2; fail "the $kind build failed"; }
  # A warning here, such as of a tool not found, would change what the packages hold.
  ! grep -A 3 'CMake Warning' "$folder/make_packages.log" >&2 || fail "the $kind build warned"
  for package in "$folder"/packages/*; do
    if [ -e "$out/${package##*/}" ]; then
      cmp "$package" "$out/${package##*/}" || fail "the $kind build's ${package##*/} differs"
    else
      cp "$package" "$out/"
    fi
  done
done

version=$(cat build-native/version.txt)
architecture=$(dpkg --print-architecture)
buildinfo=teldir_${version}_${architecture}.buildinfo
input=$(mktemp -d)
trap 'rm -rf "$input"' EXIT
# dpkg-genbuildinfo takes the source package's name and its Build-Depends from a control file,
# the version from a changelog, here the .deb's own, and the files to list from a files list,
# in which each package that is not a .deb is one uploaded by hand.
printf 'Source: teldir\nBuild-Depends: %s\n\nPackage: teldir\nArchitecture: any\n' \
  "$(printf '%s\n' "${build_depends[@]}" | paste -s -d , | sed 's/,/, /g')" >"$input/control"
dpkg-deb --fsys-tarfile "$out/teldir_${version}_${architecture}.deb" |
  tar -xOf - ./usr/share/doc/teldir/changelog.gz | gzip -dc >"$input/changelog"
for package in "$out"/*; do
  case $package in
    *.sha256) ;;
    *.deb) echo "${package##*/} $(dpkg-deb --field "$package" Section Priority | cut -d ' ' -f 2 |
      paste -s -d ' ')" ;;
    *) echo "${package##*/} byhand -" ;;
  esac
done >"$input/files"
dpkg-genbuildinfo --build=binary -c"$input/control" -l"$input/changelog" -f"$input/files" \
  -u"$out" -O"$input/$buildinfo"

# Each installed package as the buildinfo names it, NAME (= VERSION), with :ARCHITECTURE unless
# that is the build's own or all.
# shellcheck disable=SC2016 # dpkg-query's own fields
installed=$(dpkg-query -W -f '${Package} ${Architecture} ${Version}\n' |
  awk -v native="$architecture" '{ name = $1; if ($2 != native && $2 != "all") name = name ":" $2
                                   print name " (= " $3 ")" }' | sort)
listed=$(sed -n '/^Installed-Build-Depends:$/,/^[^ ]/s/^ \(.*)\),\{0,1\}$/\1/p' "$input/$buildinfo" |
  sort)
extra=$(comm -23 <(echo "$installed") <(echo "$listed"))
[ -z "$extra" ] || fail "no buildinfo: these packages are installed, and the build needs none of" \
  "them, so a root with only what the buildinfo names would differ:"$'\n'"$extra"
mv "$input/$buildinfo" "$out/"
echo "the release, in $out:"
(cd "$out" && sha256sum -- *)
