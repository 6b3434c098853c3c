#!/usr/bin/env bash
# Builds the packages of the tracked sources with the README's build and cpack, and the source
# tarball, again and again under different conditions, and fails unless every build gives the
# same bytes, in the packages and in the buildinfo that lists them:
#   1. reprotest builds them twice, the second time with everything it can vary here changed
#      at once (build path, umask 0002, time, time zone, locale, HOME, CPU count, file order
#      through disorderfs, domain and host name, kernel, ASLR, PATH, environment); diffoscope
#      shows any difference;
#   2. they are built once more as another user and group (65534), and once more under
#      umask 077, and each is compared with reprotest's first build.
# Each .deb is then checked with lintian and each .sha256 with sha256sum -c.
#
# Usage: bash packaging/reprotest.sh KEEP FOLDER [CMAKE_OPTION...]
#   KEEP    a missing or empty folder, where the packages of each build are kept
#   FOLDER  the build folder, inside the sources, such as build or build-windows
#   CMAKE_OPTION...  given to the first cmake, such as -DCMAKE_TOOLCHAIN_FILE=...
# Run as root, with reprotest, diffoscope, disorderfs and faketime installed.
set -euo pipefail
[ $# -ge 2 ] || { sed -n '13,16p' "$0"; exit 2; }
keep=$1 folder=$2
shift 2
cd "$(dirname "$0")/.."
mkdir -p "$keep"
keep=$(cd "$keep" && pwd)
[ -z "$(ls -A "$keep")" ] || { echo "$keep is not empty"; exit 2; }

work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
# The tracked files alone, so that no earlier build folder comes along.
mkdir "$work/sources"
git ls-files -z | tar --null --files-from=- -cf - | tar -xf - -C "$work/sources"

# The README's build without the tests, then cpack and the source tarball; each package and its
# .sha256, as the .sha256 names it, and the buildinfo go to packages/.
options=$(printf ' %q' -DBUILD_TESTING=OFF "$@")
f=$(printf '%q' "$folder")
build="cmake -S . -B $f$options && cmake --build $f && (cd $f && cpack)"
build+=" && cmake --build $f --target package_source"
build+=" && mkdir packages && for sum in $f/*.sha256; do read -r _ name <\"\$sum\";"
build+=" mv \"\$sum\" \"$f/\$name\" packages/; done && mv $f/*.buildinfo packages/"

[ "$(id -u)" -eq 0 ] || { echo "run as root: the domain and host variation and setpriv need it"; exit 2; }
# reprotest's locale variation switches to et_EE.UTF-8, which changes nothing unless it is there.
locale -a | grep -qx 'et_EE.utf8' ||
  { echo "the locale et_EE.UTF-8 is missing: localedef -i et_EE -f UTF-8 et_EE.UTF-8"; exit 2; }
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
reprotest --verbosity 1 --vary="$varied" --store-dir "$keep/reprotest" -s "$work/sources" \
  "$build" 'packages/*'
echo "reprotest took $((SECONDS - start)) s"
control="$keep/reprotest/control/source-root/packages"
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
  cp -a "$work/again/sources/packages" "$keep/$name"
  for package in "$control"/*; do
    cmp -s "$package" "$keep/$name/${package##*/}" ||
      { diffoscope "$package" "$keep/$name/${package##*/}" || true; status=1; }
  done
  echo "the build $name took $((SECONDS - start)) s"
  [ "$status" -eq 0 ] || { echo "the build $name differs from reprotest's first build"; exit 1; }
}
build_again as-user-65534 65534 022
build_again under-umask-077 0 077

for packages in "$control" "$keep"/reprotest/experiment-*/source-root/packages "$keep/as-user-65534" \
  "$keep/under-umask-077"; do
  (cd "$packages" && sha256sum -c ./*.sha256)
  for deb in "$packages"/*.deb; do
    [ -e "$deb" ] || continue
    lintian --fail-on error,warning --display-info "$deb"
  done
done
echo "the same bytes in every build:"
(cd "$control" && sha256sum ./*)
