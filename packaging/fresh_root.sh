# shellcheck shell=bash
# What packaging/release.sh and packaging/rebuild.sh share, sourced by both: a fresh Debian root
# made with debootstrap from this machine's own suite and archive, the packages of a build
# installed in it, the packages of a source tarball built there as an unprivileged user, and the
# root removed, unmounted first, however the script ends.
#
# A kind of build is named as its buildinfo names the packages' architecture: the build
# machine's own (as amd64), arm64 (the aarch64 cross build) or win64 (the MinGW-w64 build).

fail() { echo "$*" >&2; exit 1; }

work=$(mktemp -d)
chmod 755 "$work"
# Unmounts whatever is still mounted in the work folder, deepest first, then removes it without
# crossing into another file system.
remove_work() {
  awk -v work="$work" '$2 == work || index($2, work "/") == 1 { print $2 }' /proc/mounts |
    sort -r | xargs -r umount --lazy
  rm -rf --one-file-system "$work"
}
trap remove_work EXIT
trap 'exit 130' INT TERM

# The build machine's own Debian architecture.
native=$(dpkg --print-architecture)

# The Debian packages, as apt names them, that a kind of build needs besides CMake and make.
kind_packages() {
  case $1 in
    "$native") echo g++ dpkg-dev file ;;
    arm64) echo g++-aarch64-linux-gnu dpkg-dev file libc6:arm64 ;;
    win64) echo g++-mingw-w64-x86-64-posix mandoc zip ;;
    *) fail "no build of the kind $1: it is $native, arm64 or win64" ;;
  esac
}

# The options of the first cmake of a kind of build.
kind_options() {
  case $1 in
    arm64) echo -DCMAKE_TOOLCHAIN_FILE=cmake/linux-aarch64.cmake ;;
    win64) echo -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ;;
  esac
}

# Runs a command in the root as root, with no input, a plain environment and apt asking nothing.
in_root() {
  local root=$1
  shift
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@" \
    </dev/null
}

# Runs a command that prints much, keeping its output in the work folder, shown only if it fails.
quietly() {
  local log=$work/command.log
  "$@" >"$log" 2>&1 || { tail -n 40 "$log" >&2; fail "failed: $*"; }
}

# Makes a fresh root at ROOT from the Debian suite that /etc/os-release names, at the archive
# that apt on this machine reads for it, and gives its apt the same sources: that suite and its
# updates and security suites, each line as apt here has it. Architectures given after ROOT are
# added beside the machine's own.
make_root() {
  local root=$1 suite sources mirror architecture
  shift
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  # shellcheck disable=SC2016
  mapfile -t sources < <(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
    'Identifier: Packages' 'Origin: Debian' |
    awk -v suite="$suite" '$2 == suite || index($2, suite "-") == 1' | sort -u)
  mirror=$(printf '%s\n' "${sources[@]}" | awk -v suite="$suite" '$2 == suite { print $1; exit }')
  [ -n "$mirror" ] || fail "apt here reads no Debian archive for $suite; run apt-get update"
  echo "a fresh root of Debian $suite from $mirror, with the sources:"
  printf '  deb %s\n' "${sources[@]}"
  quietly debootstrap --variant=minbase "$suite" "$root" "$mirror"
  printf 'deb %s\n' "${sources[@]}" >"$root/etc/apt/sources.list"
  for architecture in "$@"; do
    in_root "$root" dpkg --add-architecture "$architecture"
  done
  quietly in_root "$root" apt-get update
}

# Installs the packages given in the root, without what they only recommend; NAME=VERSION may be
# older than what the root has.
install_in_root() {
  local root=$1
  shift
  quietly in_root "$root" apt-get install -y --no-install-recommends --allow-downgrades "$@"
}

# Builds in the root, as user and group 65534 under umask 077, with no git and with
# SOURCE_DATE_EPOCH set only where a value is given, the packages of a kind of build from the
# source tarball, unpacked in /build/KIND, then its source tarball, as the README's commands do.
# Fails if the build warns, as a buildinfo that lacks a package does.
build_in_root() {
  local root=$1 tarball=$2 kind=$3 epoch=${4:-} home=/build/$3
  ! in_root "$root" sh -c 'command -v git' >/dev/null || fail "git is installed in the root"
  mkdir -p "$root$home"
  cp "$tarball" "$root$home/sources.tar.gz"
  chown -R 65534:65534 "$root$home"
  quietly chroot --userspec=65534:65534 "$root" env -i PATH=/usr/bin:/bin HOME="$home" \
    ${epoch:+SOURCE_DATE_EPOCH="$epoch"} sh -ec "
      umask 077
      cd $home && tar -xzf sources.tar.gz && cd teldir-*/
      cmake -S . -B build -DBUILD_TESTING=OFF $(kind_options "$kind")
      cmake --build build -j $(nproc)
      cd build && cpack && cmake --build . --target package_source" </dev/null
  ! grep -A 3 'CMake Warning' "$work/command.log" || fail "the $kind build warned"
}

# The build folder of a kind of build in the root.
build_folder() {
  local folders=("$1/build/$2"/teldir-*/build)
  echo "${folders[0]}"
}

# The SHA256 SIZE NAME of each package that a buildinfo lists, one a line.
listed_sums() {
  sed -n '/^Checksums-Sha256:$/,/^[^ ]/s/^ //p' "$1"
}
