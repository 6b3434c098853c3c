#!/usr/bin/env python3
"""Drives teldir as a person at the console would: each answer is typed only once its prompt shows.

usage: interactive_test.py MODE teldir...

MODE is where teldir's standard input and output go:
  pipe   two pipes;
  pty    a pseudo-terminal, with its echo and output processing turned off, so that what
         teldir writes arrives unchanged; it hands teldir one typed line at a time;
  writes both of these, with teldir run under strace, to count its writes: on a terminal
         each text goes out in a write of its own, on a pipe all that was written since the
         last wait goes out in one.

After each answer the driver waits, at most TIMEOUT seconds, for exactly the output that must
come before teldir waits again, and fails if it does not come, or if more comes. So a prompt,
message, listing or search result that teldir kept back while it waits fails the test.
Sessions end either with choice 6 or with the end of input: the pipe closed, or the terminal's
end-of-file key.
"""
import errno
import os
import pty
import re
import select
import subprocess
import sys
import tempfile
import termios
import time

TIMEOUT = 5
END = object()  # the answer that ends the input

MENU = (b"insert : 1\nupdate   : 2 \ndelete  :3\ndisplay  all  :4\nsearch  :5\n"
        b" exit  from  program :6 \n")
SEARCH = b"serach by name press n or serach by tel press t"
TOO_LONG = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcd"  # 30 bytes, one more than a name holds


def listing(*entries):
    """Returns the texts that list the given (number, name) entries: a short listing is laid
    out whole before it is written, so it is one text."""
    texts = []
    for tel, name in entries:
        texts += [b"\n teldnumber:", tel, b" name: ", name, b"\n ****************\n"]
    return [b"".join(texts)] if texts else []


# A session is a list of steps: the answer typed (None for the first step, at the start), and
# each text that teldir writes after it, in order, before it waits again.
EVERY_PROMPT = [
    (None, [MENU]),
    (b"1\n", [b"input telnum"]),
    (b"5551234\n", [b"input name"]),
    (b"Bob\n", [MENU]),
    # Answers typed ahead on one line: the prompts are still written.
    (b"1 0x1F Ann\n", [b"input telnum", b"input name", MENU]),
    (b"4\n", listing((b"5551234", b"Bob"), (b"31", b"Ann")) + [MENU]),
    (b"5\n", [SEARCH]),
    (b"n\n", [b"input name "]),
    (b"Bob\n", [b"\n tel=", b"5551234", MENU]),
    (b"5\n", [SEARCH]),
    (b"t\n", [b"input number "]),
    (b"31\n", [b"\n name=", b"Ann", MENU]),
    (b"5\n", [SEARCH]),
    (b"n\n", [b"input name "]),
    (b"Zed\n", [b"\n no find", MENU]),
    (b"5\n", [SEARCH]),
    (b"t\n", [b"input number "]),
    (b"7\n", [b"no find", MENU]),
    (b"2\n", [b"input teldnumber for edit"]),
    (b"31\n", [b"input new teldnum"]),
    (b"-32\n", [b"input new name"]),
    (b"Cy\n", [MENU]),
    (b"3\n", [b"input teldnumber for delete"]),
    (b"5551234\n", [MENU]),
    (b"4\n", listing((b"-32", b"Cy")) + [MENU]),
    (b"3\n", [b"input teldnumber for delete"]),
    (b"9\n", [b"***wrong tel number***\n", MENU]),
    (b"2\n", [b"input teldnumber for edit"]),
    (b"9\n", [b"***wrong tel number***\n", MENU]),
    (b"x\n", [b"***not a number***\n", MENU]),
    (b"99999999999\n", [b"***number out of range***\n", MENU]),
    (b"1\n", [b"input telnum"]),
    (b"12\n", [b"input name"]),
    (TOO_LONG + b"\n", [b"***name too long***\n", MENU]),
    (b"4\n", listing((b"-32", b"Cy")) + [MENU]),
    (b"6\n", []),
]

END_IN_DIALOGUE = [
    (None, [MENU]),
    (b"1\n", [b"input telnum"]),
    (b"5\n", [b"input name"]),
    (END, []),
]

DIRECTORY_FULL = (
    [(None, [MENU])] +
    [(b"1 %d E%d\n" % (n, n), [b"input telnum", b"input name", MENU]) for n in range(399)] +
    [
        (b"1\n", [b"input telnum"]),
        (b"7\n", [b"input name"]),
        (b"Full\n", [b"***directory full***\n", MENU]),
        (b"5 t 398\n", [SEARCH, b"input number ", b"\n name=", b"E398", MENU]),
        (END, []),
    ])

SESSIONS = {
    "every_prompt": EVERY_PROMPT,
    "end_in_dialogue": END_IN_DIALOGUE,
    "directory_full": DIRECTORY_FULL,
}


class Failure(Exception):
    pass


def start(command, on_terminal, env):
    """Starts command; returns (process, fd to type into, fd to read its output from)."""
    if not on_terminal:
        into_teldir, out_of_teldir = os.pipe(), os.pipe()
        process = subprocess.Popen(command, stdin=into_teldir[0], stdout=out_of_teldir[1],
                                   stderr=subprocess.PIPE, env=env)
        os.close(into_teldir[0])
        os.close(out_of_teldir[1])
        return process, into_teldir[1], out_of_teldir[0]
    controller, terminal = pty.openpty()
    modes = termios.tcgetattr(terminal)
    modes[1] &= ~termios.OPOST  # line feeds stay line feeds
    modes[3] &= ~(termios.ECHO | termios.ECHONL)  # what is typed is not shown as output
    termios.tcsetattr(terminal, termios.TCSANOW, modes)
    process = subprocess.Popen(command, stdin=terminal, stdout=terminal, stderr=subprocess.PIPE,
                               start_new_session=True, env=env)
    os.close(terminal)
    return process, controller, controller


