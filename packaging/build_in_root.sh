#!/usr/bin/env bash
# mmdebstrap's customize hook for packaging/release.sh and packaging/rebuild.sh: builds the
# release in the root given from the source tarball that TELDIR_TARBALL names, copied into the
# root's /build, as user and group 65534 under umask 077, with no git and with PATH and HOME
# alone in its environment. The tarball's own packaging/build_release.sh, run in
# /build/teldir-VERSION, writes the packages and the buildinfo to /build/release, which a
# sync-out hook brings out. mmdebstrap has mounted the root's /proc, which the build's shells
# read through /dev/fd. First, where TELDIR_ROOT_PACKAGES names a folder, it copies there the
# Debian packages that the root installed, and fails with a line E: ... if it cannot. A hook, as
# mmdebstrap runs it, takes the root alone; so the rest comes in the environment.
#
# Usage, as mmdebstrap runs it:
#   TELDIR_TARBALL=/path/to/teldir-VERSION.tar.gz [TELDIR_ROOT_PACKAGES=DIR] build_in_root.sh ROOT
set -euo pipefail
root=$1
if chroot "$root" sh -c 'command -v git' >/dev/null; then
  echo "E: git is installed in the root" >&2
  exit 1
fi
if [ -n "${TELDIR_ROOT_PACKAGES:-}" ]; then
  mkdir -p "$TELDIR_ROOT_PACKAGES"
  cp "$root"/var/cache/apt/archives/*.deb "$TELDIR_ROOT_PACKAGES/" || {
    echo "E: the root's packages could not all be copied into $TELDIR_ROOT_PACKAGES" >&2
    exit 1
  }
fi
mkdir "$root/build"
cp "$TELDIR_TARBALL" "$root/build/"
chown -R 65534:65534 "$root/build"
echo "building the release in the root"
# shellcheck disable=SC2016 # expanded in the root's shell
chroot --userspec=65534:65534 "$root" env -i PATH=/usr/bin:/bin HOME=/build \
  sh -ec 'umask 077; cd /build; tar -xzf "$1"; cd "${1%.tar.gz}"
          bash packaging/build_release.sh /build/release' sh "${TELDIR_TARBALL##*/}" </dev/null
