#!/usr/bin/env bash
# Builds a release from its source tarball, as Debian's build daemons build a package: in a
# fresh Debian root made with debootstrap from this machine's suite and archive, holding only
# what the builds need, each at the archive's current version, without git, as user 65534 under
# umask 077. Each kind of build writes its packages, their .sha256 and its buildinfo, which
# names the versions installed for it, so that packaging/rebuild.sh can set up that root again.
# All of them go to OUT; the source tarball made in the root must be the one given.
#
# Usage: bash packaging/release.sh OUT SOURCE-TARBALL [KIND...]
#   OUT             a missing or empty folder, for the packages, their .sha256 and the buildinfos
#   SOURCE-TARBALL  teldir-VERSION.tar.gz, as the package_source target makes it
#   KIND...         the builds: this machine's architecture (amd64), arm64 and win64, all three
#                   unless some are named
# Run as root on Debian, with debootstrap installed.
set -euo pipefail
[ $# -ge 2 ] || { sed -n '9,14p' "$0"; exit 2; }
out=$1 tarball=$(realpath "$2")
shift 2
# shellcheck source=packaging/fresh_root.sh
. "$(dirname "$0")/fresh_root.sh"
[ -f "$tarball" ] || fail "no source tarball $2"
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=("$native" arm64 win64)
start=$SECONDS

packages=(cmake make)
foreign=()
for kind in "${kinds[@]}"; do
  needed=$(kind_packages "$kind")
  read -ra needed <<<"$needed"
  packages+=("${needed[@]}")
  [ "$kind" != arm64 ] || foreign+=(arm64)
done
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | awk '!seen[$0]++')
mkdir -p "$out"
[ -z "$(ls -A "$out")" ] || fail "$out is not empty"
root=$work/root
make_root "$root" "${foreign[@]}"
quietly in_root "$root" apt-get dist-upgrade -y
echo "installing: ${packages[*]}"
install_in_root "$root" "${packages[@]}"

# Each kind's packages, their .sha256 and its buildinfo go to OUT; the source tarball, which each
# build makes, must be the same bytes in each, and those of the one given.
for kind in "${kinds[@]}"; do
  echo "building the $kind packages"
  build_in_root "$root" "$tarball" "$kind"
  folder=$(build_folder "$root" "$kind")
  buildinfo=$(echo "$folder"/teldir-*.buildinfo)
  for name in $(listed_sums "$buildinfo" | cut -d ' ' -f 3); do
    for file in "$name" "$name.sha256"; do
      if [ -e "$out/$file" ]; then
        cmp "$folder/$file" "$out/$file" || fail "the $kind build's $file differs from another's"
      else
        cp "$folder/$file" "$out/"
      fi
    done
  done
  cp "$buildinfo" "$out/"
done
version=$(cat "$folder/version.txt")
cmp "$tarball" "$out/teldir-$version.tar.gz" ||
  fail "the source tarball made in the root differs from $tarball"
echo "the release, in $out, built in $((SECONDS - start)) s:"
(cd "$out" && sha256sum -- *)
