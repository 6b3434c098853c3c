#!/usr/bin/env python3
"""Streams huge tokens through teldir and checks that its memory stays bounded.

Each case pipes one token of --size MB (200 by default) through teldir: a name, a non-number at
the menu, and a run of digits. teldir must write exactly the expected output and nothing on
standard error, exit 0, and keep its peak resident memory under --limit MiB (16 by default).
"""
import argparse
import subprocess
import sys
import tempfile
import threading

from checks import MENU, NAME_TOO_LONG, NOT_A_NUMBER, OUT_OF_RANGE, finish, run_differences

# (what, before the token, the token's byte, after it, the expected output)
CASES = [
    ("name", b"1 5 ", b"a", b"\n4\n6\n",
     MENU + b"input telnuminput name" + NAME_TOO_LONG + MENU + MENU),
    ("non-number at the menu", b"", b"x", b"\n6\n", MENU + NOT_A_NUMBER + MENU),
    ("run of digits", b"", b"9", b"\n6\n", MENU + OUT_OF_RANGE + MENU),
]


def feed(pipe, before, byte, size, after):
    block = byte * (1 << 20)
    try:
        pipe.write(before)
        for _ in range(size >> 20):
            pipe.write(block)
        pipe.write(byte * (size & ((1 << 20) - 1)))
        pipe.write(after)
        pipe.close()
    except BrokenPipeError:
        pass


def run_case(command, size, before, byte, after):
    """Returns teldir's output, standard error, exit status and peak resident memory in KiB."""
    # GNU time measures a child it forks itself: a child forked from Python would count Python's
    # own pages from before it ran teldir.
    with tempfile.NamedTemporaryFile("r") as report, tempfile.TemporaryFile() as errors:
        timed = ["/usr/bin/time", "-q", "-f", "%M", "-o", report.name, *command]
        process = subprocess.Popen(timed, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=errors)
        writer = threading.Thread(target=feed, args=(process.stdin, before, byte, size, after))
        writer.start()
        timer = threading.Timer(120, process.kill)
        timer.start()
        output = process.stdout.read()
        process.wait()
        timer.cancel()
        writer.join()
        errors.seek(0)
        return output, errors.read(), process.returncode, int(report.read().split()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--size", type=int, default=200, help="the token's size in MB")
    parser.add_argument("--limit", type=float, default=16, help="the most memory allowed, MiB")
    parser.add_argument("command", nargs="+", help="how to run teldir")
    args = parser.parse_args()

    failures = []
    for what, before, byte, after, expected in CASES:
        label = f"{args.size} MB {what}"
        output, errors, status, peak_kib = run_case(args.command, args.size * 1000 * 1000,
                                                    before, byte, after)
        print(f"{label}: peak resident memory {peak_kib / 1024:.1f} MiB")
        failures += [f"{label}: {difference}" for difference in
                     run_differences((output, errors, status), (expected, b"", 0))]
        if peak_kib > args.limit * 1024:
            failures.append(f"{label}: peak memory over {args.limit} MiB")
    return finish(failures)


if __name__ == "__main__":
    sys.exit(main())
