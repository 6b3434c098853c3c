#!/usr/bin/env python3
"""Makes one or two of teldir's reads or writes fail under strace, as a signal or a faulty device
would.

usage: interrupted_calls_test.py TRANSCRIPTS teldir...

TRANSCRIPTS is the folder of the transcripts (NAME.in, NAME.out). Each case runs teldir on a
transcript's input under `strace -e inject=...`, which makes one chosen call fail without
being made:
- a read of standard input or a write to standard output interrupted (EINTR) has done
  nothing and must be made again, so teldir must write exactly the transcript's output,
  nothing on standard error, and exit 0, whichever call it was: the first read, one in the
  middle of the session, the one that meets the end of input, the first or a later write;
- a write that returns 0 has taken nothing, and trying again could loop for ever, so it
  counts as failed: "teldir: write error: Input/output error" and exit 1, with nothing more
  written;
- a read that fails for good (EIO) ends the session as the end of input does, with what was
  read before it kept and the output flushed, then "teldir: read error: Input/output error"
  and exit 1; when a later write fails as well, its error is named first.

Input comes from the transcript's file, which teldir reads in one go, or is typed ahead on a
pseudo-terminal, which hands over one line per read, so that there are later reads to
interrupt. Standard output is a file.

strace counts the calls it injects into among all the reads, or all the writes, of the
process: the dynamic loader's and a sanitizer's included. So a first run under strace finds
which of those calls is the read or write of the case, and the trace of the injected run must
show that call, and only it, made to fail. A sanitizer reads /proc/self/maps, and how many
reads that takes depends on where things were mapped, so both runs are made with the
addresses' randomisation off where the system allows it, and a run whose fault landed on
another call is made again, up to ATTEMPTS times in all.

strace is a prerequisite: without it the check fails.
"""
import errno
import os
import re
import shutil
import subprocess
import sys
import tempfile

from checks import MENU, finish, plain_terminal, run_differences

TIMEOUT = 20
ATTEMPTS = 3
EIO_LINE = f"teldir: write error: {os.strerror(errno.EIO)}\n".encode()
READ_EIO_LINE = f"teldir: read error: {os.strerror(errno.EIO)}\n".encode()
ENOSPC_LINE = f"teldir: write error: {os.strerror(errno.ENOSPC)}\n".encode()
TRANSCRIPT = object()  # the transcript's own output is expected

# Each case: the transcript, where its input comes from ("file" or "terminal"), the calls made
# to fail, each as the call (read of fd 0 or write to fd 1), which one of them it is, counted
# from 1, and how it fails; then the output, standard error and exit status expected.
CASES = [
    ("insert_and_list", "file", [("read", 1, "error=EINTR")], TRANSCRIPT, b"", 0),
    ("end_of_input_at_menu", "file", [("read", 2, "error=EINTR")], TRANSCRIPT, b"", 0),
    ("insert_and_list", "terminal", [("read", 1, "error=EINTR")], TRANSCRIPT, b"", 0),
    ("insert_and_list", "terminal", [("read", 2, "error=EINTR")], TRANSCRIPT, b"", 0),
    ("insert_and_list", "terminal", [("read", 3, "error=EINTR")], TRANSCRIPT, b"", 0),
    ("end_of_input_at_menu", "terminal", [("read", 2, "error=EINTR")], TRANSCRIPT, b"", 0),
    ("insert_and_list", "file", [("write", 1, "error=EINTR")], TRANSCRIPT, b"", 0),
    ("insert_and_list", "file", [("write", 2, "error=EINTR")], TRANSCRIPT, b"", 0),
    ("insert_and_list", "terminal", [("write", 3, "error=EINTR")], TRANSCRIPT, b"", 0),
    ("insert_and_list", "file", [("write", 1, "retval=0")], b"", EIO_LINE, 1),
    ("insert_and_list", "file", [("write", 2, "retval=0")], MENU, EIO_LINE, 1),
    ("insert_and_list", "file", [("read", 1, "error=EIO")], MENU, READ_EIO_LINE, 1),
    # The read that would have met the end fails instead: the session ends just as it would.
    ("end_of_input_at_menu", "file", [("read", 2, "error=EIO")], TRANSCRIPT, READ_EIO_LINE, 1),
    # The name runs to the end of what was read, so the read after it fails; the entry is
    # still added, and the menu after it is the write that fails.
    ("end_of_input_after_word", "file", [("read", 2, "error=EIO"), ("write", 3, "error=ENOSPC")],
     MENU + b"input telnuminput name", ENOSPC_LINE + READ_EIO_LINE, 1),
]

