#!/usr/bin/env python3
"""Makes one or two of teldir's system calls fail under strace, as a signal or a faulty device
would.

usage: interrupted_calls_test.py TRANSCRIPTS teldir...

TRANSCRIPTS is the folder of the transcripts (NAME.in, NAME.out). Each case runs teldir on a
transcript's input under `strace -e inject=...`, which makes one chosen call fail, or return a
chosen value, without being made:
- a read of standard input or a write to standard output interrupted (EINTR) has done nothing
  and must be made again, so teldir must write exactly the transcript's output, nothing on
  standard error, and exit 0; so must a poll() interrupted while teldir waits for a
  non-blocking input to be ready;
- a poll() that fails for good (ENOMEM) is a read error;
- a write that returns 0 has taken nothing, and trying again could loop for ever, so it counts
  as failed: "teldir: write error: Input/output error" and exit 1, with nothing more written;
- a read that fails for good (EIO) ends the session as the end of input does, with what was
  read before it kept and the output flushed, then "teldir: read error: Input/output error"
  and exit 1; when a later write fails as well, its error is named first;
- a close of standard output that fails, as on a network file system whose server reports a
  failed write only then, is a write error, but is not named after one already named;
- the move of the input's offset back over the bytes read but not taken, after choice 6,
  fails: "teldir: seek error: ..." and exit 1;
- the write of that message to standard error takes part of it (the call returns 1, or all
  but one byte, having written nothing): the rest follows, not a byte of it twice; or it takes
  nothing (returns 0): then nothing more is written there, as trying again could loop for
  ever. Standard error is a datagram socket, in which each write arrives as a datagram of its
  own, so that a write of nothing shows as an empty one; there must be none.

Input comes from the transcript's file, or from a non-blocking pipe (O_NONBLOCK set before
teldir starts) that gets the transcript's input only once teldir has written its menu and so
has found the pipe empty and waits in poll(). Standard output is a file, to which teldir, and
strace its trace, may write no more than checks.OUTPUT_LIMIT bytes, so that a teldir that
writes without end fills no disk.

A case names the read or write to fail by a byte it moves, not by how many reads or writes come
before it, which is teldir's own business: the read that takes a given byte of the input (or,
past its last byte, the read that finds the end), the write that puts out a given byte of the
output. strace counts the calls it injects into among all the calls of that name that the
process makes: the dynamic loader's and a sanitizer's included. So a first run under strace
finds which of those calls is the one of the case, and the trace of the injected run must show
that call, and only it, made to fail. A sanitizer reads /proc/self/maps, and how many reads that
takes depends on where things were mapped, so both runs are made with the addresses'
randomisation off where the system allows it, and a run whose fault landed on another call, or
that did not make the call at all, is made again, up to ATTEMPTS times in all.

Each run may take HASTY seconds at first; a case whose run took longer runs again with TIMEOUT
seconds, as a loaded machine may be slow, but only while no case has failed; once one has, the
rest are not waited on for long (run_cases in checks.py).

strace is a prerequisite: without it the check fails.
"""
import errno
import os
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

from checks import (MENU, Failure, TimedOut, finish, limit_file_size, run_cases, run_differences,
                    untraced_leaks)

# How long a run may take at first, and when a case runs again after one took longer.
HASTY = 2
TIMEOUT = 20
ATTEMPTS = 3
# How long the pipe's writer waits, once the menu is out, before it gives teldir its input.
PAUSE = 0.2


def error_line(what, error):
    """The line teldir writes to standard error for a failure what with the error number."""
    return f"teldir: {what}: {os.strerror(error)}\n".encode()


EIO_LINE = error_line("write error", errno.EIO)
READ_EIO_LINE = error_line("read error", errno.EIO)
ENOSPC_LINE = error_line("write error", errno.ENOSPC)
TRANSCRIPT = object()  # the transcript's own output is expected

# Past the last byte of the input: the read that finds the end.
END = "end"
# The bytes before the menu that follows the entry end_of_input_after_word adds.
ADDED = len(MENU + b"input telnuminput name")

