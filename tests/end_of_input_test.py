#!/usr/bin/env python3
"""Cuts sessions short at every byte and checks that teldir ends cleanly wherever input ends.

Each script below is run whole, then cut at every byte offset. For every cut, teldir must end
at once with status 0 and nothing on standard error, and what it wrote must be a prefix of
what the whole script makes it write: at the end of input it writes nothing more.

A cut inside a word reads a shorter word. Wherever that could change what is written straight
after the word, the script uses a one-character word: lookup numbers, searched names and menu
choices are one character long. A few words cannot be that short: an out-of-range number, a
name too long for its field, and a hex number, whose cut after 0x reads 0 and leaves the x for
the next read. They are listed in SPLIT_WORDS. A cut inside one of them is also a cut of the
script that lacks the rest of that word, so its output is checked against the whole run of
that shorter script instead.

The scripts together pass through every prompt and message; the test checks that too.
"""
import concurrent.futures
import subprocess
import sys
import threading

from checks import (DIRECTORY_FULL, MENU, NAME_TOO_LONG, NOT_A_NUMBER, OUT_OF_RANGE, SEARCH,
                    TOO_LONG_NAME, WRONG_NUMBER, finish, first_difference, run_bounded,
                    shown)

TOO_BIG = b"99999999999"
HEX = b"0x7"
SPLIT_WORDS = {TOO_BIG, TOO_LONG_NAME, HEX}

SCRIPTS = {
    "insert_and_list": b"1 5 Bob\n1\t7\tAnn\r\n4\n1 017 Cy\n0\n7\n4\n6\n",
    "edit_and_delete": b"1 5 Bob\n1 7 Ann\n2 5 017 Eve\n2 3\n4\n3 7\n3 4\n4\n6\n",
    "search": b"1 5 B\n1 7 A\n1 5 C\n5 n B\n5 n Z\n5 n\tC\n5 name\n5 t 5\n5 t 8\n5 T 7\n5 x 7\n"
              b"5 t " + HEX + b"\n6\n",
    "bad_input": b"x\n-\n+a\n" + TOO_BIG + b"\n1 x\n1 " + TOO_BIG + b"\n1 6 " + TOO_LONG_NAME +
                 b"\n1 6 F\n2 -\n2 8\n2 6 y\n2 6 " + TOO_BIG + b"\n2 6 5 " + TOO_LONG_NAME +
                 b"\n3 +\n3 8\n5 t x\n5 t " + TOO_BIG + b"\n4\n6\n",
    # A number followed at once by a word reads as the number, then the word as the name.
    "directory_full": b"1 1a\n" * 399 + b"1 2 b\n3 9\n6\n",
}

# What the whole runs must show between them, each in a context that names its dialogue.
REQUIRED = [
    MENU,
    b"input telnuminput name" + MENU,
    b"input teldnumber for editinput new teldnuminput new name" + MENU,
    b"input teldnumber for delete" + MENU,
    b"\n teldnumber:",
    SEARCH + b"input name \n tel=",
    SEARCH + b"input name \n no find",
    SEARCH + b"input number \n name=",
    SEARCH + b"input number no find",
    WRONG_NUMBER,
    NOT_A_NUMBER,
    OUT_OF_RANGE,
    NAME_TOO_LONG,
    DIRECTORY_FULL,
]

WHITE = b" \t\n\v\f\r"
TIMEOUT = 5
WORKERS = 4

# A teldir that hangs would cost TIMEOUT for each of thousands of cuts; after a few hangs the
# remaining runs are skipped, and the test fails on the hangs it saw.
MAX_HANGS = 3
HUNG = "hung"
SKIPPED = "skipped"
hangs = 0
hangs_lock = threading.Lock()
given_up = threading.Event()


def run(command, script):
    """Runs teldir on script; returns (status, stdout, stderr), HUNG or SKIPPED."""
    global hangs
    if given_up.is_set():
        return SKIPPED
    try:
        done = run_bounded(command, script, TIMEOUT)
    except subprocess.TimeoutExpired:
        with hangs_lock:
            hangs += 1
            if hangs >= MAX_HANGS:
                given_up.set()
        return HUNG
    return done.returncode, done.stdout, done.stderr


def word_around(script, cut):
    """Returns (start, end) of the word that the cut splits, or None when it splits none."""
    if cut == 0 or cut == len(script):
        return None
    if script[cut - 1] in WHITE or script[cut] in WHITE:
        return None
    start = cut
    while start > 0 and script[start - 1] not in WHITE:
        start -= 1
    end = cut
    while end < len(script) and script[end] not in WHITE:
        end += 1
    return start, end


def reference(script, cut):
    """Returns the script whose whole run the output of this cut must be a prefix of."""
    word = word_around(script, cut)
    if word is None or script[word[0]:word[1]] not in SPLIT_WORDS:
        return script
    return script[:cut] + script[word[1]:]


def check_script(command, pool, name, script):
    failures = []
    references = {script}
    references.update(reference(script, cut) for cut in range(len(script)))
    references = list(references)
    whole = dict(zip(references, pool.map(lambda s: run(command, s), references)))
    for source, result in whole.items():
        if result == HUNG:
            failures.append(f"{name}: a whole run did not end within {TIMEOUT} s: {shown(source)}")
        elif result != SKIPPED and (result[0] != 0 or result[2]):
            failures.append(f"{name}: a whole run ended with status {result[0]}, standard error "
                            f"{shown(result[2])}, on {shown(source)}")
    if failures or given_up.is_set():
        return failures, b""

    cuts = list(range(len(script)))
    results = pool.map(lambda cut: run(command, script[:cut]), cuts)
    previous = None
    for cut, result in zip(cuts, results):
        where = f"{name}: cut at byte {cut} (input ending {shown(script[:cut], 'end', 20)})"
        if result == HUNG:
            failures.append(f"{where}: teldir did not end within {TIMEOUT} s")
        if result in (HUNG, SKIPPED):
            previous = None
            continue
        status, output, errors = result
        if status != 0:
            failures.append(f"{where}: exit status {status}, expected 0")
        if errors:
            failures.append(f"{where}: standard error {shown(errors)}")
        source = reference(script, cut)
        expected = whole[source][1]
        if not expected.startswith(output):
            failures.append(f"{where}: output is no prefix of the whole run's; the whole run "
                            "and the cut " + first_difference(expected, output,
                                                              ("whole run", "cut"), 30))
        # More input can only let teldir get further: two cuts that share one whole run are
        # prefixes of it, and the later cut must not have written less.
        if previous is not None and source == script and len(output) < len(previous):
            failures.append(f"{where}: wrote {len(output)} bytes, the cut one byte earlier "
                            f"{len(previous)}")
        previous = output if source == script else None
    return failures, whole[script][1]


def main():
    command = sys.argv[1:]
    failures = []
    outputs = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=WORKERS) as pool:
        for name, script in SCRIPTS.items():
            found, output = check_script(command, pool, name, script)
            failures += found
            outputs.append(output)
    if given_up.is_set():
        failures.append(f"gave up after {MAX_HANGS} runs that did not end")
    else:
        for text in REQUIRED:
            if not any(text in output for output in outputs):
                failures.append(f"teldir's output no longer holds {shown(text)}, in any whole "
                                "run: has one of its prompts or messages changed? (The texts "
                                "due are the model's, in tests/model/teldir_model.py.)")
    return finish(failures, limit=40)


if __name__ == "__main__":
    sys.exit(main())
