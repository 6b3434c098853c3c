#!/usr/bin/env python3
"""Checks how teldir ends when its standard output or input is closed or cannot be read, or its
reader goes away.

usage: closed_streams_test.py CASE teldir...

CASE is one of:
  closed_output            standard output closed (>&-): teldir must exit 1 and name the
                           error on standard error, once, even with a long script ahead;
  reader_gone              standard output a pipe whose reader leaves after one byte, as in
                           `teldir < long_script | head -c 1`: the default SIGPIPE ends teldir
                           at once, with nothing on standard error;
  closed_input             standard input closed (<&-): the first read fails, which ends the
                           session as the end of input does, so teldir writes the menu; then it
                           names the read error and exits 1;
  directory_input          standard input opened on a directory (< /), which cannot be read:
                           the menu, the read error, exit 1;
  closed_input_and_output  both closed (<&- >&-): the menu's write, before the first read,
                           fails, and after a failed write nothing more is read, so only the
                           write error is named, and teldir exits 1.
"""
import errno
import os
import signal
import subprocess
import sys
import tempfile

from checks import MENU, finish

TIMEOUT = 5
# The reader leaving must end teldir at once, not once it has worked through its input.
QUIT_WITHIN = 1

# Many listings of a full directory make far more output than any pipe holds.
ENTRIES = b"".join(b"1 %d Name%d\n" % (1000000 + n, n) for n in range(399))
LONG_SCRIPT = ENTRIES + b"4\n" * 2000 + b"6\n"


def error_line(what, error):
    """The line teldir writes to standard error for a failure what with the error number."""
    return f"teldir: {what}: {os.strerror(error)}\n".encode()


WRITE_EBADF = error_line("write error", errno.EBADF)
READ_EBADF = error_line("read error", errno.EBADF)

# Each case runs teldir under sh with a redirection, standard input being the script (when the
# redirection leaves it alone): (redirection, script, standard output expected, or None where
# it is closed, standard error expected, exit status expected).
REDIRECTED = {
    # The menu is flushed before the first read, and fails there; with a long script still
    # ahead, teldir must stop at that point, and say so once.
    "closed_output": [(">&-", script, None, WRITE_EBADF, 1)
                      for script in (b"", b"6\n", LONG_SCRIPT)],
    "closed_input": [("<&-", b"", MENU, READ_EBADF, 1)],
    "directory_input": [("< /", b"", MENU, error_line("read error", errno.EISDIR), 1)],
    "closed_input_and_output": [("<&- >&-", b"", None, WRITE_EBADF, 1)],
}


def script_file(folder, script):
    path = os.path.join(folder, "script")
    with open(path, "wb") as file:
        file.write(script)
    return path


def redirected(command, cases):
    """Runs each case of the table REDIRECTED; returns what went wrong, labelled by case."""
    failures = []
    for redirection, script, output, errors, status in cases:
        with tempfile.TemporaryDirectory() as folder:
            with open(script_file(folder, script), "rb") as given:
                run = subprocess.run(["sh", "-c", f'exec "$@" {redirection}', "sh"] + command,
                                     stdin=given, capture_output=True, timeout=TIMEOUT)
        case = f"teldir {redirection}, input {script[:20]!r}"
        if run.returncode != status:
            failures.append(f"{case}: exit status {run.returncode}, expected {status}")
        if output is not None and run.stdout != output:
            failures.append(f"{case}: standard output {run.stdout!r}, expected {output!r}")
        if run.stderr != errors:
            failures.append(f"{case}: standard error {run.stderr!r}, expected {errors!r}")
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


def main():
    if len(sys.argv) < 3 or (sys.argv[1] not in REDIRECTED and sys.argv[1] != "reader_gone"):
        print(__doc__)
        return 2
    case, command = sys.argv[1], sys.argv[2:]
    if case == "reader_gone":
        return finish(reader_gone(command))
    return finish(redirected(command, REDIRECTED[case]))


if __name__ == "__main__":
    sys.exit(main())