# Each case: the transcript, where its input comes from ("file" or "nonblocking pipe"), the
# calls made to fail (strace keeps one injection for each call's name, so no two of a case
# are of the same name), each as the call, its descriptor, which one of those calls on that
# descriptor it is, and how it fails; then the output, standard error and exit status expected.
# A read or a write is named by the byte of its stream it takes or puts out, counted from 0, or
# END; any other call by its place among those calls on the descriptor, counted from 1.
CASES = [
    ("insert_and_list", "file", [("read", 0, 0, "error=EINTR")], TRANSCRIPT, b"", 0),
    ("insert_and_list", "file", [("write", 1, 0, "error=EINTR")], TRANSCRIPT, b"", 0),
    ("insert_and_list", "nonblocking pipe", [("poll", 0, 1, "error=EINTR")], TRANSCRIPT, b"",
     0),
    ("insert_and_list", "nonblocking pipe", [("poll", 0, 1, "error=ENOMEM")], MENU,
     error_line("read error", errno.ENOMEM), 1),
    # The menu is out before the first read; the write after it fails.
    ("insert_and_list", "file", [("write", 1, len(MENU), "retval=0")], MENU, EIO_LINE, 1),
    ("insert_and_list", "file", [("read", 0, 0, "error=EIO")], MENU, READ_EIO_LINE, 1),
    # The read that would have met the end fails instead: the session ends just as it would.
    ("end_of_input_at_menu", "file", [("read", 0, END, "error=EIO")], TRANSCRIPT,
     READ_EIO_LINE, 1),
    # The name runs to the end of the input, so the read after it fails; the entry is still
    # added, and the write of the menu after it fails.
    ("end_of_input_after_word", "file",
     [("read", 0, END, "error=EIO"), ("write", 1, ADDED, "error=ENOSPC")],
     MENU + b"input telnuminput name", ENOSPC_LINE + READ_EIO_LINE, 1),
    ("insert_and_list", "file", [("close", 1, 1, "error=EIO")], TRANSCRIPT, EIO_LINE, 1),
    # The write error is named; the close that fails after it has nothing new to tell.
    ("insert_and_list", "file",
     [("write", 1, len(MENU), "retval=0"), ("close", 1, 1, "error=ENOSPC")], MENU, EIO_LINE, 1),
    # The line break after the 6 is left to be read again.
    ("insert_and_list", "file", [("lseek", 0, 1, "error=EINVAL")], TRANSCRIPT,
     error_line("seek error", errno.EINVAL), 1),
    # The first write of the message to standard error takes 1 byte, or all but the last, or
    # nothing, and writes none of them.
    ("insert_and_list", "file", [("read", 0, 0, "error=EIO"), ("write", 2, 0, "retval=1")],
     MENU, READ_EIO_LINE[1:], 1),
    ("insert_and_list", "file",
     [("read", 0, 0, "error=EIO"), ("write", 2, 0, f"retval={len(READ_EIO_LINE) - 1}")],
     MENU, READ_EIO_LINE[-1:], 1),
    ("insert_and_list", "file", [("read", 0, 0, "error=EIO"), ("write", 2, 0, "retval=0")],
     MENU, b"", 1),
]

# The calls traced, under the names the system may give them, and where the descriptor shows in
# the trace line.
TRACED = "read,write,close,lseek,_llseek,poll,ppoll"
CALL = re.compile(rb"^(?:\d+ +)?(read|write|close|lseek|_llseek|poll|ppoll)\((?:\[\{fd=)?(\d+)")
# What a call returned, at the end of its trace line.
RESULT = re.compile(rb'\) += (-?\d+)[^"]*$')
# A case's call, and the names the trace may show for it.
NAMES = {"read": ("read",), "write": ("write",), "close": ("close",),
         "lseek": ("lseek", "_llseek"), "poll": ("poll", "ppoll")}


