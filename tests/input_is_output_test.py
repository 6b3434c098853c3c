#!/usr/bin/env python3
"""Checks that teldir refuses a session whose standard input and output are one regular file,
and that any other input and output it is given work as before.

usage: input_is_output_test.py [--windows | --two-file-systems] -- teldir...

Such a session reads its own output back or writes over input it has not read yet: with
`teldir < f >> f` and `teldir < f 1<> f` it would read its own menu back for ever, as the menu
never gives a 6; with `teldir < f > f` too, once the shell has emptied f; and
`teldir <> f >&0` would write its menu over its input. Each of these, and `teldir < f >> link`
through a hard link of f, must end at once with status 1, "teldir: input file is output file"
on standard error and nothing else written, leaving f as the shell gave it. A second file as
output, /dev/null, a FIFO, a terminal and a socket as both input and output must work as before,
and so must a second file that has f's inode number on another file system: the first file of
each of two new tmpfs file systems, in a mount namespace of the test's own (unshare(1)). That
case runs on its own, with --two-file-systems, and where no mount namespace can be made, as in
a chroot, it says so and ends with status 77, which CTest reports as skipped.

The FIFO is opened for reading and writing, as `exec 3<> fifo` does, and 6 is written into it
before teldir starts (`teldir <&3 >&3`). teldir writes its menu before it reads, into the same
FIFO, so its read finds the menu behind the 6 and would take it back, leaving the test nothing
to see. So the FIFO is made a megabyte large (F_SETPIPE_SZ, within the system's
pipe-max-size), and the 6 is followed by tabs that fill all of it but room for the menu, far
more than teldir takes at once. Once teldir has ended, the test reads what is left in the FIFO
without waiting, through a descriptor of its own: the tabs teldir did not take, then exactly
the menu.

Each run has a timeout, so that a session that loops fails rather than hangs, and may write no
more than checks.OUTPUT_LIMIT bytes to a file, so that it fills no disk. A run may take HASTY
seconds at first; a case whose run took longer runs again with TIMEOUT seconds, as a loaded
machine may be slow, but only while no case has failed (run_cases in checks.py).

The test opens the descriptors and hands them down, so the same cases run on a Windows build
under Wine (--windows), where teldir's line breaks are "\\r\\n", the FIFO among them. The
terminal and the socket are left out there, and so are the two file systems: Wine gives every
file that a Unix shell hands down the same volume serial number, so to a Windows program under
Wine two files with one inode number are one file.
"""
import argparse
import collections
import contextlib
import fcntl
import os
import socket
import subprocess
import sys
import tempfile
import time

from checks import (MENU, Failure, communicate_within, finish, limit_file_size, plain_terminal,
                    read_to_end, run_cases, run_differences)

# How long a run may take at first, and when a case runs again after one took longer.
HASTY = 3
TIMEOUT = 10

REFUSAL = b"teldir: input file is output file\n"
# What f holds: one choice, and no 6, so a session that reads its own output back never ends.
SCRIPT = b"4\n"
# What the test types at a terminal, sends through a socket or writes into a FIFO.
TYPED = b"6\n"
# The size asked for a FIFO, what it leaves free for teldir's menu, and the least that must be
# typed ahead: far more than teldir reads at once.
FIFO_SIZE = 1 << 20
FIFO_ROOM = 1 << 14
TYPED_AHEAD_AT_LEAST = 1 << 19

READ = os.O_RDONLY
APPEND = os.O_WRONLY | os.O_APPEND
TRUNCATE = os.O_WRONLY | os.O_CREAT | os.O_TRUNC

# The files of a run: f, which holds SCRIPT, a hard link of it, and another file.
Files = collections.namedtuple("Files", "f link other")

# A case: the shell's words for it, what gives teldir its standard input and output, whether
# teldir must refuse the session, what it must leave written where the test can see it (None
# where it cannot), and where it runs: "anywhere", "posix" or "two file systems".
#
# streams(files, handed, kept) opens the input and the output, leaves the descriptors that
# teldir takes to the ExitStack handed, which closes them once teldir has them, and those the
# test reads from to kept; it returns the input, the output and a function that gives, once
# teldir has ended, what it wrote.
Case = collections.namedtuple("Case", "label streams refused written place")


def opened(stack, path, flags):
    """Opens path with flags, to be closed with stack; returns the descriptor."""
    fd = os.open(path, flags, 0o644)
    stack.callback(os.close, fd)
    return fd


def contents(path):
    """Returns what the file at path holds."""
    with open(path, "rb") as file:
        return file.read()


