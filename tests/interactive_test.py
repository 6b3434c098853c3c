#!/usr/bin/env python3
"""Drives teldir as a person at the console would: each answer is typed only once its prompt shows.

usage: interactive_test.py MODE teldir...

MODE is where teldir's standard input and output go:
  pipe   two pipes;
  pty    a pseudo-terminal, with its echo and output processing turned off, so that what
         teldir writes arrives unchanged; it hands teldir one typed line at a time;
  writes both of these, with teldir run under strace, to see its writes and reads: before
         each read of its input, on either, all the output due so far must have been
         written (for a read that takes part of an answer, all that the answers before it
         call for), so nothing is held back past a read. On a terminal, moreover, no write
         holds parts of two texts, so each text is out before the next is written; a
         listing is one text, however many writes it takes.

After each answer the driver waits, at most HASTY seconds, for exactly the output that must
come before teldir waits again, and fails if it does not come, or if more comes. So a prompt,
message, listing or search result that teldir kept back while it waits fails the test.
Sessions end either with choice 6 or with the end of input: the pipe closed, or the terminal's
end-of-file key. On a terminal, what is typed after that key must not be read.

A session that timed out runs again with TIMEOUT seconds for each wait, as a loaded machine may
be slow, but only while no session has failed; once one has, the rest are not waited on for
long (run_cases in checks.py).
"""
import bisect
import itertools
import os
import re
import subprocess
import sys
import tempfile
import termios
import time

from checks import (DIRECTORY_FULL, FILL_DIRECTORY, MENU, NAME_TOO_LONG, NOT_A_NUMBER,
                    OUT_OF_RANGE, SEARCH, TOO_LONG_NAME, WRONG_NUMBER, Failure, TimedOut, finish,
                    first_difference, plain_terminal, read_by, read_to_end, run_cases, shown,
                    untraced_leaks)

# How long each wait for teldir lasts at first, and when a session runs again after it timed
# out.
HASTY = 0.5
TIMEOUT = 5


class EndOfInput:
    """The answer that ends the input: the pipe closed, or the terminal's end-of-file key, with
    typed_after typed in the same write, right after the key."""

    def __init__(self, typed_after=b""):
        self.typed_after = typed_after


END = EndOfInput()


def listing(*entries):
    """Returns the texts that list the given (number, name) entries: one listing, or none."""
    text = b"".join(b"\n teldnumber:%s name: %s\n ****************\n" % entry
                    for entry in entries)
    return [text] if entries else []


# A session is a list of steps: the answer typed (None for the first step, at the start), and
# each text that teldir writes after it, in order, before it waits again. A text is what a
# person reads as one: a prompt, a message, a listing, or what a search found.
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
    (b"Bob\n", [b"\n tel=5551234", MENU]),
    (b"5\n", [SEARCH]),
    (b"t\n", [b"input number "]),
    (b"31\n", [b"\n name=Ann", MENU]),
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
    (b"9\n", [WRONG_NUMBER, MENU]),
    (b"2\n", [b"input teldnumber for edit"]),
    (b"9\n", [WRONG_NUMBER, MENU]),
    (b"x\n", [NOT_A_NUMBER, MENU]),
    (b"99999999999\n", [OUT_OF_RANGE, MENU]),
    (b"1\n", [b"input telnum"]),
    (b"12\n", [b"input name"]),
    (TOO_LONG_NAME + b"\n", [NAME_TOO_LONG, MENU]),
    (b"4\n", listing((b"-32", b"Cy")) + [MENU]),
    (b"6\n", []),
]

END_IN_DIALOGUE = [
    (None, [MENU]),
    (b"1\n", [b"input telnum"]),
    (b"5\n", [b"input name"]),
    (END, []),
]

FILLING = [tuple(line.split()[1:]) for line in FILL_DIRECTORY.splitlines()]
FULL_DIRECTORY = (
    [(None, [MENU])] +
    [(b"1 %s %s\n" % (tel, name), [b"input telnum", b"input name", MENU])
     for tel, name in FILLING] +
    [
        (b"1\n", [b"input telnum"]),
        (b"7\n", [b"input name"]),
        (b"Full\n", [DIRECTORY_FULL, MENU]),
        (b"5 t %s\n" % FILLING[-1][0], [SEARCH, b"input number ",
                                        b"\n name=" + FILLING[-1][1], MENU]),
        # The listing of a full directory, far more than a pipe or a terminal takes at once.
        (b"4\n", listing(*FILLING) + [MENU]),
        (END, []),
    ])

