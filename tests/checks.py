"""What the test scripts share: teldir's menu and message texts, the scripts several checks
run, how a check of many cases waits for teldir, and how a check reports.

The texts are the model's own (tests/model/teldir_model.py), so that a script and the model
cannot disagree on them. A script in tests/model imports this module by putting its parent
folder on sys.path.
"""
import errno
import os
import pty
import select
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "model"))

from teldir_model import (  # noqa: E402  (the path above must come first)
    DIRECTORY_FULL,
    MENU,
    NAME_MAX,
    NAME_TOO_LONG,
    NOT_A_NUMBER,
    OUT_OF_RANGE,
    SEARCH,
    WRONG_NUMBER,
)

__all__ = ["DIRECTORY_FULL", "FILL_DIRECTORY", "MENU", "NAME_TOO_LONG", "NOT_A_NUMBER",
           "OUT_OF_RANGE", "SEARCH", "TOO_LONG_NAME", "WRONG_NUMBER", "Failure", "TimedOut",
           "communicate_within", "first_difference", "finish", "plain_terminal", "read_by",
           "read_output", "read_to_end", "run_cases", "run_differences", "shown",
           "untraced_leaks"]

# Fills the directory: 399 entries, each on a line of its own.
FILL_DIRECTORY = b"".join(b"1 %d Name%d\n" % (1000000 + n, n) for n in range(399))
# A name one byte longer than a name may be.
TOO_LONG_NAME = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij"[:NAME_MAX + 1]


class Failure(Exception):
    """A check that cannot go on, with what went wrong."""


class TimedOut(Failure):
    """A check that gave up waiting for teldir, which may have been no more than slow."""


def shown(data, edge=40):
    """Returns data as Python shows bytes, its middle left out when it is long."""
    if len(data) <= 2 * edge:
        return repr(data)
    return f"{data[:edge]!r} ... {data[-edge:]!r} ({len(data)} bytes)"


def untraced_leaks(env=None):
    """Returns a copy of env (by default this process's environment) in which a sanitized
    teldir does not look for leaks: LeakSanitizer cannot work under ptrace, as under strace."""
    env = dict(os.environ if env is None else env)
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    return env


def first_difference(expected, actual, names=("expected", "actual"), context=60):
    """Where the two byte strings first differ, worded to follow their names ("differ first
    at byte ..."), with the bytes of each around that place; None when they are equal."""
    if expected == actual:
        return None
    at = next((offset for offset, (a, b) in enumerate(zip(expected, actual)) if a != b),
              min(len(expected), len(actual)))
    width = max(len(name) for name in names)
    lines = [f"differ first at byte {at} ({names[0]} {len(expected)} bytes, "
             f"{names[1]} {len(actual)} bytes):"]
    for name, data in zip(names, (expected, actual)):
        lines.append(f"  {name + ':':<{width + 1}} {data[max(0, at - context):at + context]!r}")
    return "\n".join(lines)


def run_differences(run, expected, names=("expected", "teldir")):
    """What differs between two runs, each given as (output, standard error, exit status): one
    line for each part that differs, worded with the names of the two; none when they agree."""
    (output, errors, status), (expected_output, expected_errors, expected_status) = run, expected
    found = []
    if status != expected_status:
        found.append(f"exit status {status}, expected {expected_status}")
    if errors != expected_errors:
        found.append(f"standard error {errors!r}, expected {expected_errors!r}")
    difference = first_difference(expected_output, output, names)
    if difference:
        found.append(f"the outputs {difference}")
    return found


def plain_terminal():
    """Opens a pseudo-terminal that hands on bytes as they are: line feeds stay line feeds, and
    what is typed is not shown as output. Returns (the controlling side, the terminal's side,
    its end-of-file key)."""
    controller, terminal = pty.openpty()
    modes = termios.tcgetattr(terminal)
    modes[1] &= ~termios.OPOST
    modes[3] &= ~(termios.ECHO | termios.ECHONL)
    termios.tcsetattr(terminal, termios.TCSANOW, modes)
    return controller, terminal, modes[6][termios.VEOF]


def read_output(fd):
    """Returns the next bytes that fd has, b"" at its end. A terminal whose other side has
    closed reads as EIO, which counts as the end."""
    try:
        return os.read(fd, 1 << 16)
    except OSError as error:
        if error.errno == errno.EIO:
            return b""
        raise


def read_by(fd, deadline):
    """Returns the next bytes from fd as read_output does, or None once the deadline (a time of
    time.monotonic()) has passed with nothing to read."""
    left = deadline - time.monotonic()
    if left <= 0 or not select.select([fd], [], [], left)[0]:
        return None
    return read_output(fd)


def read_to_end(fd, deadline):
    """Returns all that fd gives until its end; raises Failure once the deadline has passed."""
    output = b""
    while True:
        chunk = read_by(fd, deadline)
        if chunk is None:
            raise TimedOut(f"the output did not end in time, after {shown(output)}")
        if not chunk:
            return output
        output += chunk


def communicate_within(process, timeout, given=None):
    """Returns what process writes on its pipes until it ends, having been given the bytes given
    on its standard input when that is a pipe, as (output, standard error); raises Failure, the
    process killed, once timeout seconds have passed."""
    try:
        return process.communicate(given, timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        raise TimedOut(f"teldir did not end within {timeout} s") from None


def run_cases(cases, label, attempt, hasty, patient):
    """Returns what went wrong in the cases, in their order, each line after the label(case)
    it belongs to. attempt(case, wait) runs one case, waiting wait seconds at most for each thing
    it waits for, and returns what went wrong, or raises Failure: TimedOut when it gave up
    waiting. Each case is first given hasty seconds, and one that timed out runs again with
    patient ones, but only while no case has failed: once one has, a case that timed out is
    reported as it is, and waited on no more. So a fault that fails every case costs a short
    wait for each and at most one long one, however many cases time out, and a slow machine
    costs a second run of a case only while nothing has failed."""
    found = [None] * len(cases)
    timed_out = []
    for at, case in enumerate(cases):
        try:
            found[at] = [f"{label(case)}: {line}" for line in attempt(case, hasty)]
        except TimedOut as timeout:
            timed_out.append((at, timeout))
        except Failure as failure:
            found[at] = [f"{label(case)}: {failure}"]
    for at, timeout in timed_out:
        if any(found):
            found[at] = [f"{label(cases[at])}: {timeout} (waited on no longer, as another case "
                         f"has failed)"]
            continue
        try:
            found[at] = [f"{label(cases[at])}: {line}" for line in attempt(cases[at], patient)]
        except Failure as failure:
            found[at] = [f"{label(cases[at])}: {failure}"]
    return [line for lines in found for line in lines]


def finish(failures, limit=None):
    """Prints each failure (the first limit of them and a count of the rest, when limit is
    given) and returns the exit status of the check: 1 if there are any, else 0."""
    shown = failures if limit is None else failures[:limit]
    for failure in shown:
        print(failure)
    if len(failures) > len(shown):
        print(f"... and {len(failures) - len(shown)} more")
    return 1 if failures else 0