STANDARD_FD = {"read": 0, "write": 1}
CALL = re.compile(rb"^(?:\d+ +)?(read|write)\((\d+),")


class Failure(Exception):
    pass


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


def typed_ahead(given):
    """Returns a pseudo-terminal's side for teldir's standard input, with given already typed
    on it, and its end-of-file key after, and the controlling side, which must stay open."""
    controller, terminal, end_key = plain_terminal()
    os.write(controller, given + end_key)
    return terminal, controller


def traced_run(command, given, source, folder, layout, injections=()):
    """Runs command under strace, after the prefix layout, on the input given, from source;
    returns (output, standard error, exit status, the calls traced as (name, fd, trace
    line))."""
    trace_file = os.path.join(folder, "trace")
    traced = layout + ["strace", "-f", "-qq", "-o", trace_file, "-e", "trace=read,write"]
    for injection in injections:
        traced += ["-e", f"inject={injection}"]
    # LeakSanitizer cannot work under ptrace; a sanitized build's other tests look for leaks.
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    controller = None
    if source == "terminal":
        stdin, controller = typed_ahead(given)
    else:
        path = os.path.join(folder, "input")
        with open(path, "wb") as file:
            file.write(given)
        stdin = os.open(path, os.O_RDONLY)
    try:
        with open(os.path.join(folder, "output"), "w+b") as output:
            try:
                run = subprocess.run(traced + command, stdin=stdin, stdout=output,
                                     stderr=subprocess.PIPE, env=env, timeout=TIMEOUT,
                                     start_new_session=True)
            except subprocess.TimeoutExpired:
                raise Failure(f"teldir did not end within {TIMEOUT} s") from None
            output.seek(0)
            written = output.read()
    finally:
        os.close(stdin)
        if controller is not None:
            os.close(controller)
    calls = []
    with open(trace_file, "rb") as trace:
        for line in trace:
            found = CALL.match(line)
            if found:
                calls.append((found.group(1).decode(), int(found.group(2)), line.rstrip()))
    return written, run.stderr, run.returncode, calls


def nth_call(calls, name, number):
    """Returns where, counted from 1 among all the calls of that name, the number-th of them on
    its standard stream comes, or None when there are fewer."""
    among = [fd for call, fd, _ in calls if call == name]
    on_stream = [place for place, fd in enumerate(among, 1) if fd == STANDARD_FD[name]]
    return on_stream[number - 1] if number <= len(on_stream) else None


def check_case(command, transcripts, case, layout):
    """Runs one case, after the prefix layout; returns what went wrong."""
    name, source, faults, output, errors, status = case
    with open(os.path.join(transcripts, name + ".in"), "rb") as file:
        given = file.read()
    if output is TRANSCRIPT:
        with open(os.path.join(transcripts, name + ".out"), "rb") as file:
            output = file.read()
    meant = sorted((call.encode(), str(STANDARD_FD[call]).encode()) for call, _, _ in faults)
    with tempfile.TemporaryDirectory() as folder:
        for _ in range(ATTEMPTS):
            *_, calls = traced_run(command, given, source, folder, layout)
            injections = []
            for call, number, how in faults:
                place = nth_call(calls, call, number)
                if place is None:
                    return [f"teldir made fewer than {number} {call} calls on fd "
                            f"{STANDARD_FD[call]}"]
                injections.append(f"{call}:{how}:when={place}")
            written, stderr, returncode, calls = traced_run(command, given, source, folder,
                                                            layout, injections)
            injected = sorted(CALL.match(line).groups() for _, _, line in calls
                              if line.endswith(b"(INJECTED)"))
            if injected == meant:
                return run_differences((written, stderr, returncode), (output, errors, status))
    return [f"in {ATTEMPTS} attempts the calls made to fail were last {injected!r}, expected "
            f"{meant!r}"]


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    transcripts, command = sys.argv[1], sys.argv[2:]
    if shutil.which("strace") is None:
        return finish(["strace is not installed; it is needed to make calls fail"])
    layout = fixed_layout()
    failures = []
    for case in CASES:
        name, source, faults = case[:3]
        made_to_fail = " and ".join(f"{call} {number} with {how}" for call, number, how in faults)
        label = f"{name}, input from a {source}, {made_to_fail} made to fail"
        try:
            failures += [f"{label}: {failure}" for failure in check_case(command, transcripts,
                                                                         case, layout)]
        except Failure as failure:
            failures.append(f"{label}: {failure}")
    return finish(failures)


if __name__ == "__main__":
    sys.exit(main())
