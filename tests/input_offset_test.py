#!/usr/bin/env python3
"""Checks where teldir leaves the offset of its standard input, which the commands after it in
`{ teldir; cat; } < file` share.

usage: input_offset_test.py [--windows] teldir...

teldir reads its input in blocks of 64 KiB. When choice 6 ends the session and the input is a
file, it moves the offset back over the bytes it read but did not take, so that the next reader
starts just past the last byte teldir used, as head -n 1 and sed -n 1q do. The 6 is read up to
the byte that ends it, which stays unread: cat must print that byte and everything after it,
whether the session ran over several blocks or the 6 ended one, and also where teldir starts
past 2 GiB into a sparse file, where a 32-bit offset would overflow. On a pipe the bytes read are
gone, and on a terminal a read takes only a line; there teldir must end as before, with status
0 and nothing on standard error, although the offset cannot be moved.

With --windows, teldir is a Windows build, run under Wine on this system's files and pipes: it
breaks its lines with "\r\n", and the terminal case is left out, as a Windows console is no
pseudo-terminal.
"""
import os
import subprocess
import sys
import tempfile

from checks import MENU, finish, plain_terminal, run_differences, shown

TIMEOUT = 20

# Runs teldir with its output sent to the file named first, then cat, and ends with teldir's
# exit status.
SHELL = 'out=$1; shift; "$@" >"$out"; status=$?; cat; exit $status'

# Each case: what it is, the offset at which teldir starts reading the file (a hole before it),
# what follows there, and what cat must print after teldir.
FILE_CASES = [
    ("a session, then more", 0, b"1 5 Bob\n4\n6\nrest\n", b"\nrest\n"),
    ("choices over several blocks", 0, b"7\n" * 40000 + b"6\nrest", b"\nrest"),
    ("the 6 the last byte of the first block", 0, b" " * (64 * 1024 - 1) + b"6\trest",
     b"\trest"),
    ("the 6 in hex, then a number", 0, b"0x6 12", b" 12"),
    ("the 6 the last byte of the input", 0, b"6", b""),
    # As `{ dd bs=1M skip=2048 count=0; teldir; cat; } < file` starts it.
    ("the 6 past 2 GiB", 2**31, b"6 rest\n", b" rest\n"),
]


def run(command, stdin, folder):
    """Runs teldir then cat on stdin; returns (teldir's output, what cat printed, standard
    error, exit status)."""
    output_path = os.path.join(folder, "output")
    done = subprocess.run(["sh", "-c", SHELL, "sh", output_path] + command, stdin=stdin,
                          capture_output=True, timeout=TIMEOUT)
    with open(output_path, "rb") as output:
        return output.read(), done.stdout, done.stderr, done.returncode


def compare(label, ran, expected):
    """Returns what differs between the run and what was expected, labelled."""
    written, after, errors, status = ran
    expected_written, expected_after = expected
    found = [f"{label}: {difference}"
             for difference in run_differences((written, errors, status),
                                               (expected_written, b"", 0))]
    if after != expected_after:
        found.append(f"{label}: cat printed {shown(after)}, expected {shown(expected_after)}")
    return found


def main():
    windows = sys.argv[1:2] == ["--windows"]
    command = sys.argv[2:] if windows else sys.argv[1:]
    if not command:
        print(__doc__)
        return 2
    menu = MENU.replace(b"\n", b"\r\n") if windows else MENU
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for label, start, given, rest in FILE_CASES:
            path = os.path.join(folder, "input")
            with open(path, "wb") as file:
                file.truncate(start)
                file.seek(start)
                file.write(given)
            with open(path, "rb") as stdin:
                stdin.seek(start)
                ran = run(command, stdin, folder)
            # The transcripts check the output; here it matters only that the 6 ended it.
            failures += compare(f"file, {label}", ran, (ran[0], rest))
            if not ran[0].endswith(menu):
                failures.append(f"file, {label}: teldir's output {shown(ran[0])} does not end "
                                f"with the menu")

        # The pipe holds all of the input before teldir starts, and its first read takes it.
        reader, writer = os.pipe()
        os.write(writer, b"6\nrest")
        os.close(writer)
        with os.fdopen(reader, "rb") as stdin:
            failures += compare("pipe", run(command, stdin, folder), (menu, b""))
        if windows:
            return finish(failures)

        # A terminal hands over one line for each read, so cat finds the line after the 6.
        controller, terminal, end_key = plain_terminal()
        try:
            os.write(controller, b"6\nrest\n" + end_key)
            failures += compare("terminal", run(command, terminal, folder), (MENU, b"rest\n"))
        finally:
            os.close(terminal)
            os.close(controller)
    return finish(failures)


if __name__ == "__main__":
    sys.exit(main())
