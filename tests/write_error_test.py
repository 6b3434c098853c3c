#!/usr/bin/env python3
"""Checks that teldir exits 1 and says why on standard error when its output cannot be written.

The output is either /dev/full (POSIX only) or a file opened for reading only, which cannot be
written on POSIX or Windows.
"""
import argparse
import subprocess
import sys

from checks import finish

REASONS = {"full": b"No space left on device", "read-only": b"Bad file descriptor"}


def run_teldir(command, output):
    if output == "full":
        with open("/dev/full", "wb") as full:
            return subprocess.run(command, input=b"4\n6\n", stdout=full, stderr=subprocess.PIPE,
                                  timeout=30)
    # Any file will do, as it is opened for reading only: this script itself.
    with open(__file__, "rb") as unwritable:
        return subprocess.run(command, input=b"4\n6\n", stdout=unwritable, stderr=subprocess.PIPE,
                              timeout=30)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--output", choices=sorted(REASONS), default="full",
                        help="what standard output is")
    parser.add_argument("--windows-line-breaks", action="store_true",
                        help="teldir runs on Windows and ends its message with \\r\\n")
    parser.add_argument("command", nargs="+", help="how to run teldir")
    args = parser.parse_args()

    run = run_teldir(args.command, args.output)
    line_break = b"\r\n" if args.windows_line_breaks else b"\n"
    expected = b"teldir: write error: " + REASONS[args.output] + line_break
    failures = []
    if run.returncode != 1:
        failures.append(f"exit status {run.returncode}, expected 1")
    if run.stderr != expected:
        failures.append(f"standard error was {run.stderr!r}, expected {expected!r}")
    return finish(failures)


if __name__ == "__main__":
    sys.exit(main())