def fixed_layout():
    """Returns the command prefix that turns off the randomisation of addresses, or nothing
    when the system does not allow it (a container may forbid the personality call)."""
    prefix = ["setarch", os.uname().machine, "-R"]
    if shutil.which("setarch") is None:
        return []
    try:
        works = subprocess.run(prefix + ["true"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=TIMEOUT).returncode == 0
    except subprocess.TimeoutExpired:
        works = False
    return prefix if works else []


class Datagrams(threading.Thread):
    """Collects each datagram that comes on a socket, until told that no more can come."""

    def __init__(self, receiver):
        super().__init__()
        self.receiver = receiver
        self.datagrams = []
        self.ended = threading.Event()

    def run(self):
        while True:
            if select.select([self.receiver], [], [], 0.05)[0]:
                self.datagrams.append(self.receiver.recv(1 << 16))
            elif self.ended.is_set():
                return


def give_after_menu(writer, given, output_path, deadline):
    """Writes given into the pipe writer once teldir has written to output_path and a PAUSE
    has passed, by which time it waits for the empty pipe; then closes the pipe."""
    try:
        while os.path.getsize(output_path) == 0 and time.monotonic() < deadline:
            time.sleep(0.01)
        time.sleep(PAUSE)
        os.write(writer, given)
    except OSError:
        pass  # teldir has gone; the comparison of the outputs shows what it left out
    finally:
        os.close(writer)


def traced_run(command, given, source, folder, layout, injections=(), wait=TIMEOUT):
    """Runs command under strace, after the prefix layout, on the input given, from source,
    for wait seconds at most; returns (output, the datagrams on standard error, exit status,
    the calls traced as (name, fd, what it returned, trace line))."""
    trace_file = os.path.join(folder, "trace")
    output_path = os.path.join(folder, "output")
    traced = layout + ["strace", "-f", "-qq", "-o", trace_file, "-e", f"trace={TRACED}"]
    for injection in injections:
        traced += ["-e", f"inject={injection}"]
    giver = None
    if source == "nonblocking pipe":
        stdin, writer = os.pipe()
        # O_NONBLOCK belongs to the open pipe end, which teldir inherits as it is.
        os.set_blocking(stdin, False)
        giver = threading.Thread(target=give_after_menu,
                                 args=(writer, given, output_path, time.monotonic() + wait))
    else:
        path = os.path.join(folder, "input")
        with open(path, "wb") as file:
            file.write(given)
        stdin = os.open(path, os.O_RDONLY)
    receiver, sender = socket.socketpair(socket.AF_UNIX, socket.SOCK_DGRAM)
    errors = Datagrams(receiver)
    errors.start()
    try:
        with open(output_path, "w+b") as output:
            if giver is not None:
                giver.start()
            try:
                run = subprocess.run(traced + command, stdin=stdin, stdout=output, stderr=sender,
                                     env=untraced_leaks(), timeout=wait,
                                     start_new_session=True, preexec_fn=limit_file_size)
            except subprocess.TimeoutExpired:
                raise TimedOut(f"teldir did not end within {wait} s") from None
            output.seek(0)
            written = output.read()
    finally:
        os.close(stdin)
        sender.close()
        errors.ended.set()
        errors.join()
        receiver.close()
        if giver is not None:
            giver.join()
    calls = []
    with open(trace_file, "rb") as trace:
        for line in trace:
            found = CALL.match(line)
            if found:
                result = RESULT.search(line.rstrip())
                calls.append((found.group(1).decode(), int(found.group(2)),
                              int(result.group(1)) if result else None, line.rstrip()))
    return written, errors.datagrams, run.returncode, calls


def find_call(calls, call, fd, which, input_size):
    """Returns the name the trace gives the call on fd that which names (see CASES), for an
    input of input_size bytes, and where, counted from 1 among all the calls of that name, it
    comes; None when there is none."""
    for name in NAMES[call]:
        among = [(on, result) for traced, on, result, _ in calls if traced == name]
        if call not in ("read", "write"):
            on_fd = [place for place, (on, _) in enumerate(among, 1) if on == fd]
            if which <= len(on_fd):
                return name, on_fd[which - 1]
            continue
        byte = input_size if which == END else which
        moved = 0
        for place, (on, result) in enumerate(among, 1):
            if on != fd or result is None or result < 0:
                continue
            # A read that returns 0 finds the end: it is the read of the byte past the last.
            span = 1 if call == "read" and result == 0 else result
            if moved <= byte < moved + span:
                return name, place
            moved += result
    return None


def describe(call, fd, which):
    """Names the call on fd that which names, as "the read of byte 0 on fd 0"."""
    if call not in ("read", "write"):
        return f"{call} {which} on fd {fd}"
    if which == END:
        return f"the {call} at the end on fd {fd}"
    return f"the {call} of byte {which} on fd {fd}"


def check_case(command, transcripts, case, layout, wait):
    """Runs one case, after the prefix layout, each run for wait seconds at most; returns what
    went wrong."""
    name, source, faults, output, errors, status = case
    with open(os.path.join(transcripts, name + ".in"), "rb") as file:
        given = file.read()
    if output is TRANSCRIPT:
        with open(os.path.join(transcripts, name + ".out"), "rb") as file:
            output = file.read()
    if len({call for call, *_ in faults}) < len(faults):
        raise Failure("two faults on calls of the same name, of which strace keeps only one")
    injected, meant = None, None
    for _ in range(ATTEMPTS):
        with tempfile.TemporaryDirectory() as folder:
            *_, calls = traced_run(command, given, source, folder, layout, wait=wait)
            injections, meant = [], []
            for call, fd, which, how in faults:
                found = find_call(calls, call, fd, which, len(given))
                if found is None and injections:
                    # The call may come only after the faults before it, as a message does.
                    *_, calls = traced_run(command, given, source, folder, layout, injections,
                                           wait)
                    found = find_call(calls, call, fd, which, len(given))
                if found is None:
                    break
                injections.append(f"{found[0]}:{how}:when={found[1]}")
                meant.append((found[0].encode(), str(fd).encode()))
            if len(injections) < len(faults):
                injected = f"none, as teldir did not make {describe(call, fd, which)}"
                continue
            written, datagrams, returncode, calls = traced_run(command, given, source, folder,
                                                               layout, injections, wait)
        injected = sorted(CALL.match(line).groups() for *_, line in calls
                          if line.endswith(b"(INJECTED)"))
        if injected == sorted(meant):
            found = run_differences((written, b"".join(datagrams), returncode),
                                    (output, errors, status))
            if b"" in datagrams:
                found.append(f"a write of nothing to standard error, among {datagrams!r}")
            return found
    return [f"in {ATTEMPTS} attempts the calls made to fail were last {injected}, expected "
            f"{sorted(meant)!r}"]


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    transcripts, command = sys.argv[1], sys.argv[2:]
    if shutil.which("strace") is None:
        return finish(["strace is not installed; it is needed to make calls fail"])
    layout = fixed_layout()

    def label(case):
        name, source, faults = case[:3]
        made_to_fail = " and ".join(f"{describe(call, fd, which)} with {how}"
                                    for call, fd, which, how in faults)
        return f"{name}, input from a {source}, {made_to_fail} made to fail"
    return finish(run_cases(CASES, label,
                            lambda case, wait: check_case(command, transcripts, case, layout,
                                                          wait), HASTY, TIMEOUT))


if __name__ == "__main__":
    sys.exit(main())
