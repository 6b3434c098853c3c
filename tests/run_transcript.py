#!/usr/bin/env python3
"""Runs teldir on a transcript's input and compares its exact output and exit status.

A transcript is a pair NAME.in / NAME.out; teldir must write NAME.out byte for byte and
exit 0. On Windows teldir writes each line break as "\\r\\n", which is turned back into "\\n"
before the comparison.
"""
import argparse
import difflib
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("case", help="the transcript, as its path without .in or .out")
    parser.add_argument("--windows-line-breaks", action="store_true",
                        help="teldir runs on Windows and must write each line break as \\r\\n")
    parser.add_argument("command", nargs="+", help="how to run teldir")
    args = parser.parse_args()

    with open(args.case + ".in", "rb") as given:
        run = subprocess.run(args.command, stdin=given, capture_output=True, timeout=30)
    with open(args.case + ".out", "rb") as expected_file:
        expected = expected_file.read()

    failed = False
    output = run.stdout
    if args.windows_line_breaks:
        # A bare "\n" would mean that standard output was not in text mode.
        if b"\n" in output.replace(b"\r\n", b""):
            print("standard output has a line break that is not \\r\\n")
            failed = True
        output = output.replace(b"\r\n", b"\n")
    if run.returncode != 0:
        print(f"exit status {run.returncode}, expected 0")
        failed = True
    if run.stderr:
        print(f"unexpected standard error: {run.stderr!r}")
        failed = True
    if output != expected:
        print("standard output differs from the transcript:")
        diff = difflib.unified_diff(
            expected.decode("latin-1").splitlines(keepends=True),
            output.decode("latin-1").splitlines(keepends=True),
            "expected",
            "teldir",
        )
        sys.stdout.writelines(repr(line) + "\n" for line in diff)
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
