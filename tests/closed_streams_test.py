#!/usr/bin/env python3
"""Checks how teldir ends when its standard output or input is closed, or its reader goes away.

usage: closed_streams_test.py CASE teldir...

CASE is one of:
  closed_output  standard output closed (>&-): teldir must exit 1 and name the error on
                 standard error;
  reader_gone    standard output a pipe whose reader leaves after one byte, as in
                 `teldir < long_script | head -c 1`: the default SIGPIPE ends teldir at once,
                 with nothing on standard error;
  closed_input   standard input closed (<&-): that is the end of input, so teldir writes the
                 menu and exits 0.
"""
import errno
import os
import signal
import subprocess
import sys
import tempfile

TIMEOUT = 5
# The reader leaving must end teldir at once, not once it has worked through its input.
QUIT_WITHIN = 1

MENU = (b"insert : 1\nupdate   : 2 \ndelete  :3\ndisplay  all  :4\nsearch  :5\n"
        b" exit  from  program :6 \n")
# Many listings of a full directory make far more output than any pipe holds.
ENTRIES = b"".join(b"1 %d Name%d\n" % (1000000 + n, n) for n in range(399))
LONG_SCRIPT = ENTRIES + b"4\n" * 2000 + b"6\n"


def script_file(folder, script):
    path = os.path.join(folder, "script")
    with open(path, "wb") as file:
        file.write(script)
    return path


def closed_output(command):
    failures = []
    expected = f"teldir: write error: {os.strerror(errno.EBADF)}\n".encode()
    # The menu is flushed before the first read, and fails there; with a long script still
    # ahead, teldir must stop at that point, and say so once.
    for script in (b"", b"6\n", LONG_SCRIPT):
        with tempfile.TemporaryDirectory() as folder:
            with open(script_file(folder, script), "rb") as given:
                run = subprocess.run(["sh", "-c", 'exec "$@" >&-', "sh"] + command, stdin=given,
                                     stderr=subprocess.PIPE, timeout=TIMEOUT)
        case = f"output closed, input {script[:20]!r}"
        if run.returncode != 1:
            failures.append(f"{case}: exit status {run.returncode}, expected 1")
        if run.stderr != expected:
            failures.append(f"{case}: standard error {run.stderr!r}, expected {expected!r}")
    return failures


def reader_gone(command):
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        with open(script_file(folder, LONG_SCRIPT), "rb") as given:
            teldir = subprocess.Popen(command, stdin=given, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE)
            head = subprocess.Popen(["head", "-c", "1"], stdin=teldir.stdout,
                                    stdout=subprocess.PIPE)
            # Only head holds the pipe's reading end now, so its leaving closes the pipe.
            teldir.stdout.close()
            try:
                first = head.communicate(timeout=TIMEOUT)[0]
                status = teldir.wait(timeout=QUIT_WITHIN)
            except subprocess.TimeoutExpired:
                teldir.kill()
                head.kill()
                head.wait()
                teldir.wait()
                teldir.stderr.close()
                return [f"teldir still ran {QUIT_WITHIN} s after its reader had gone"]
            errors = teldir.stderr.read()
            teldir.stderr.close()
    if first != MENU[:1]:
        failures.append(f"head read {first!r}, expected {MENU[:1]!r}")
    if status != -signal.SIGPIPE:
        failures.append(f"teldir ended with status {status}, expected death by SIGPIPE "
                        f"({-signal.SIGPIPE})")
    if errors:
        failures.append(f"standard error {errors!r}, expected nothing")
    return failures


def closed_input(command):
    failures = []
    run = subprocess.run(["sh", "-c", 'exec "$@" <&-', "sh"] + command, capture_output=True,
                         timeout=TIMEOUT)
    if run.returncode != 0:
        failures.append(f"exit status {run.returncode}, expected 0")
    if run.stdout != MENU:
        failures.append(f"standard output {run.stdout!r}, expected the menu alone")
    if run.stderr:
        failures.append(f"standard error {run.stderr!r}, expected nothing")
    return failures


CASES = {"closed_output": closed_output, "reader_gone": reader_gone, "closed_input": closed_input}


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in CASES:
        print(__doc__)
        return 2
    failures = CASES[sys.argv[1]](sys.argv[2:])
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