SESSIONS = {
    "every_prompt": EVERY_PROMPT,
    "end_in_dialogue": END_IN_DIALOGUE,
    "directory_full": FULL_DIRECTORY,
}

# What is typed after the end-of-file key is left unread: teldir has ended.
TERMINAL_SESSIONS = {
    "typed_after_end": [
        (None, [MENU]),
        (b"1 5 Bob\n", [b"input telnum", b"input name", MENU]),
        (EndOfInput(b"4\n6\n"), []),
    ],
}


def start(command, on_terminal, env):
    """Starts command; returns (process, fd to type into, fd to read its output from)."""
    if not on_terminal:
        into_teldir, out_of_teldir = os.pipe(), os.pipe()
        process = subprocess.Popen(command, stdin=into_teldir[0], stdout=out_of_teldir[1],
                                   stderr=subprocess.PIPE, env=env)
        os.close(into_teldir[0])
        os.close(out_of_teldir[1])
        return process, into_teldir[1], out_of_teldir[0]
    controller, terminal, _ = plain_terminal()
    process = subprocess.Popen(command, stdin=terminal, stdout=terminal, stderr=subprocess.PIPE,
                               start_new_session=True, env=env)
    os.close(terminal)
    return process, controller, controller


def expect(fd, expected, step, wait):
    """Waits, at most wait seconds, for exactly the bytes expected from fd; raises Failure when
    they do not come, TimedOut when nothing more came in time."""
    got = b""
    deadline = time.monotonic() + wait
    while len(got) < len(expected) and expected.startswith(got):
        chunk = read_by(fd, deadline)
        if not chunk:
            what = "ended its output" if chunk == b"" else f"showed nothing more for {wait} s"
            failure = TimedOut if chunk is None else Failure
            ending = f", the last {shown(got, 'end')}" if got else ""
            raise failure(f"{step}: teldir {what} after {len(got)} of the {len(expected)} bytes "
                          f"due{ending}; next due {shown(expected[len(got):], 'start')}")
        got += chunk
    if got != expected:
        raise Failure(f"{step}: what was due and what teldir wrote "
                      f"{first_difference(expected, got, ('due', 'teldir'))}")


def run_session(command, on_terminal, session, wait, env=None):
    """Runs one session, waiting at most wait seconds each time for teldir; raises Failure on
    the first step that goes wrong."""
    process, typing, output = start(command, on_terminal, env)
    open_fds = {typing, output}
    try:
        for number, (answer, texts) in enumerate(session):
            ending = isinstance(answer, EndOfInput)
            step = f"step {number} (answer {answer!r})" if not ending else "end of input"
            try:
                if ending and on_terminal:
                    os.write(typing,
                             termios.tcgetattr(typing)[6][termios.VEOF] + answer.typed_after)
                elif ending:
                    os.close(typing)
                    open_fds.discard(typing)
                elif answer is not None:
                    os.write(typing, answer)
            except OSError as error:
                raise Failure(f"{step}: cannot type the answer: {error}")
            expect(output, b"".join(texts), step, wait)
        extra = read_to_end(output, time.monotonic() + wait)
        if extra:
            raise Failure(f"teldir wrote {shown(extra, 'start')} after its last prompt")
        try:
            status = process.wait(timeout=wait)
        except subprocess.TimeoutExpired:
            raise TimedOut(f"teldir did not end within {wait} s of its last output")
        errors = process.stderr.read()
        if status != 0:
            raise Failure(f"exit status {status}, expected 0; standard error {shown(errors)}")
        if errors:
            raise Failure(f"standard error {shown(errors)}")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        for fd in open_fds:
            os.close(fd)
        process.stderr.close()


# A read of standard input or a write to standard output, as strace -xx shows it: its bytes in
# hex (or the buffer's address, when a read fails), then what it returned.
CALL = re.compile(rb'^(?:\d+ +)?(read|write)\((\d+), '
                  rb'(?:"((?:\\x[0-9a-f]{2})*)"(\.\.\.)?|0x[0-9a-f]+), \d+\) += (-?\d+)')


