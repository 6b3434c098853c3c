#!/usr/bin/env bash
# Checks the packages that packaging/make_packages.sh made in a build folder's packages/, as a
# user gets them: each one's .sha256, what it holds, the hardening of its teldir, lintian for a
# .deb, and a session through the packaged teldir, run as on a system of its own:
#   - the .deb's teldir directly, or under the build's emulator, qemu-user with the target's
#     libraries, for another processor;
#   - the tarball's statically linked teldir in a chroot that holds only that executable, or
#     under qemu-user with no libraries at all for another processor; its kernel is the oldest
#     that the README's table of packages names for that processor;
#   - the ZIP's teldir.exe under Wine, unpacked into an empty folder, beside its HTML manual,
#     which must be the build's own teldir.html, whose sessions the suite runs.
# The source tarball must hold no git folder and no build folder. The tarballs and the ZIP must
# hold an entry for every folder, mode 0755 and, in a tarball, owned by user and group 0. The
# emulator and the binutils of the build's target are read from the folder's CMakeCache.txt.
#
# Usage: bash packaging/check_packages.sh FOLDER
#   FOLDER  a build folder whose packages make_packages.sh made, such as build or build-aarch64
# It runs as root, for the chroot, with dpkg-dev, lintian and file installed, and qemu-user or
# Wine where a package is for another system. A folder without packages it refuses with status 2,
# leaving nothing behind.
set -euo pipefail
usage() { awk 'p && !/^#   /{exit} /^# Usage: /{p=1} p{sub(/^# /, ""); print}' "$0" >&2; exit 2; }
[ $# -eq 1 ] || usage
cd "$(dirname "$0")/.."
folder=${1%/}
packages=$folder/packages
# Before anything is read or made, so that nothing is left behind.
compgen -G "$packages/*.sha256" >/dev/null ||
  { echo "check_packages.sh: no packages in $folder, as make_packages.sh leaves them" >&2; exit 2; }
version=$(cat "$folder/version.txt")
transcript=tests/transcripts/type_ahead
checked=0

fail() { echo "check_packages.sh: $*" >&2; exit 1; }

# The value of a variable in the build folder's CMake cache, as CMake found or was given it.
cached() {
  sed -n "s/^$1:[A-Z]*=//p" "$folder/CMakeCache.txt"
}
# How the build machine runs the target's executables, one word a line: nothing for its own. A
# cross build's executables are read with the binutils that CMake found for the target.
mapfile -t emulator < <(cached CMAKE_CROSSCOMPILING_EMULATOR | tr ';' '\n' | sed '/^$/d')
if [ ${#emulator[@]} -gt 0 ]; then
  export OBJDUMP OBJCOPY
  OBJDUMP=$(cached CMAKE_OBJDUMP) OBJCOPY=$(cached CMAKE_OBJCOPY)
fi

# Fails unless the listing, one path a line, holds each path given after it.
holds() {
  local listing=$1 path
  shift
  for path in "$@"; do
    grep -qxF "$path" <<<"$listing" || fail "the package lacks $path; it holds:"$'\n'"$listing"
  done
}

# The entries of a tarball or a ZIP in their order, one a line: the mode in octal, the owner as
# user/group (- in a ZIP, which zip -X leaves without one) and the name, which a folder's ends
# with /.
entries() {
  python3 - "$1" <<'EOF'
import sys
import tarfile
import zipfile

archive = sys.argv[1]
if archive.endswith(".zip"):
    for entry in zipfile.ZipFile(archive).infolist():
        print(f"{entry.external_attr >> 16 & 0o7777:04o} - {entry.filename}")
else:
    for entry in tarfile.open(archive):
        print(f"{entry.mode:04o} {entry.uid}/{entry.gid} {entry.name}{'/' * entry.isdir()}")
EOF
}

# Fails unless the tarball or ZIP holds, before each entry, one for the folder it lies in, and
# unless each folder's entry has mode 0755 and, in a tarball, owner 0/0, so that an unpacked
# folder never takes the unpacker's umask.
holds_folders() {
  local archive=$1 listing owner=0/0 mode who name folder
  local -A folders=()
  [[ $archive != *.zip ]] || owner=-
  listing=$(entries "$archive")
  while read -r mode who name; do
    folder=${name%/}
    if [[ $folder == */* ]]; then
      folder=${folder%/*}/
      [ -n "${folders[$folder]:-}" ] ||
        fail "$archive has no entry for the folder $folder before $name; it holds:"$'\n'"$listing"
    fi
    [[ $name == */ ]] || continue
    [ "$mode $who" = "0755 $owner" ] ||
      fail "$archive holds the folder $name with mode $mode and owner $who, not 0755 and $owner"
    folders[$name]=1
  done <<<"$listing"
}

check_deb() {
  local deb=$1 architecture root=$folder/check/deb-root depends
  architecture=$(dpkg-deb --field "$deb" Architecture)
  [ "$deb" = "$packages/teldir_${version}_${architecture}.deb" ] ||
    fail "$deb is not named for version $version and its architecture $architecture"
  [ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "$deb is not version $version"
  dpkg-deb --info "$deb"
  holds "$(dpkg-deb --contents "$deb" | sed -E 's|.* \./||')" usr/bin/teldir \
    usr/share/man/man1/teldir.1.gz usr/share/doc/teldir/copyright \
    usr/share/doc/teldir/changelog.gz usr/share/doc/teldir/README.md.gz \
    usr/share/doc/teldir/CHANGELOG.md.gz usr/share/lintian/overrides/teldir
  # Its dependencies name the target's own packages: libc6 among them, none of them a
  # cross-compiling package or one tied to an architecture.
  depends=$(dpkg-deb --field "$deb" Depends)
  grep -qE '(^|, )libc6 \(' <<<"$depends" && ! grep -qE ':|-cross\b' <<<"$depends" ||
    fail "$deb depends on: $depends"
  # lintian warns that it runs as root, as the chroot below needs; that line alone is left out.
  lintian --fail-on error,warning --display-info --show-overrides "$deb" \
    2> >(grep -vxF 'running with root privileges is not recommended!' >&2)
  dpkg-deb --extract "$deb" "$root"
  [ "$(gzip -dc "$root/usr/share/doc/teldir/changelog.gz" | dpkg-parsechangelog -l - -S Version)" \
    = "$version" ] || fail "the changelog of $deb does not start with $version"
  bash packaging/check_hardening.sh "$root/usr/bin/teldir"
  python3 tests/run_transcript.py "$transcript" -- "${emulator[@]}" "$root/usr/bin/teldir" \
    </dev/null
}

check_tarball() {
  local tarball=$1 processor top root=$folder/check/tarball-root alone=$folder/check/alone
  processor=${tarball%.tar.gz}
  processor=${processor##*-Linux-}
  top=teldir-$version-Linux-$processor
  [ "$tarball" = "$packages/$top.tar.gz" ] || fail "$tarball is not named for version $version"
  holds "$(tar -tzf "$tarball")" "$top/bin/teldir" "$top/share/man/man1/teldir.1" \
    "$top/share/doc/teldir/README.md" "$top/share/doc/teldir/LICENSE" \
    "$top/share/doc/teldir/CHANGELOG.md"
  holds_folders "$tarball"
  mkdir "$root" && tar -xzf "$tarball" -C "$root"
  local teldir=$root/$top/bin/teldir
  # Statically linked, for the oldest kernel that the README's row of this tarball names, as
  # "from kernel 3.2".
  local kernel kind
  kernel=$(grep -F "\`teldir-VERSION-Linux-$processor.tar.gz\`" README.md |
    sed -n 's/.* from kernel \([0-9][0-9.]*\) .*/\1/p')
  [ -n "$kernel" ] || fail "README.md's table names no kernel for teldir-VERSION-Linux-$processor.tar.gz"
  kind=$(file -b "$teldir")
  echo "$kind"
  grep -qE "static-pie linked, .* for GNU/Linux ${kernel//./\\.}\.0," <<<"$kind" ||
    fail "the teldir of $tarball is not a static PIE for Linux $kernel, as README.md says"
  bash packaging/check_hardening.sh --symbols-from "$folder/static/teldir" "$teldir"
  if [ ${#emulator[@]} -eq 0 ]; then
    mkdir "$alone" && cp "$teldir" "$alone/teldir"
    python3 tests/run_transcript.py "$transcript" -- chroot "$alone" /teldir </dev/null
  else
    # The emulator alone, without the target's libraries, which a static teldir needs none of.
    python3 tests/run_transcript.py "$transcript" -- "${emulator[0]}" "$teldir" </dev/null
  fi
}

check_zip() {
  local zip=$1 top=teldir-$version-win64 unpacked=$folder/check/unpacked
  [ "$zip" = "$packages/$top.zip" ] || fail "$zip is not named for version $version"
  [ "$(cmake -E tar tf "$zip" | sort)" = "$(printf '%s\n' "$top/" "$top/LICENSE.txt" \
    "$top/README.md" "$top/teldir.exe" "$top/teldir.html")" ] ||
    fail "$zip does not hold just its folder, LICENSE.txt, README.md, teldir.exe and teldir.html"
  holds_folders "$zip"
  local path
  path=$(realpath "$zip")
  mkdir "$unpacked" && (cd "$unpacked" && cmake -E tar xf "$path")
  # The build's own, whose sessions the suite's man_page_html_examples runs.
  cmp -s "$unpacked/$top/teldir.html" "$folder/teldir.html" ||
    fail "the HTML manual of $zip is not the build's, $folder/teldir.html"
  bash tests/run_under_wine.sh --run python3 tests/run_transcript.py --windows-line-breaks \
    "$transcript" -- "${emulator[@]}" "$unpacked/$top/teldir.exe"
}

check_sources() {
  local listing
  listing=$(tar -tzf "$1")
  holds "$listing" "teldir-$version/CMakeLists.txt" "teldir-$version/CHANGELOG.md"
  ! grep -E "^teldir-${version//+/\\+}/(\.git(/|$)|build[^/]*/)" <<<"$listing" ||
    fail "$1 holds the files above, of git or of a build"
  holds_folders "$1"
}

rm -rf "$folder/check" && mkdir "$folder/check"
(cd "$packages" && sha256sum -c ./*.sha256)
for sum in "$packages"/*.sha256; do
  package=${sum%.sha256}
  echo "--- $package"
  case $package in
    *.deb) check_deb "$package" ;;
    "$packages/teldir-$version.tar.gz") check_sources "$package" ;;
    *.tar.gz) check_tarball "$package" ;;
    *.zip) check_zip "$package" ;;
    *) fail "$package: no check for a package of this kind" ;;
  esac
  checked=$((checked + 1))
done
echo "$checked packages of $folder checked"