def read_some(fd, deadline):
    """Returns the next bytes from fd, b"" at its end, or None once the deadline has passed."""
    left = deadline - time.monotonic()
    if left <= 0 or not select.select([fd], [], [], left)[0]:
        return None
    try:
        return os.read(fd, 65536)
    except OSError as error:
        # A terminal whose other side has closed reads as EIO.
        if error.errno == errno.EIO:
            return b""
        raise


def expect(fd, expected, step):
    """Waits for exactly the bytes expected from fd; raises Failure when they do not come."""
    got = b""
    deadline = time.monotonic() + TIMEOUT
    while len(got) < len(expected) and expected.startswith(got):
        chunk = read_some(fd, deadline)
        if not chunk:
            what = "ended its output" if chunk == b"" else f"showed nothing more for {TIMEOUT} s"
            raise Failure(f"{step}: teldir {what} after {got!r}; expected {expected!r}")
        got += chunk
    if got != expected:
        raise Failure(f"{step}: teldir wrote {got!r}; expected {expected!r}")


def expect_end(fd, step):
    """Waits for the end of the output from fd, with nothing more written before it."""
    deadline = time.monotonic() + TIMEOUT
    extra = b""
    while True:
        chunk = read_some(fd, deadline)
        if chunk is None:
            raise Failure(f"{step}: output did not end within {TIMEOUT} s")
        if chunk == b"":
            break
        extra += chunk
    if extra:
        raise Failure(f"{step}: teldir wrote {extra!r} after its last prompt")


def run_session(command, on_terminal, session, env=None):
    """Runs one session; raises Failure on the first step that goes wrong."""
    process, typing, output = start(command, on_terminal, env)
    open_fds = {typing, output}
    try:
        for number, (answer, texts) in enumerate(session):
            step = f"step {number} (answer {answer!r})" if answer is not END else "end of input"
            try:
                if answer is END and on_terminal:
                    os.write(typing, termios.tcgetattr(typing)[6][termios.VEOF])
                elif answer is END:
                    os.close(typing)
                    open_fds.discard(typing)
                elif answer is not None:
                    os.write(typing, answer)
            except OSError as error:
                raise Failure(f"{step}: cannot type the answer: {error}")
            expect(output, b"".join(texts), step)
        expect_end(output, "after the last step")
        try:
            status = process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure(f"teldir did not end within {TIMEOUT} s of its last output")
        errors = process.stderr.read()
        if status != 0:
            raise Failure(f"exit status {status}, expected 0; standard error {errors!r}")
        if errors:
            raise Failure(f"standard error {errors!r}")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        for fd in open_fds:
            os.close(fd)
        process.stderr.close()


WRITE = re.compile(rb'^(?:\d+ +)?write\(1, "((?:\\x[0-9a-f]{2})*)"(\.\.\.)?, \d+\) += (-?\d+)')


def writes_to_output(trace_file):
    """Returns the bytes of each write teldir made to standard output, from strace -xx."""
    writes = []
    with open(trace_file, "rb") as trace:
        for line in trace:
            found = WRITE.match(line)
            if found is None:
                if re.match(rb"^(?:\d+ +)?write\(1,", line):
                    raise Failure(f"cannot read the trace line {line!r}")
                continue
            data = bytes.fromhex(found.group(1).replace(b"\\x", b"").decode())
            if found.group(2) or int(found.group(3)) != len(data):
                raise Failure(f"a write was cut short or failed: {line!r}")
            writes.append(data)
    return writes


def check_writes(command):
    """Counts teldir's writes under strace, on a terminal and on a pipe."""
    failures = []
    # LeakSanitizer cannot work under ptrace; a sanitized build's other tests look for leaks.
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    for on_terminal in (True, False):
        where = "terminal" if on_terminal else "pipe"
        with tempfile.TemporaryDirectory() as folder:
            trace_file = os.path.join(folder, "trace")
            traced = ["strace", "-qq", "-f", "-e", "trace=write", "-e", "signal=none", "-xx",
                      "-s", "1000000", "-o", trace_file] + command
            try:
                run_session(traced, on_terminal, EVERY_PROMPT, env)
                writes = writes_to_output(trace_file)
            except Failure as failure:
                failures.append(f"{where}, under strace: {failure}")
                continue
        if on_terminal:
            # Each text goes out by itself, the moment it is written.
            expected = [text for _, texts in EVERY_PROMPT for text in texts]
        else:
            # What was written while answers were at hand goes out in one write, when teldir
            # must wait for the next answer.
            expected = [b"".join(texts) for _, texts in EVERY_PROMPT if texts]
        if writes != expected:
            failures.append(f"{where}: {len(writes)} writes, expected {len(expected)}:")
            for number in range(max(len(writes), len(expected))):
                made = writes[number] if number < len(writes) else None
                due = expected[number] if number < len(expected) else None
                if made != due:
                    failures.append(f"  write {number} was {made!r}, expected {due!r}")
                    break
        else:
            print(f"{where}: {len(writes)} writes, as expected")
    return failures


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("pipe", "pty", "writes"):
        print(__doc__)
        return 2
    mode, command = sys.argv[1], sys.argv[2:]
    if mode == "writes":
        failures = check_writes(command)
    else:
        failures = []
        for name, session in SESSIONS.items():
            try:
                run_session(command, mode == "pty", session)
            except Failure as failure:
                failures.append(f"{name}: {failure}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
