"""What the test scripts share: teldir's menu and message texts, the scripts several checks
run, how a check of many cases waits for teldir, and how a check reports.

The texts are the model's own (tests/model/teldir_model.py), so that a script and the model
cannot disagree on them. A script in tests/model imports this module by putting its parent
folder on sys.path.
"""
import errno
import os
import pty
import resource
import select
import signal
import subprocess
import sys
import termios
import threading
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
           "communicate_within", "escaped", "first_difference", "finish", "limit_file_size",
           "output_limit", "plain_lines", "plain_terminal", "read_by", "read_output",
           "read_to_end", "run_bounded", "run_cases", "run_differences", "shown",
           "untraced_leaks"]

# Fills the directory: 399 entries, each on a line of its own.
FILL_DIRECTORY = b"".join(b"1 %d Name%d\n" % (1000000 + n, n) for n in range(399))
# A name one byte longer than a name may be.
TOO_LONG_NAME = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij"[:NAME_MAX + 1]


class Failure(Exception):
    """A check that cannot go on, with what went wrong."""


class TimedOut(Failure):
    """A check that gave up waiting for teldir, which may have been no more than slow."""


# The most bytes of one piece of data that a message shows, so that its line stays readable,
# and the fewest that are ever left out: a note of fewer takes more room than they do.
SHOWN_BYTES = 48
LEFT_OUT_AT_LEAST = 8
ESCAPES = {ord("\t"): "\\t", ord("\n"): "\\n", ord("\r"): "\\r", ord("\\"): "\\\\"}


def escaped(data):
    """Returns the bytes of data as text to read: printable ASCII as it is, a backslash doubled,
    and every other byte escaped as in a Python string (\\n, \\t, \\r, \\x1a)."""
    return "".join(ESCAPES.get(byte, chr(byte) if 0x20 <= byte < 0x7f else f"\\x{byte:02x}")
                   for byte in data)


def shown(data, keep="both", limit=SHOWN_BYTES):
    """Returns the bytes of data escaped between double quotes. When it holds more than limit
    bytes, only as many are shown: its start (keep "start"), its end ("end") or both ends, each
    with a note of how many were left out: "ab"[...9 bytes more], [9 bytes before...]"yz",
    "ab"[...9 bytes...]"yz"."""
    if len(data) < limit + LEFT_OUT_AT_LEAST:
        return f'"{escaped(data)}"'
    left_out = len(data) - limit
    if keep == "start":
        return f'"{escaped(data[:limit])}"[...{left_out} bytes more]'
    if keep == "end":
        return f'[{left_out} bytes before...]"{escaped(data[-limit:])}"'
    half = limit // 2
    return (f'"{escaped(data[:half])}"[...{len(data) - 2 * half} bytes...]'
            f'"{escaped(data[-half:])}"')


def plain_lines(lines):
    """Returns the lines, bytes that each end in a line break but perhaps the last, as text to
    print one line each: escaped but for the line break, and a line without one followed by a
    line that says so."""
    plain = []
    for line in lines:
        plain.append(escaped(line[:-1] if line.endswith(b"\n") else line))
        if not line.endswith(b"\n"):
            plain.append("\\ no line break at the end")
    return plain


# The most that a check lets one run of teldir write, to a file or a pipe, so that a teldir that
# writes without end is stopped there rather than fill the machine's disk or memory. For each
# byte it reads, teldir writes at most the listing of a full directory, under 64 KiB, and a
# megabyte is far more than the rest of any session: so OUTPUT_LIMIT, and OUTPUT_LIMIT_PER_BYTE
# more for each byte of the input that a check gives it through a pipe. The files that teldir
# and strace write in the checks are of short sessions, which OUTPUT_LIMIT alone bounds.
OUTPUT_LIMIT = 1 << 20
OUTPUT_LIMIT_PER_BYTE = 64 << 10


def output_limit(given):
    """Returns the most that a run of teldir on the bytes given may write to a pipe."""
    return OUTPUT_LIMIT + OUTPUT_LIMIT_PER_BYTE * len(given)


