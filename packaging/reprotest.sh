#!/usr/bin/env bash
# Makes the packages of a build folder's own source tarball, FOLDER/packages/teldir-VERSION.tar.gz
# as packaging/make_packages.sh left it there, with make_packages.sh, tests off, again and again
# under different conditions, and fails unless every build gives the same bytes:
#   1. reprotest builds them twice, the second time with everything it can vary here changed
#      at once (build path, umask 0002, time, time zone, locale, HOME, CPU count, file order
#      through disorderfs, domain and host name, kernel, ASLR, PATH, environment); diffoscope
#      shows any difference;
#   2. they are built once more as another user and group (65534), and once more under
#      umask 077, and each is compared with reprotest's first build.
# What the packages hold is packaging/check_packages.sh's to check, once, on the build folder
# that CI compares with these builds; as they are built from the source tarball alone, where CI
# runs this script with git hidden, the same bytes show that a build from the tarball, without
# git, gives the packages of the build folder's own sources.
#
# Usage: bash packaging/reprotest.sh KEEP FOLDER [CMAKE_OPTION...]
#   KEEP    a missing or empty folder, where the packages of each build are kept; one that is
#           not empty it refuses with status 2, before it makes anything
#   FOLDER  the build folder, inside the sources, such as build or build-windows, whose
#           packages make_packages.sh has made
#   CMAKE_OPTION...  given to make_packages.sh, such as -DCMAKE_TOOLCHAIN_FILE=...
# Run as root, with reprotest, diffoscope, disorderfs and faketime installed.
set -euo pipefail
usage() { awk 'p && !/^#   /{exit} /^# Usage: /{p=1} p{sub(/^# /, ""); print}' "$0" >&2; exit 2; }
refuse() { echo "reprotest.sh: $*" >&2; exit 2; }
[ $# -ge 2 ] || usage
keep=$1 folder=$2
shift 2
cd "$(dirname "$0")/.."
[ ! -e "$keep" ] || [ -z "$(ls -A "$keep")" ] || refuse "$keep is not empty"
[ "$(id -u)" -eq 0 ] || refuse "run it as root: the domain and host variation and setpriv need it"
# reprotest's locale variation switches to et_EE.UTF-8, which changes nothing unless it is there.
locale -a | grep -x 'et_EE.utf8' >/dev/null ||
  refuse "the locale et_EE.UTF-8 is missing: localedef -i et_EE -f UTF-8 et_EE.UTF-8"
version=$(cat "$folder/version.txt" 2>/dev/null) && tarball=$folder/packages/teldir-$version.tar.gz &&
  [ -f "$tarball" ] || refuse "$folder holds no source tarball of make_packages.sh's"
mkdir -p "$keep"
keep=$(cd "$keep" && pwd)

work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
mkdir "$work/sources"
tar -xzf "$tarball" -C "$work/sources" --strip-components=1

build=$(printf '%q ' bash packaging/make_packages.sh "$folder" -DBUILD_TESTING=OFF "$@")
artifacts="$(printf '%q' "$folder")/packages/*"

varied=+all
left_out=("user_group: reprotest 0.7.23 switches user through 'sudo -h localhost', which Debian 12's sudo refuses; step 2 builds as another user instead")
if [ ! -c /dev/fuse ]; then
  varied+=,-fileordering
  left_out+=("fileordering: /dev/fuse is missing, so disorderfs cannot run")
fi
varied+=,-user_group
echo "reprotest varies: $varied"
printf 'left out: %s\n' "${left_out[@]}"
start=$SECONDS
# reprotest warns, by these exact lines, of what is meant here: the first build on one CPU, and
# the domain and host name varied in a namespace of root's own rather than through sudo, which
# needs no setting of the kernel's for root. Every other line it writes shows.
reprotest --verbosity 1 --vary="$varied" --store-dir "$keep/reprotest" -s "$work/sources" \
  "$build" "$artifacts" 2> >(grep -vxF \
    -e 'WARNING:reprotest:The control build runs on 1 CPU by default, give --min-cpus to increase this.' \
    -e 'WARNING:reprotest.build:Not using sudo for domain_host; your build may fail. See man page for other options.' \
    -e 'WARNING:reprotest.build:Be sure to `echo 1 > /proc/sys/kernel/unprivileged_userns_clone` if on a Debian system.' \
    >&2)
echo "reprotest took $((SECONDS - start)) s"
control="$keep/reprotest/control/source-root/$folder/packages"
ls "$control"/* >/dev/null

# Builds the packages once more in a copy of the sources, as the user and group given under the
# umask given, keeps them in KEEP/NAME and fails unless they are reprotest's first build's
# bytes. setpriv, unlike sudo, needs no host name; the copy and HOME are the user's own.
build_again() {
  local name=$1 user=$2 mask=$3 start=$SECONDS status=0 package
  rm -rf "$work/again" && mkdir -m 755 "$work/again"
  cp -a "$work/sources" "$work/again/sources"
  mkdir "$work/again/home"
  chown -R "$user:$user" "$work/again/sources" "$work/again/home"
  (cd "$work/again/sources" && umask "$mask" &&
    setpriv --reuid="$user" --regid="$user" --clear-groups env HOME="$work/again/home" \
      sh -ec "$build")
  cp -a "$work/again/sources/$folder/packages" "$keep/$name"
  for package in "$control"/*; do
    cmp -s "$package" "$keep/$name/${package##*/}" ||
      { diffoscope "$package" "$keep/$name/${package##*/}" || true; status=1; }
  done
  echo "the build $name took $((SECONDS - start)) s"
  [ "$status" -eq 0 ] || { echo "the build $name differs from reprotest's first build"; exit 1; }
}
build_again as-user-65534 65534 022
build_again under-umask-077 0 077

echo "the same bytes in every build:"
(cd "$control" && sha256sum ./*)
