#!/usr/bin/env python3
"""Checks that teldir exits 1 and says why on standard error when its output cannot be written.

The output is /dev/full (POSIX only), a file opened for reading only, which cannot be written
on POSIX or Windows, or a pipe whose reader leaves after one byte (Windows only: on POSIX the
default SIGPIPE ends teldir instead, which closed_streams_test.py checks).
"""
import argparse
import subprocess
import sys

from checks import finish

REASONS = {"full": b"No space left on device", "read-only": b"Bad file descriptor",
           "reader-gone": b"Broken pipe"}
# Many listings of a full directory make far more output than any pipe holds.
LONG_SCRIPT = b"".join(b"1 %d Name%d\n" % (n, n) for n in range(399)) + b"4\n" * 200 + b"6\n"


def run_teldir(command, output):
    if output == "reader-gone":
        teldir = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
        teldir.stdout.read(1)
        teldir.stdout.close()
        try:
            # The script fits the input pipe only in part, so it is fed as teldir reads it; once
            # teldir has stopped, what is left of it cannot be written.
            teldir.stdin.write(LONG_SCRIPT)
            teldir.stdin.close()
        except BrokenPipeError:
            pass
        errors = teldir.stderr.read()
        teldir.stderr.close()
        return subprocess.CompletedProcess(command, teldir.wait(timeout=30), stderr=errors)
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
