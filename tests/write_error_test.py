#!/usr/bin/env python3
"""Checks that teldir exits 1 and says why on standard error when its output cannot be written."""
import subprocess
import sys


def main():
    command = sys.argv[1:]
    failures = []
    with open("/dev/full", "wb") as full:
        run = subprocess.run(command, input=b"4\n6\n", stdout=full, stderr=subprocess.PIPE,
                             timeout=30)
    if run.returncode != 1:
        failures.append(f"exit status {run.returncode}, expected 1")
    if run.stderr != b"teldir: write error: No space left on device\n":
        failures.append(f"standard error was {run.stderr!r}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
