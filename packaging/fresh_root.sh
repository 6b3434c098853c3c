# shellcheck shell=bash
# What packaging/release.sh and packaging/rebuild.sh share, sourced by both before they check
# what they were given; nothing is made until start_work. mmdebstrap makes each script's root in one call: the release's
# of the Essential packages and those that it names, the rebuild's of exactly the packages that
# the buildinfo names, each with what it depends on and nothing else. This file keeps only what
# mmdebstrap does not do:
#   - this machine's own apt sources;
#   - the release built in the root from its source tarball as an unprivileged user, in
#     packaging/build_in_root.sh, which mmdebstrap runs as a customize hook;
#   - a work folder, where mmdebstrap makes and removes its root, unmounted and removed however
#     the script ends, as after an mmdebstrap that was killed, and the folders that the script
#     was to fill left as it found them unless it succeeds;
#   - an interrupt that ends the script at once: SIGINT with status 130, SIGTERM with 143, each
#     said in a line of its own before anything else is written, and no process of the script's
#     left running.
# Each long command runs in the background, in a session of its own, and the script waits for
# it: bash runs a trap only once the command in the foreground has ended, but at once while it
# waits, and Ctrl-C then reaches the command only through the trap, which says why it ends.

script=${0##*/}
# Refuses what the script was given, before it makes anything, in a line of its own.
refuse() { echo "$script: $*" >&2; exit 2; }
fail() { echo "$script: $*" >&2; exit 1; }

# The build machine's own Debian architecture and suite.
native=$(dpkg --print-architecture)
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")

# Fails, with status 2, unless the script runs as root with mmdebstrap installed.
need_root_and_mmdebstrap() {
  [ "$(id -u)" -eq 0 ] || refuse "run it as root, as mmdebstrap's root mode needs"
  command -v mmdebstrap >/dev/null || refuse "mmdebstrap is missing: apt-get install mmdebstrap"
}

# Makes the work folder, $work, and sets the traps that remove it however the script ends.
start_work() {
  work=$(mktemp -d)
  chmod 755 "$work"
  session=
  as_found=()
  trap finish EXIT
  trap 'interrupted INT 130' INT
  trap 'interrupted TERM 143' TERM
}

# Leaves each folder given, missing or empty now, as it is unless the script succeeds: one that
# is missing is removed, and one that is empty is emptied.
leave_as_found() {
  local folder
  for folder in "$@"; do
    if [ -e "$folder" ]; then as_found+=("empty:$folder"); else as_found+=("missing:$folder"); fi
  done
}

finish() {
  local status=$? entry
  # The clean-up goes on past a step that fails, and the status stays the script's own.
  set +e
  if [ "$status" -ne 0 ]; then
    for entry in "${as_found[@]}"; do
      case $entry in
        missing:*) rm -rf "${entry#missing:}" ;;
        empty:*) find "${entry#empty:}" -mindepth 1 -delete ;;
      esac
    done
  fi
  end_processes
  # Whatever is still mounted in the work folder, deepest first, as after an mmdebstrap that
  # was stopped, then the folder itself, without crossing into another file system.
  awk -v work="$work" '$2 == work || index($2, work "/") == 1 { print $2 }' /proc/mounts |
    sort -r | xargs -r umount --lazy
  rm -rf --one-file-system "$work"
  exit "$status"
}

interrupted() {
  # A second interrupt must not cut the clean-up short, which ends within seconds.
  trap '' INT TERM
  echo "$script: interrupted by SIG$1; it stops what it runs and leaves nothing behind" >&2
  exit "$2"
}

# The processes whose root or working folder lies in the work folder, one PID a line: those of
# the root's own, which may have left the session they were started in.
processes_in_work() {
  local entry link
  for entry in /proc/[0-9]*; do
    for link in root cwd; do
      link=$(readlink "$entry/$link" 2>/dev/null) || continue
      case $link in "$work" | "$work"/*) echo "${entry#/proc/}" && break ;; esac
    done
  done
}

# Succeeds while the session of the command running, or a process in the work folder, is left.
still_running() {
  { [ -n "$session" ] && kill -0 -- "-$session" 2>/dev/null; } || [ -n "$(processes_in_work)" ]
}

# Ends the session of the command running, if any, and every process in the work folder:
# SIGTERM first, so that mmdebstrap undoes its mounts, and SIGKILL to what is left 3 s later.
end_processes() {
  local signal
  for signal in TERM KILL; do
    still_running || return 0
    # Each may end by itself between the look and the signal.
    [ -z "$session" ] || kill -s "$signal" -- "-$session" 2>/dev/null || :
    # shellcheck disable=SC2046 # one PID a word
    kill -s "$signal" $(processes_in_work) 2>/dev/null || :
    for _ in $(seq 30); do
      still_running || return 0
      sleep 0.1
    done
  done
}

# Runs a command that prints much, in the background and in a session of its own, keeping its
# output in $work/command.log, and returns its status. The background child of a shell without
# job control leads no process group, so setsid makes the new session in that very process.
quietly() {
  local status=0
  setsid "$@" >"$work/command.log" 2>&1 </dev/null &
  session=$!
  wait "$session" || status=$?
  session=
  return "$status"
}

# Shows why the command of $work/command.log failed: the end of what it wrote, each line cut
# short, once the build had begun; before, apt's and mmdebstrap's error lines, E: ..., where it
# wrote any.
show_failure() {
  local log=$work/command.log
  if grep -qxF 'building the release in the root' "$log" || ! grep '^E: ' "$log" >&2; then
    tail -n 40 "$log" | cut -c 1-200 >&2
  fi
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

# Has mmdebstrap make a fresh root from the sources list given, in a folder of its own in the
# work folder, which it removes however it ends, with mmdebstrap's options given before --, such
# as its --variant, and the packages named after it, as NAME or NAME=VERSION, with what they
# depend on, and nothing else; and build there the release of the source tarball given, through
# packaging/build_in_root.sh, its customize hook, which first copies the Debian packages that
# the root installed into KEEP, unless KEEP is empty. The release comes out in $work/release.
# The root's own architecture is this machine's; each other that a package is named with, as
# libc6:arm64, is added beside it. It returns mmdebstrap's status, its output in
# $work/command.log.
build_in_fresh_root() {
  local sources=$1 tarball=$2 keep=$3 options=() foreign architectures hook
  shift 3
  while [ "$1" != -- ]; do
    options+=("$1")
    shift
  done
  shift
  foreign=$(printf '%s\n' "$@" | sed -n 's/=.*//; s/^[^:]*:\(.*\)$/\1/p' | sort -u | paste -s -d ,)
  architectures=$native${foreign:+,$foreign}
  hook=$(realpath "$(dirname "${BASH_SOURCE[0]}")/build_in_root.sh")
  echo "a fresh root of Debian $suite for $architectures, from:"
  sed 's/^/  /' "$sources"
  mkdir "$work/release"
  quietly env TMPDIR="$work" TELDIR_TARBALL="$tarball" TELDIR_ROOT_PACKAGES="$keep" \
    mmdebstrap --mode=root "${options[@]}" --architectures="$architectures" \
    --skip=essential/unlink --include="$(IFS=,; echo "$*")" \
    --customize-hook="$(printf '%q "$1"' "$hook")" \
    --customize-hook="sync-out /build/release $work/release" "$suite" /dev/null "$sources"
}