def limit_file_size():
    """Caps what the process, and each it starts, may write to a file at OUTPUT_LIMIT bytes;
    past that its write fails, as on a full disk. Made to be subprocess's preexec_fn."""
    resource.setrlimit(resource.RLIMIT_FSIZE, (OUTPUT_LIMIT, OUTPUT_LIMIT))
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)


def run_bounded(command, given, timeout):
    """Runs command on the bytes given and returns its CompletedProcess, as subprocess.run with
    capture_output does, but once the process has written more than output_limit(given) bytes
    to its output or its standard error it is killed, and what it wrote is cut just past the
    limit.
    Raises subprocess.TimeoutExpired, with what was written, the process killed, once timeout
    seconds have passed."""
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    written = {process.stdout: bytearray(), process.stderr: bytearray()}
    limit = output_limit(given)

    def give():
        try:
            process.stdin.write(given)
            process.stdin.close()
        except OSError:
            pass  # teldir has gone, or stopped reading; what it wrote tells the rest

    def take(pipe):
        while True:
            chunk = pipe.read1(1 << 16)
            if not chunk:
                return
            written[pipe] += chunk
            if len(written[pipe]) > limit:
                process.kill()
                del written[pipe][limit + 1:]
                return

    threads = [threading.Thread(target=give)] + [
        threading.Thread(target=take, args=(pipe,)) for pipe in written]
    for thread in threads:
        thread.start()
    try:
        process.wait(timeout)
        timed_out = False
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        timed_out = True
    for thread in threads:
        thread.join()
    for pipe in written:
        pipe.close()
    output, errors = (bytes(data) for data in written.values())
    if timed_out:
        raise subprocess.TimeoutExpired(command, timeout, output, errors)
    return subprocess.CompletedProcess(command, process.returncode, output, errors)


def untraced_leaks(env=None):
    """Returns a copy of env (by default this process's environment) in which a sanitized
    teldir does not look for leaks: LeakSanitizer cannot work under ptrace, as under strace."""
    env = dict(os.environ if env is None else env)
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    return env


def first_difference(expected, actual, names=("expected", "actual"), before=16, after=32):
    """Where the two byte strings first differ, worded to follow their names ("differ first
    at byte ..."), with up to before bytes of each before that place and after bytes from it,
    one under the other; None when they are equal."""
    if expected == actual:
        return None
    at = next((offset for offset, (a, b) in enumerate(zip(expected, actual)) if a != b),
              min(len(expected), len(actual)))
    width = max(len(name) for name in names)
    lines = [f"differ first at byte {at} ({names[0]} {len(expected)} bytes, "
             f"{names[1]} {len(actual)} bytes):"]
    start = max(0, at - before) if at - before >= LEFT_OUT_AT_LEAST else 0
    for name, data in zip(names, (expected, actual)):
        end = at + after if len(data) - at - after >= LEFT_OUT_AT_LEAST else len(data)
        cut_before = f"[{start} bytes before...]" if start else ""
        cut_after = f"[...{len(data) - end} bytes more]" if end < len(data) else ""
        piece = escaped(data[start:end])
        lines.append(f'  {name + ":":<{width + 1}} {cut_before}"{piece}"{cut_after}')
    return "\n".join(lines)


def run_differences(run, expected, names=("expected", "teldir")):
    """What differs between two runs, each given as (output, standard error, exit status): one
    line for each part that differs, worded with the names of the two; none when they agree."""
    (output, errors, status), (expected_output, expected_errors, expected_status) = run, expected
    found = []
    if status != expected_status:
        found.append(f"exit status {status}, expected {expected_status}")
    # A standard error holds a message or two, each to be read whole, as its reason may end it.
    for what, got, due, after in (("standard errors", errors, expected_errors, 4 * SHOWN_BYTES),
                                  ("outputs", output, expected_output, 32)):
        if got != due:
            found.append(f"the {what} {first_difference(due, got, names, after=after)}")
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
            raise TimedOut(f"the output did not end in time, after {shown(output, 'end')}")
        if not chunk:
            return output
        output += chunk


def communicate_within(process, timeout, given=None):
    """Returns what process writes on its pipes until it ends, having been given the bytes given
    on its standard input when that is a pipe, as (output, standard error); raises TimedOut, the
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
