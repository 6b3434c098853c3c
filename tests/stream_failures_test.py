#!/usr/bin/env python3
"""Checks how teldir ends when one of its standard streams fails: its output cannot be written,
its input cannot be read, or the reader of its output goes away.

usage: stream_failures_test.py [--windows] CASE teldir...

Each case of CASES says what teldir's standard input and output are, and what it must write on
its output and standard error, and with what status it must end, on each platform it runs on.
With --windows, teldir is a Windows build: its line breaks are "\\r\\n", and its reasons are
those of the Windows C runtime, as Wine gives them where Wine runs it.
"""
import argparse
import collections
import contextlib
import errno
import os
import signal
import subprocess
import sys
import tempfile

from checks import FILL_DIRECTORY, MENU, Failure, communicate_within, finish, run_differences, shown

TIMEOUT = 30

# What a case must give on one platform: its standard output (None where teldir's goes
# elsewhere than to the test), its standard error, and its exit status.
Expected = collections.namedtuple("Expected", "output errors status")

# A case: standard input, standard output, the scripts it runs, one after another, and what each
# must give on POSIX and on Windows (None where the case does not run).
#   input   "script" (a file holding the script), "closed" (as <&-), "directory" (as < /);
#   output  "pipe" (read by the test), "closed" (as >&-), "full" (/dev/full), "read-only" (a
#           file opened for reading only), "reader-gone" (a pipe whose reader leaves after its
#           first byte).
Case = collections.namedtuple("Case", "input output scripts posix windows")


def write_error(reason):
    """The line teldir writes to standard error after a failed write, less its line break."""
    return f"teldir: write error: {reason}".encode()


def read_error(reason):
    """The line teldir writes to standard error after a failed read, less its line break."""
    return f"teldir: read error: {reason}".encode()


# The reasons of the C library, which teldir names on POSIX.
NO_SPACE, BAD_DESCRIPTOR, IS_A_DIRECTORY = (os.strerror(number)
                                            for number in (errno.ENOSPC, errno.EBADF, errno.EISDIR))
# Python on Windows names no SIGPIPE; a POSIX case is never run there.
DEATH_BY_SIGPIPE = -getattr(signal, "SIGPIPE", 13)

SHORT = b"4\n6\n"
# Many listings of a full directory make far more output than any pipe holds.
LONG = FILL_DIRECTORY + b"4\n" * 2000 + b"6\n"

CASES = {
    "full_output": Case("script", "full", [SHORT],
                        posix=Expected(None, write_error(NO_SPACE), 1), windows=None),
    # Any platform refuses to write a file opened for reading only.
    "read_only_output": Case("script", "read-only", [SHORT],
                             posix=Expected(None, write_error(BAD_DESCRIPTOR), 1),
                             windows=Expected(None, write_error("Bad file descriptor"), 1)),
    # The menu goes out before the first read, and fails there; with a long script still ahead,
    # teldir must stop at that point, and say so once.
    "closed_output": Case("script", "closed", [b"", b"6\n", LONG],
                          posix=Expected(None, write_error(BAD_DESCRIPTOR), 1), windows=None),
    # As in `teldir < long_script | head -c 1`. On POSIX the default SIGPIPE ends teldir at its
    # next write, silently; Windows has no SIGPIPE, so there it is a write error.
    "reader_gone": Case("script", "reader-gone", [LONG],
                        posix=Expected(MENU[:1], b"", DEATH_BY_SIGPIPE),
                        windows=Expected(MENU[:1], write_error("Broken pipe"), 1)),
    # A failed read ends the session as the end of input does: the menu has gone out, and then
    # the read error is named. Wine gives one reason for both inputs.
    "closed_input": Case("closed", "pipe", [b""],
                         posix=Expected(MENU, read_error(BAD_DESCRIPTOR), 1),
                         windows=Expected(MENU, read_error("Invalid argument"), 1)),
    "directory_input": Case("directory", "pipe", [b""],
                            posix=Expected(MENU, read_error(IS_A_DIRECTORY), 1),
                            windows=Expected(MENU, read_error("Invalid argument"), 1)),
    # The menu's write, before the first read, fails; after a failed write nothing more is
    # read, so only the write error is named.
    "closed_input_and_output": Case("closed", "closed", [b""],
                                    posix=Expected(None, write_error(BAD_DESCRIPTOR), 1),
                                    windows=None),
}


def run(command, case, script_path):
    """Runs teldir on the script in script_path with the streams of case; returns (its standard
    output as the test read it, or None, standard error, exit status)."""
    closed = [fd for fd, kind in ((0, case.input), (1, case.output)) if kind == "closed"]
    with contextlib.ExitStack() as streams:
        stdin = None
        if case.input == "script":
            stdin = streams.enter_context(open(script_path, "rb"))
        elif case.input == "directory":
            stdin = os.open("/", os.O_RDONLY)
            streams.callback(os.close, stdin)
        stdout = None
        if case.output in ("pipe", "reader-gone"):
            stdout = subprocess.PIPE
        elif case.output == "full":
            stdout = streams.enter_context(open("/dev/full", "wb"))
        elif case.output == "read-only":
            # Any file will do, as it is opened for reading only, but the script: teldir refuses
            # to start on one file as both input and output.
            output_path = os.path.join(os.path.dirname(script_path), "read-only")
            open(output_path, "wb").close()
            stdout = streams.enter_context(open(output_path, "rb"))
        # A closed stream is one that teldir starts without: the descriptor it inherits from
        # the test is closed just before it runs.
        teldir = subprocess.Popen(command, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                                  preexec_fn=(lambda: [os.close(fd) for fd in closed]) if closed
                                  else None)
    first = None
    if case.output == "reader-gone":
        first = teldir.stdout.read(1)
        # Only the test held the pipe's reading end, so this closes the pipe.
        teldir.stdout.close()
    output, errors = communicate_within(teldir, TIMEOUT)
    return (first if case.output == "reader-gone" else output), errors, teldir.returncode


def check(command, case, expected, line_break):
    """Runs each script of the case; returns what went wrong, labelled by script."""
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        script_path = os.path.join(folder, "script")
        for script in case.scripts:
            with open(script_path, "wb") as file:
                file.write(script)
            label = f"script {shown(script, limit=20)}"
            try:
                run_made = run(command, case, script_path)
            except Failure as failure:
                failures.append(f"{label}: {failure}")
                continue
            output = expected.output and expected.output.replace(b"\n", line_break)
            errors = expected.errors and expected.errors + line_break
            failures += [f"{label}: {difference}" for difference in
                         run_differences(run_made, (output, errors, expected.status))]
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--windows", action="store_true",
                        help="teldir is a Windows build, with \\r\\n line breaks")
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("command", nargs="+", help="how to run teldir")
    args = parser.parse_args()

    case = CASES[args.case]
    expected = case.windows if args.windows else case.posix
    if expected is None:
        parser.error(f"{args.case} is no case for {'Windows' if args.windows else 'POSIX'}")
    return finish(check(args.command, case, expected, b"\r\n" if args.windows else b"\n"))


if __name__ == "__main__":
    sys.exit(main())