def files(input_flags, output, output_flags):
    """Streams: f opened with input_flags, then the file of Files named output opened with
    output_flags, in that order, as a shell opens them; what is written is what that file then
    holds."""
    def streams(paths, handed, _kept):
        stdin = opened(handed, paths.f, input_flags)
        output_path = getattr(paths, output)
        return stdin, opened(handed, output_path, output_flags), lambda: contents(output_path)
    return streams


def f_both(paths, handed, _kept):
    """Streams: one descriptor that reads and writes f, as `<> f >&0` gives."""
    both = opened(handed, paths.f, os.O_RDWR)
    return both, both, lambda: contents(paths.f)


def fifo_both(paths, handed, kept):
    """Streams: one descriptor that reads and writes a FIFO of a megabyte, which holds 6 and
    tabs up to FIFO_ROOM short of its size; what is written is what teldir left in it, read
    without waiting, the tabs cut off."""
    path = os.path.join(os.path.dirname(paths.f), "fifo")
    if not os.path.exists(path):
        os.mkfifo(path)
    both = opened(handed, path, os.O_RDWR)
    # Opened without waiting for a writer, and read without waiting for more.
    left = opened(kept, path, os.O_RDONLY | os.O_NONBLOCK)
    with open("/proc/sys/fs/pipe-max-size") as limit:
        size = fcntl.fcntl(both, fcntl.F_SETPIPE_SZ, min(int(limit.read()), FIFO_SIZE))
    if size - FIFO_ROOM <= TYPED_AHEAD_AT_LEAST:
        raise Failure(f"the FIFO holds only {size} bytes, too few to keep teldir from taking "
                      f"back what it writes")
    os.write(both, TYPED + b"\t" * (size - FIFO_ROOM - len(TYPED)))

    def written():
        rest = b""
        with contextlib.suppress(BlockingIOError):
            while chunk := os.read(left, 1 << 20):
                rest += chunk
        return rest.lstrip(b"\t")
    return both, both, written


def null_both(_paths, handed, _kept):
    """Streams: one descriptor that reads and writes the null device."""
    both = opened(handed, os.devnull, os.O_RDWR)
    return both, both, lambda: None


def terminal_both(_paths, handed, kept):
    """Streams: a pseudo-terminal at which TYPED has been typed."""
    controller, terminal, _ = plain_terminal()
    kept.callback(os.close, controller)
    handed.callback(os.close, terminal)
    os.write(controller, TYPED)
    return terminal, terminal, lambda: read_to_end(controller, time.monotonic() + TIMEOUT)


def socket_both(_paths, handed, kept):
    """Streams: one end of a pair of sockets, through whose other end TYPED has been sent."""
    ours, theirs = socket.socketpair()
    kept.callback(ours.close)
    handed.callback(theirs.close)
    ours.sendall(TYPED)
    ours.shutdown(socket.SHUT_WR)

    def written():
        ours.settimeout(TIMEOUT)
        received = b""
        try:
            while chunk := ours.recv(1 << 16):
                received += chunk
        except ConnectionResetError:
            # A teldir that ends without reading what was sent resets the connection; what it
            # wrote before that is all there is.
            pass
        return received
    return theirs.fileno(), theirs.fileno(), written


CASES = [
    Case("< f >> f", files(READ, "f", APPEND), True, SCRIPT, "anywhere"),
    Case("< f 1<> f", files(READ, "f", os.O_RDWR), True, SCRIPT, "anywhere"),
    Case("< f > f", files(READ, "f", TRUNCATE), True, b"", "anywhere"),
    Case("<> f >&0", f_both, True, SCRIPT, "anywhere"),
    Case("< f >> link", files(READ, "link", APPEND), True, SCRIPT, "anywhere"),
    # After the 4, the end of input.
    Case("< f > other", files(READ, "other", TRUNCATE), False, MENU * 2, "anywhere"),
    Case("< f > other, with f's inode number on another file system",
         files(READ, "other", TRUNCATE), False, MENU * 2, "two file systems"),
    Case("<> /dev/null >&0", null_both, False, None, "anywhere"),
    Case("<> fifo >&0", fifo_both, False, MENU, "anywhere"),
    Case("<> terminal >&0", terminal_both, False, MENU, "posix"),
    Case("<> socket >&0", socket_both, False, MENU, "posix"),
]


