#!/usr/bin/env python3
"""Runs teldir on a transcript's input and compares its exact output and exit status.

A transcript is a pair NAME.in / NAME.out; teldir must write NAME.out byte for byte and
exit 0. On Windows teldir writes each line break as "\\r\\n", which is turned back into "\\n"
before the comparison. Where they differ, a unified diff of the lines shows how, each line as it
is but for control characters, other bytes outside ASCII and the backslash, which are escaped
as in a Python string (\\t, \\x1a, \\\\).
"""
import argparse
import difflib
import sys

from checks import finish, output_limit, plain_lines, run_bounded, shown


def failures(command, given, expected, windows_line_breaks=False, timeout=30):
    """Runs teldir on the bytes given and returns what went wrong, as lines to print: none when
    it wrote exactly expected, nothing on standard error, and exited 0."""
    run = run_bounded(command, given, timeout)
    found = []
    output = run.stdout
    if windows_line_breaks:
        # A bare "\n" would mean that standard output was not in text mode.
        if b"\n" in output.replace(b"\r\n", b""):
            found.append("standard output has a line break that is not \\r\\n")
        output = output.replace(b"\r\n", b"\n")
    if run.returncode != 0:
        found.append(f"exit status {run.returncode}, expected 0")
    if run.stderr:
        found.append(f"unexpected standard error: {shown(run.stderr)}")
    if len(run.stdout) > output_limit(given):
        # A diff of all of it would take long and tell no more than its start does.
        found.append(f"teldir wrote more than {output_limit(given)} bytes and was stopped; the "
                     "diff below goes no further than what was expected")
        output = output[:len(expected)]
    if output != expected:
        found.append("standard output differs from what was expected:")
        diff = difflib.diff_bytes(difflib.unified_diff, expected.splitlines(keepends=True),
                                  output.splitlines(keepends=True), b"expected", b"teldir")
        found.extend(plain_lines(diff))
    return found


def add_run_arguments(parser):
    """Adds to parser the options that say how to run teldir, as failures takes them."""
    parser.add_argument("--windows-line-breaks", action="store_true",
                        help="teldir runs on Windows and must write each line break as \\r\\n")
    parser.add_argument("command", nargs="+", help="how to run teldir")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("case", help="the transcript, as its path without .in or .out")
    add_run_arguments(parser)
    args = parser.parse_args()

    with open(args.case + ".in", "rb") as given, open(args.case + ".out", "rb") as expected:
        found = failures(args.command, given.read(), expected.read(), args.windows_line_breaks)
    return finish(found)


if __name__ == "__main__":
    sys.exit(main())