def standard_calls(trace_file):
    """Returns teldir's reads of standard input and writes to standard output, in order, as
    ("read", bytes read) and ("write", bytes written), from strace -xx."""
    calls = []
    with open(trace_file, "rb") as trace:
        for line in trace:
            if not re.match(rb"^(?:\d+ +)?(read\(0|write\(1),", line):
                continue
            found = CALL.match(line)
            if found is None:
                raise Failure(f"cannot read the trace line {line!r}")
            name, _, data, cut, result = found.groups()
            if data is None or cut or int(result) < 0:
                raise Failure(f"a call failed, or its bytes are not all in the trace: {line!r}")
            data = bytes.fromhex(data.replace(b"\\x", b"").decode())
            calls.append((name.decode(), data[:int(result)]))
    return calls


def check_calls(calls, session, on_terminal):
    """Returns what in the calls breaks the rules of writing, for the session they ran: before
    each read, all the output due so far has been written; on a terminal, no write holds parts
    of two texts."""
    # The output due once the answers that add up to so many bytes have been read.
    due_after = {0: b"".join(session[0][1])}
    typed, due = 0, due_after[0]
    for answer, texts in session[1:]:
        if not isinstance(answer, EndOfInput):
            typed += len(answer)
        due += b"".join(texts)
        due_after[typed] = due
    written, read = b"", 0
    for name, data in calls:
        if name == "write":
            written += data
            continue
        # A read may take part of an answer; then what the answers before it called for is due.
        answered = max(offset for offset in due_after if offset <= read)
        if not written.startswith(due_after[answered]) or (
                answered == read and written != due_after[read]):
            return [f"before the read after {read} bytes of input, {len(written)} bytes were "
                    f"written, but {len(due_after[answered])} were due: "
                    f"{first_difference(due_after[answered], written, ('due', 'written'))}"]
        read += len(data)
    if written != due:
        return [f"the writes {first_difference(due, written, ('due', 'written'))}"]
    if not on_terminal:
        return []
    # Each text and where it ends in the whole output.
    texts = [text for _, step in session for text in step]
    ends = list(itertools.accumulate(len(text) for text in texts))
    end = 0
    for name, data in calls:
        if name != "write":
            continue
        start, end = end, end + len(data)
        # The texts this write holds bytes of: those that end past its start, up to the one
        # that runs to its end or past it.
        first = bisect.bisect_right(ends, start)
        last = bisect.bisect_left(ends, end)
        if last > first:
            return [f"the write {shown(data)} holds parts of {last - first + 1} texts, the first "
                    f"{shown(texts[first], 'end')} and the next {shown(texts[first + 1], 'start')}"]
    return []


def check_writes(command):
    """Runs sessions under strace, on a terminal and on a pipe, and checks the rules of writing
    on the reads and writes traced."""
    env = untraced_leaks()

    def where(case):
        on_terminal, name = case
        return f"{'terminal' if on_terminal else 'pipe'}, {name}"

    def attempt(case, wait):
        on_terminal, name = case
        session = SESSIONS[name]
        with tempfile.TemporaryDirectory() as folder:
            trace_file = os.path.join(folder, "trace")
            traced = ["strace", "-qq", "-f", "-e", "trace=read,write", "-e", "signal=none",
                      "-xx", "-s", "1000000", "-o", trace_file] + command
            try:
                run_session(traced, on_terminal, session, wait, env)
            except Failure as failure:
                raise type(failure)(f"under strace: {failure}") from None
            calls = standard_calls(trace_file)
        found = check_calls(calls, session, on_terminal)
        if not found:
            counts = [sum(1 for call, _ in calls if call == kind) for kind in ("write", "read")]
            print(f"{where(case)}: {counts[0]} writes and {counts[1]} reads, as the rules allow")
        return found

    cases = [(on_terminal, name) for on_terminal in (True, False)
             for name in ("every_prompt", "directory_full")]
    return run_cases(cases, where, attempt, HASTY, TIMEOUT)


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("pipe", "pty", "writes"):
        print(__doc__)
        return 2
    mode, command = sys.argv[1], sys.argv[2:]
    if mode == "writes":
        return finish(check_writes(command))
    sessions = dict(SESSIONS, **(TERMINAL_SESSIONS if mode == "pty" else {}))

    def attempt(name, wait):
        run_session(command, mode == "pty", sessions[name], wait)
        return []
    return finish(run_cases(list(sessions), str, attempt, HASTY, TIMEOUT))


if __name__ == "__main__":
    sys.exit(main())
