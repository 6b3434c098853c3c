# shellcheck shell=bash
# What packaging/release.sh and packaging/rebuild.sh share, sourced by both. mmdebstrap makes
# each script's root in one call, in the same way: the Essential packages and those named, with
# what they depend on and nothing else. This file keeps only what mmdebstrap does not do: this
# machine's own apt sources, the release built in the root from its source tarball as an
# unprivileged user, and a work folder, the root in it, unmounted and removed however the script
# ends.

fail() { echo "$*" >&2; exit 1; }

work=$(mktemp -d)
chmod 755 "$work"
# Unmounts whatever is still mounted in the work folder, deepest first, as after an mmdebstrap
# that was stopped, then removes it without crossing into another file system.
remove_work() {
  awk -v work="$work" '$2 == work || index($2, work "/") == 1 { print $2 }' /proc/mounts |
    sort -r | xargs -r umount --lazy
  rm -rf --one-file-system "$work"
}
trap remove_work EXIT
trap 'exit 130' INT TERM

# The build machine's own Debian architecture and suite.
native=$(dpkg --print-architecture)
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")

# Runs a command that prints much, keeping its output in $work/command.log; if it fails, shows
# the end of it, each line cut short, and names the command's program.
quietly() {
  "$@" >"$work/command.log" 2>&1 ||
    { tail -n 40 "$work/command.log" | cut -c 1-200 >&2; fail "$1 failed"; }
}

# Writes to the file given the Debian sources that apt on this machine reads for its own suite,
# that suite and its updates and security suites, one "deb URI SUITE COMPONENT" line each.
this_machines_sources() {
  # shellcheck disable=SC2016 # apt's own fields
  apt-get indextargets --format 'deb $(REPO_URI) $(RELEASE) $(COMPONENT)' \
    'Identifier: Packages' 'Origin: Debian' |
    awk -v suite="$suite" '$3 == suite || index($3, suite "-") == 1' | sort -u >"$1"
  [ -s "$1" ] || fail "apt here reads no Debian archive for $suite; run apt-get update"
}

# Makes a fresh root at ROOT from the sources list given: the Essential packages of this
# machine's suite and the packages named, as NAME or NAME=VERSION, with what they depend on, and
# nothing else. Its own architecture is this machine's; each other that a package is named with,
# as libc6:arm64, is added beside it. The Debian packages it installed stay in its
# /var/cache/apt/archives.
make_root() {
  local root=$1 sources=$2 foreign architectures
  shift 2
  foreign=$(printf '%s\n' "$@" | sed -n 's/=.*//; s/^[^:]*:\(.*\)$/\1/p' | sort -u | paste -s -d ,)
  architectures=$native${foreign:+,$foreign}
  echo "a fresh root of Debian $suite for $architectures, from:"
  sed 's/^/  /' "$sources"
  quietly mmdebstrap --mode=root --variant=essential --architectures="$architectures" \
    --skip=essential/unlink,cleanup/apt/cache --include="$(IFS=,; echo "$*")" \
    "$suite" "$root" "$sources"
}

# Builds the release of the source tarball in the root, as user and group 65534 under umask 077,
# with no git and with a plain environment, to which NAME=VALUE words given after the tarball
# are added: its own packaging/build_release.sh, run in /build/teldir-VERSION, writes the
# packages and the buildinfo to /build/release.
build_in_root() {
  local root=$1 tarball=$2
  shift 2
  ! chroot "$root" sh -c 'command -v git' >/dev/null || fail "git is installed in the root"
  mkdir -p "$root/build"
  cp "$tarball" "$root/build/"
  chown -R 65534:65534 "$root/build"
  echo "building the release in the root"
  # The shells of the build read /dev/fd, which is /proc's.
  mount -t proc proc "$root/proc"
  # shellcheck disable=SC2016 # expanded in the root's shell
  quietly chroot --userspec=65534:65534 "$root" env -i PATH=/usr/bin:/bin HOME=/build "$@" \
    sh -ec 'umask 077; cd /build; tar -xzf "$1"; cd "${1%.tar.gz}"
            bash packaging/build_release.sh /build/release' sh "${tarball##*/}" </dev/null
  umount "$root/proc"
}

# The SHA256 SIZE NAME of each package that a buildinfo lists, one a line.
listed_sums() {
  sed -n '/^Checksums-Sha256:$/,/^[^ ]/s/^ //p' "$1"
}
