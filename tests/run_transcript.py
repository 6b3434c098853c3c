#!/usr/bin/env python3
"""Runs teldir on a transcript's input and compares its exact output and exit status.

A transcript is a pair NAME.in / NAME.out; teldir must write NAME.out byte for byte and
exit 0.
"""
import argparse
import difflib
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("case", help="the transcript, as its path without .in or .out")
    parser.add_argument("command", nargs="+", help="how to run teldir")
    args = parser.parse_args()

    with open(args.case + ".in", "rb") as given:
        run = subprocess.run(args.command, stdin=given, capture_output=True, timeout=30)
    with open(args.case + ".out", "rb") as expected_file:
        expected = expected_file.read()

    failed = False
    if run.returncode != 0:
        print(f"exit status {run.returncode}, expected 0")
        failed = True
    if run.stderr:
        print(f"unexpected standard error: {run.stderr!r}")
        failed = True
    if run.stdout != expected:
        print("standard output differs from the transcript:")
        diff = difflib.unified_diff(
            expected.decode("latin-1").splitlines(keepends=True),
            run.stdout.decode("latin-1").splitlines(keepends=True),
            "expected",
            "teldir",
        )
        sys.stdout.writelines(repr(line) + "\n" for line in diff)
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