def run(command, case, paths, wait):
    """Runs teldir with the streams of case, for wait seconds at most; returns (what it wrote
    where the test can see it, its standard error, its exit status)."""
    with contextlib.ExitStack() as kept:
        with contextlib.ExitStack() as handed:
            stdin, stdout, written = case.streams(paths, handed, kept)
            teldir = subprocess.Popen(command, stdin=stdin, stdout=stdout,
                                      stderr=subprocess.PIPE, preexec_fn=limit_file_size)
        _, errors = communicate_within(teldir, wait)
        return written(), errors, teldir.returncode


def check(command, case, paths, line_break, wait):
    """Runs the case on fresh files, for wait seconds at most; returns what went wrong."""
    with open(paths.f, "wb") as file:
        file.write(SCRIPT)
    if case.refused:
        expected = (case.written, REFUSAL.replace(b"\n", line_break), 1)
    else:
        written = case.written and case.written.replace(b"\n", line_break)
        expected = (written, b"", 0)
    try:
        ran = run(command, case, paths, wait)
    except OSError as error:
        raise Failure(str(error)) from None
    return run_differences(ran, expected)


def check_places(command, places, paths, line_break):
    """Runs the cases of the places given on paths; returns what went wrong, each line after the
    label of its case."""
    return run_cases([case for case in CASES if case.place in places], lambda case: case.label,
                     lambda case, wait: check(command, case, paths, line_break, wait), HASTY,
                     TIMEOUT)


def check_two_file_systems(command):
    """Runs the cases of two file systems on f and other, each the first file of a new tmpfs,
    where they have the same inode number; this process must have a mount namespace of its
    own."""
    with tempfile.TemporaryDirectory() as folder:
        mounts = [os.path.join(folder, name) for name in ("input", "output")]
        for mount in mounts:
            os.mkdir(mount)
            subprocess.run(["mount", "-t", "tmpfs", "tmpfs", mount], check=True)
        try:
            paths = Files(os.path.join(mounts[0], "f"), None, os.path.join(mounts[1], "other"))
            for path in (paths.f, paths.other):
                open(path, "wb").close()
            inodes = [os.stat(path).st_ino for path in (paths.f, paths.other)]
            if inodes[0] != inodes[1]:
                return [f"the first files of two new tmpfs file systems have the inode numbers "
                        f"{inodes}, not one number, so the cases of two file systems show "
                        f"nothing here"]
            return check_places(command, ("two file systems",), paths, b"\n")
        finally:
            for mount in mounts:
                subprocess.run(["umount", mount], check=True)


# The exit status that CTest takes for a test that could not run here.
SKIPPED = 77


def in_mount_namespace(command):
    """Runs this script's cases of two file systems in a mount namespace of its own, through
    unshare(1); returns its exit status, SKIPPED where no such namespace can be made."""
    unshare = ["unshare", "--mount"]
    if os.geteuid() != 0:
        unshare[1:1] = ["--user", "--map-root-user"]
    probe = subprocess.run(unshare + ["true"], capture_output=True, timeout=TIMEOUT)
    if probe.returncode != 0:
        print(f"no mount namespace can be made here, so the cases of two file systems are not "
              f"run: {probe.stderr.decode(errors='replace').strip()}")
        return SKIPPED
    done = subprocess.run(unshare + [sys.executable, os.path.abspath(__file__),
                                     "--in-mount-namespace", "--"] + command,
                          capture_output=True, timeout=4 * TIMEOUT)
    told = (done.stdout + done.stderr).decode(errors="replace").strip()
    if done.returncode != 0:
        print("\n".join(f"two file systems: {line}" for line in told.splitlines()) or
              f"two file systems: {' '.join(unshare)} ended with status {done.returncode}")
    return done.returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--windows", action="store_true",
                        help="teldir is a Windows build, run under Wine")
    parser.add_argument("--two-file-systems", action="store_true",
                        help="run only the cases of two file systems, in a mount namespace")
    parser.add_argument("--in-mount-namespace", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("command", nargs="+", help="how to run teldir")
    args = parser.parse_args()
    if args.in_mount_namespace:
        return finish(check_two_file_systems(args.command))
    if args.two_file_systems:
        return in_mount_namespace(args.command)

    places = ("anywhere",) if args.windows else ("anywhere", "posix")
    line_break = b"\r\n" if args.windows else b"\n"
    with tempfile.TemporaryDirectory() as folder:
        paths = Files(*(os.path.join(folder, name) for name in Files._fields))
        open(paths.f, "wb").close()
        os.link(paths.f, paths.link)
        return finish(check_places(args.command, places, paths, line_break))


if __name__ == "__main__":
    sys.exit(main())
