#!/usr/bin/env python3
"""Runs teldir on standard streams that were made non-blocking (O_NONBLOCK) before it started.

usage: nonblocking_test.py MODE teldir...

A program that shares a descriptor with teldir may have set it non-blocking; a read that
finds no input yet, or a write that finds the pipe full, then fails with EAGAIN ("try again")
instead of waiting. teldir must wait for the descriptor itself, so every run here must write
the same output and standard error, and end with the same status, as the same run on
blocking descriptors.

MODE is where the non-blocking descriptors are:
  pipe  pipes: an input whose writer pauses before each line, and one that ends by closing;
        an output whose reader starts only after a second while teldir writes over 1 MB,
        far more than a pipe holds; and both at once;
  pty   a pseudo-terminal, with its echo and output processing turned off, as teldir's
        standard input, output and error, with lines typed after pauses; one session ends
        with choice 6, one with the terminal's end-of-file key.

What this catches: a "try again" taken for the end of input, which ends the session early
with status 0, or for a failed write, which gives "teldir: write error: Resource temporarily
unavailable" and status 1.

Each run may take HASTY seconds at first; a case whose run took longer runs again with TIMEOUT
seconds, as a loaded machine may be slow, but only while no case has failed; once one has, the
rest are not waited on for long (run_cases in checks.py).
"""
import os
import select
import subprocess
import sys
import tempfile
import threading
import time

from checks import (FILL_DIRECTORY, TimedOut, finish, plain_terminal, read_output, read_to_end,
                    run_cases, run_differences, shown)

# Every run must end within this many seconds, at first and when a case runs again after one
# took longer; none has any need of more than a few.
HASTY = 5
TIMEOUT = 15
PAUSE = 0.3  # before each chunk typed
LATE = 1.0  # how long the late reader waits before it reads

# Each listing of the full directory writes about 21 kB: 60 of them come to over 1 MB.
LISTINGS = b"4\n" * 60


def type_chunks(fd, chunks, pause):
    """Writes each chunk to fd after a pause, then closes fd; stops early when the reader has
    gone, which the comparison of the outputs then shows."""
    try:
        for chunk in chunks:
            time.sleep(pause)
            while chunk:
                chunk = chunk[os.write(fd, chunk):]
    except OSError:
        pass
    finally:
        os.close(fd)


def wait_for(process, deadline):
    """Returns the exit status of process; raises TimedOut when it runs past the deadline."""
    try:
        return process.wait(timeout=max(0.0, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        raise TimedOut("teldir did not end in time") from None


def run_on_pipes(command, chunks, nonblocking_input, nonblocking_output, late, wait):
    """Runs teldir on two pipes, its ends of them non-blocking as asked, with chunks typed
    PAUSE apart, and its output read only from late seconds on, for wait seconds at most.
    Returns (output, standard error, exit status)."""
    into, out_of = os.pipe(), os.pipe()
    # O_NONBLOCK belongs to the open pipe end, which teldir inherits as it is.
    os.set_blocking(into[0], not nonblocking_input)
    os.set_blocking(out_of[1], not nonblocking_output)
    deadline = time.monotonic() + wait
    with tempfile.TemporaryFile() as errors:
        process = subprocess.Popen(command, stdin=into[0], stdout=out_of[1], stderr=errors)
        os.close(into[0])
        os.close(out_of[1])
        writer = threading.Thread(target=type_chunks, args=(into[1], chunks, PAUSE))
        writer.start()
        try:
            time.sleep(late)
            output = read_to_end(out_of[0], deadline)
            status = wait_for(process, deadline)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            os.close(out_of[0])
            writer.join()
        errors.seek(0)
        return output, errors.read(), status


def run_on_terminal(command, chunks, nonblocking, wait):
    """Runs teldir with a pseudo-terminal as its standard input, output and error, the
    terminal's side non-blocking if asked, and types chunks PAUSE apart: a chunk None is the
    terminal's end-of-file key; for wait seconds at most. Returns (output, b"", exit status),
    standard error being part of the output."""
    controller, terminal, end_key = plain_terminal()
    os.set_blocking(terminal, not nonblocking)
    deadline = time.monotonic() + wait
    process = subprocess.Popen(command, stdin=terminal, stdout=terminal, stderr=terminal,
                               start_new_session=True)
    os.close(terminal)
    try:
        output = b""
        due = [(end_key if chunk is None else chunk) for chunk in chunks]
        next_at = time.monotonic() + PAUSE
        while True:
            now = time.monotonic()
            if now >= deadline:
                raise TimedOut(f"output did not end within {wait} s, after {shown(output, 'end')}")
            if due and now >= next_at:
                try:
                    os.write(controller, due.pop(0))
                except OSError:
                    due = []  # teldir has gone; the comparison shows what it left out
                next_at = now + PAUSE
            wait = max(0.0, (next_at if due else deadline) - now)
            if select.select([controller], [], [], wait)[0]:
                chunk = read_output(controller)
                if not chunk:
                    break
                output += chunk
        return output, b"", wait_for(process, deadline)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        os.close(controller)


# Each case: what it is, the chunks typed, and the runner's arguments after them (which of
# teldir's pipe ends are non-blocking and how late the reader is, or whether the terminal is).
PIPE_CASES = [
    ("non-blocking input, ended by choice 6", [b"1 5 Bob\n", b"4\n", b"6\n"], True, False, 0),
    ("non-blocking input, ended by closing it in a dialogue", [b"1 5 Bob\n", b"4\n", b"1 7"],
     True, False, 0),
    ("non-blocking output, late reader", [FILL_DIRECTORY + LISTINGS + b"6\n"], False, True, LATE),
    ("both non-blocking, late reader", [FILL_DIRECTORY, LISTINGS, b"5 t 1000398\n4\n"], True, True,
     LATE),
]
TERMINAL_CASES = [
    ("ended by choice 6", [b"1 5 Bob\n", b"1 0x1F Ann\n", b"4\n", b"5 n Bob\n", b"6\n"]),
    ("ended by the end-of-file key", [b"1 5 Bob\n", b"4\n", b"5\n", b"t\n", None]),
]


def run_case(command, mode, case, nonblocking, wait):
    """Runs one case of PIPE_CASES or TERMINAL_CASES, its descriptors non-blocking as the case
    says when nonblocking is true, else all blocking, for wait seconds at most."""
    if mode == "pty":
        _, chunks = case
        return run_on_terminal(command, chunks, nonblocking, wait)
    _, chunks, into, out_of, late = case
    return run_on_pipes(command, chunks, nonblocking and into, nonblocking and out_of, late,
                        wait)


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("pipe", "pty"):
        print(__doc__)
        return 2
    mode, command = sys.argv[1], sys.argv[2:]

    def attempt(case, wait):
        run = run_case(command, mode, case, True, wait)
        reference = run_case(command, mode, case, False, wait)
        return run_differences(run, reference, ("blocking", "non-blocking"))
    return finish(run_cases(PIPE_CASES if mode == "pipe" else TERMINAL_CASES,
                            lambda case: f"{mode}, {case[0]}", attempt, HASTY, TIMEOUT))


if __name__ == "__main__":
    sys.exit(main())
