#!/usr/bin/env python3
"""Runs seeded random scripts through teldir and through its model, and compares the two.

Each script mixes valid and invalid answers: menu choices 0 to 9 and beyond, numbers in
decimal, octal and hex, with signs, 089-style, 0x with no hex digit, out of range and huge,
words that are not numbers, names of 1 to 40 bytes and near misses of names typed before,
every kind of search choice, several answers typed ahead on one line, white space of every
kind, endings cut off anywhere, even inside a token, now and then a token of some hundred
kilobytes, and now and then a directory filled to its 399 entries. Numbers of 20 to 70
digits in every base, and numbers just past a multiple of 2^64, must read as out of range,
not wrapped round; numbers ended now and then by a byte next to the digits and hex letters in
ASCII (/ : ; < = > ? @ G [ ` g {, and the backslash) must stop before that byte.

teldir, run once for each script under a timeout, must write the same bytes as the model,
nothing on standard error, and end with the same exit status. On any difference the check
fails and prints the shortest failing script it can find (whole lines dropped first, then
words, then single bytes), with the seed and the first difference between the two outputs,
and saves that script in differential_failure.in. The scripts must also reach, between them,
every dialogue and every message, or the check fails as well.

With --scripts DIR, every file in DIR (a fuzzing corpus, say) is run instead of random
scripts, and the check fails, naming each file and where the outputs first differ, on any
difference.

    differential.py [--seed N] [--count N] [--jobs N] -- TELDIR_COMMAND...
    differential.py --scripts DIR [--jobs N] -- TELDIR_COMMAND...
"""
import argparse
import concurrent.futures
import os
import pathlib
import random
import re
import shlex
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))

import teldir_model  # noqa: E402  (found through the path above, as checks is)
from checks import (DIRECTORY_FULL, NAME_TOO_LONG, NOT_A_NUMBER, OUT_OF_RANGE,  # noqa: E402
                    WRONG_NUMBER, finish, first_difference, plain_lines, run_bounded,
                    shown)

RUN_TIMEOUT = 5  # seconds for one run of teldir; a script takes milliseconds
SHRINK_RUNS = 4000  # the most teldir runs spent shrinking one failing script
FAILURE_FILE = "differential_failure.in"  # the shortest failing script, to run again by hand
SHOWN_BYTES = 2000  # a longer failing script is shown by its two ends
ENOUGH_SCRIPTS = 1000  # so many scripts must between them reach every path in REACHED

INT32_MIN = teldir_model.INT32_MIN
INT32_MAX = teldir_model.INT32_MAX
BOUNDS = [0, 1, -1, INT32_MAX, INT32_MAX + 1, INT32_MIN, INT32_MIN - 1, 2**32, 2**32 + 1,
          2**32 + 6, -(2**32)]
# A reader that keeps its value in 64 (or 128) bits and wraps would take these for small
# numbers; spelled() adds the sign, so -(2^64 - 1) may wrap to 1 as well.
WRAPS = [2**64, 2**64 - 1, 2**64 - 6, 2**64 + 1, 2**64 + 6, 2**64 + INT32_MAX, 2**64 - INT32_MAX,
         2**63, 2**63 + 1, 2**63 - 1, 3 * 2**64 + 1, 2**65 + 5, 2**96 + 1, 2**128 + 1,
         2**128 + 6, 2**200 + 2]
# The bytes next to 0-9, A-F and a-f in ASCII, none of them a digit in any base.
NEIGHBOURS = [b"/", b":", b";", b"<", b"=", b">", b"?", b"@", b"G", b"[", b"\\", b"`", b"g",
              b"{"]
ODD_WHITE = [b"\t", b"\r", b"\v", b"\f", b"\r\n", b"  ", b" \t ", b"\n\n", b"\f\v\r\n\t "]
LETTERS = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
ODD_NAME_BYTES = (b"0123456789_-+.,;:!?*#@'\"/\\()[]{}<>=~|$%^&"
                  b"\x00\x01\x1a\x1b\x1c\x7f\x85\xa0\xe9\xff")
# Input is read in blocks of 64 KiB, so huge tokens come in sizes around that and its
# multiples, to end just before, on and after a block's end.
HUGE_SIZES = [65535, 65536, 65537, 131072, 131073, 200000]
NOT_NUMBERS = [b"x", b"-", b"+", b"+a", b"-x5", b"abc", b"--5", b"+-1", b"-+", b"Bob",
               b"\xe9t\xe9", b"\x00", b"\x85", b"*", b"n", b"t", b"x12", b".5", b"#1"]


class ScriptMaker:
    """Makes one random script, remembering numbers and names it typed so that later edits,
    deletions and searches find entries often."""

    def __init__(self, rng):
        self.rng = rng
        self.numbers = []
        self.names = []

    # -- numbers ------------------------------------------------------------------------

    def spelled(self, value):
        """One way of typing this value: decimal, octal or hex, with or without a sign."""
        r = self.rng
        sign = b"-" if value < 0 else r.choice([b"", b"", b"", b"+"])
        magnitude = abs(value)
        form = r.random()
        if form < 0.6 or magnitude == 0 and form < 0.8:
            digits = b"%d" % magnitude
        elif form < 0.8:
            digits = b"0" * r.choice([1, 1, 1, 3]) + b"%o" % magnitude
        else:
            digits = r.choice([b"0x", b"0X"]) + r.choice([b"%x", b"%X"]) % magnitude
        return sign + digits

    def value(self):
        r = self.rng
        pick = r.random()
        if pick < 0.45 and self.numbers:
            return r.choice(self.numbers)
        if pick < 0.75:
            return r.randint(0, 20)
        if pick < 0.9:
            return r.randint(INT32_MIN, INT32_MAX)
        return r.choice(BOUNDS)

    def long_number(self):
        """A number of 20 to 70 digits in any base, signed or not: random digits, or a
        multiple of 2^64 plus a small or known number, perhaps behind leading zeros."""
        r = self.rng
        sign = r.choice([b"", b"", b"-", b"+"])
        kind = r.randrange(3)
        if kind == 0:
            base, prefix = r.choice([(10, b""), (8, b"0"), (16, b"0x"), (16, b"0X")])
            digits = {10: b"0123456789", 8: b"01234567", 16: b"0123456789abcdefABCDEF"}[base]
            return sign + prefix + bytes([r.choice(digits[1:])]) + bytes(
                r.choice(digits) for _ in range(r.randint(19, 69)))
        if kind == 1:
            near = r.choice([r.randint(0, 6)] + self.numbers[-3:])
            return self.spelled(r.choice([1, -1]) * (r.choice(WRAPS) + near))
        # Leading zeros make it long, but the value is small: it must still be read.
        value = self.spelled(self.value()).lstrip(b"+-")
        prefix = b"0x" if value[:2] in (b"0x", b"0X") else b""
        return sign + prefix + b"0" * r.randint(20, 70) + value[len(prefix):]

    def odd_number(self):
        """A token that is not a plain number, or is one in a tricky form."""
        r = self.rng
        kind = r.randrange(11)
        if kind == 0:
            return r.choice(NOT_NUMBERS)
        if kind == 1:  # 089 reads 0 and leaves 89
            return r.choice([b"", b"-", b"+"]) + b"0" + r.choice([b"8", b"9", b"89", b"08"])
        if kind == 2:  # 0x with no hex digit reads 0 and leaves the x
            return r.choice([b"0x", b"0X", b"0xg", b"-0x", b"0x ", b"0xz1"])
        if kind == 3:  # a number with something glued to it
            return self.spelled(self.value()) + r.choice([b"ab", b"x", b"-", b"9z", b"."])
        if kind == 4:  # huge, in any base
            digits = r.randint(11, 60)
            return r.choice([b"", b"-", b"+"]) + r.choice([
                b"9" * digits, b"1" + b"0" * digits, b"0x" + b"f" * (digits // 2),
                b"0" + b"7" * digits])
        if kind == 5:  # just past the bounds, in hex and octal too
            return r.choice([b"0x80000000", b"-0x80000000", b"-0x80000001", b"0xffffffff",
                             b"0x7fffffff", b"020000000000", b"-020000000000",
                             b"017777777777", b"-020000000001", b"00000000000000000000001"])
        if kind == 6:
            return self.spelled(r.choice(BOUNDS))
        if kind == 7:  # leading zeros in every base
            return b"0" * r.randint(2, 20) + r.choice([b"7", b"17", b"0"])
        if kind == 8:
            return r.choice([b"-0", b"+0", b"0", b"00", b"-00", b"0x0", b"-0x0"])
        if kind == 9:
            return self.long_number()
        # A byte next to the digits ends the number, and starts the next word.
        return r.choice([self.spelled(self.value()), self.long_number()]) + r.choice(NEIGHBOURS)

    def huge(self, kind):
        """A token of some hundred kilobytes: a word, a run of digits or of white space."""
        r = self.rng
        size = r.choice(HUGE_SIZES) - r.randrange(40)
        if kind == "word":
            return r.choice([b"a", b"x", b"\xe9", b"n"]) * size
        if kind == "digits":
            digit = r.choice([b"0", b"1", b"7", b"9"])
            return r.choice([b"", b"-", b"+", b"0", b"0x", b"-0x"]) + digit * size
        return r.choice([b" ", b"\n", b"\t", b"\r\n", b"\v\f"]) * (size // 2)

    def number(self):
        if self.rng.random() < 0.003:
            return self.huge(self.rng.choice(["digits", "word"]))
        if self.rng.random() < 0.18:  # each of the 11 kinds of odd_number once in 61 numbers
            return self.odd_number()
        return self.spelled(self.value())

    def new_number(self):
        """A number for a new entry, remembered for later lookups."""
        token = self.number()
        value, status = number_value(token)
        if status == "ok":
            self.numbers.append(value)
        return token

    # -- names --------------------------------------------------------------------------

    def name(self, known_share=0.4):
        """A name: new, or one typed before (share known_share), or a near miss of one."""
        r = self.rng
        if r.random() < 0.003:
            return self.huge("word")
        if self.names and r.random() < known_share:
            known = r.choice(self.names)
            if r.random() < 0.75:
                return known
            # Near misses: one byte more or less, another case, a zero byte inside.
            return r.choice([known + r.choice([b"x", b"\0", b"\0x"]), known[:-1] or b"y",
                             known.swapcase(), known[:1] + b"\0" + known[1:]])
        pick = r.random()
        if pick < 0.7:
            length = r.randint(1, 8)
        elif pick < 0.9:  # around the 29 bytes a name may have
            length = r.choice([28, 29, 29, 29, 30, 30, 31, 32])
        else:
            length = r.randint(1, 40)
        odd = r.random() < 0.1
        name = bytes(
            r.choice(ODD_NAME_BYTES) if odd and r.random() < 0.3 else r.choice(LETTERS)
            for _ in range(length))
        self.names.append(name)
        return name

    # -- the menu -----------------------------------------------------------------------

    def action(self):
        """The tokens of one pass of the menu: a choice and, mostly, what it asks for."""
        r = self.rng
        pick = r.random()
        if pick < 0.3:
            return [self.spelled(1), self.new_number(), self.name()]
        if pick < 0.42:
            return [self.spelled(2), self.number(), self.new_number(), self.name()]
        if pick < 0.52:
            return [self.spelled(3), self.number()]
        if pick < 0.6:
            return [self.spelled(4)]
        if pick < 0.75:
            return [self.spelled(5)] + self.search()
        if pick < 0.85:  # a choice outside the menu, maybe followed by stray answers
            choice = r.choice([b"0", b"7", b"8", b"9", b"-1", b"100", b"-6", b"0x10",
                              b"010", b"0x9"])
            return [choice] + [self.number() for _ in range(r.randrange(2))]
        if pick < 0.995:  # a choice that is not a number, or is out of range
            return [self.odd_number()]
        return [r.choice([b"6", b"06", b"0x6", b"+6", b"006"])]  # leaves early

    def search(self):
        r = self.rng
        choice = r.choice([b"n"] * 8 + [b"t"] * 5 + [b"N", b"T", b"x", b"1", b"-", b"\xff",
                                                    b"\x00", b"nt"])
        sought = self.name(known_share=0.7) if choice == b"n" else self.number()
        if r.random() < 0.15:  # the choice and what is sought typed as one word
            return [choice + sought]
        return [choice, sought]

    def fill(self):
        """Inserts, one line each, that bring the directory to about its 399 entries."""
        lines = [b"1 %d n%d\n" % (1000000 + slot, slot)
                 for slot in range(self.rng.randint(396, 402))]
        self.numbers += [1000000, 1000398, 1000399]
        self.names += [b"n0", b"n398", b"n399"]
        return [b"".join(lines)]

    # -- the whole script ---------------------------------------------------------------

    def separator(self):
        r = self.rng
        pick = r.random()
        if pick < 0.55:
            return b" "
        if pick < 0.85:
            return b"\n"
        if pick < 0.98:
            return r.choice(ODD_WHITE)
        if pick < 0.981:
            return self.huge("white space")
        return b""  # two tokens run together

    def script(self):
        r = self.rng
        tokens = self.fill() if r.random() < 0.02 else []
        for _ in range(r.randint(1, 25)):
            tokens += self.action()
        ending = r.random()
        if ending < 0.45:
            tokens.append(r.choice([b"6", b"06"]))
        data = r.choice([b"", b"", b"", b" ", b"\n", b"\t\r\n"])
        for index, token in enumerate(tokens):
            data += token
            if index + 1 < len(tokens):
                data += self.separator()
        data += r.choice([b"\n", b"\n", b"", b"\r\n", b" ", b"\n\n"])
        if ending > 0.75:  # cut off anywhere, often in the last answers, even mid-token
            data = data[:r.randint(0 if r.random() < 0.5 else max(0, len(data) - 20),
                                   len(data))]
        return data


def number_value(token):
    """The value the model reads from a token alone, and whether it is usable."""
    console = teldir_model.Console(token)
    try:
        return console.read_number(), "ok"
    except teldir_model.Refused:
        return None, "refused"
    except teldir_model.EndOfInput:
        return None, "empty"


# -- running and comparing ----------------------------------------------------------------


def run_teldir(command, script):
    """(output, exit status, standard error) of one run of teldir on the script."""
    try:
        done = run_bounded(command, script, RUN_TIMEOUT)
    except subprocess.TimeoutExpired as expired:
        return expired.stdout or b"", "timed out", expired.stderr or b""
    return done.stdout, done.returncode, done.stderr


def compare(command, script):
    """What teldir did on the script, and what the model says it must do."""
    got = run_teldir(command, script)
    output, status = teldir_model.run(script)
    return got, (output, status, b"")


def differs(command, script):
    got, expected = compare(command, script)
    return got != expected


def shrink(units, fails, budget):
    """Drops chunks of units, halving the chunk size, while the rest still fails."""
    size = max(1, len(units) // 2)
    while size >= 1 and budget[0] > 0:
        start, changed = 0, False
        while start < len(units) and budget[0] > 0:
            trial = units[:start] + units[start + size:]
            budget[0] -= 1
            if trial != units and fails(trial):
                units, changed = trial, True
            else:
                start += size
        if not changed:
            size //= 2
    return units


def shortest_failing(command, script):
    """A script as short as can be found that still makes teldir and the model differ."""
    budget = [SHRINK_RUNS]

    def by_pieces(split):
        nonlocal script
        pieces = split(script)
        pieces = shrink(pieces, lambda trial: differs(command, b"".join(trial)), budget)
        script = b"".join(pieces)

    by_pieces(lambda data: data.splitlines(keepends=True))  # whole lines
    by_pieces(lambda data: re.findall(rb"\S+\s*|\s+", data))  # words with their white space
    by_pieces(lambda data: [bytes([byte]) for byte in data])  # single bytes
    return script


def difference(got, expected):
    """How what teldir did differs from what the model says, as lines to print."""
    output, status, stderr = got
    model_output, model_status, _ = expected
    lines = [f"exit status: teldir {status!r}, model {model_status!r}"]
    if stderr:
        lines.append(f"teldir's standard error: {shown(stderr)}")
    if output != model_output:
        lines.append("outputs of the model and teldir "
                     + first_difference(model_output, output, ("model", "teldir")))
    return "\n".join(lines)


def report(script, got, expected):
    """Saves the failing script in FAILURE_FILE and prints it, with how teldir failed on it."""
    with open(FAILURE_FILE, "wb") as saved:
        saved.write(script)
    start = script if len(script) <= SHOWN_BYTES else script[:SHOWN_BYTES // 2]
    print(f"shortest failing script ({len(script)} bytes, "
          f"saved in {os.path.abspath(FAILURE_FILE)}), line by line:")
    for line in plain_lines(start.splitlines(keepends=True)):
        print(f"  {line}")
    if start != script:
        print("  ... and its last bytes, line by line:")
        for line in plain_lines(script[-(SHOWN_BYTES // 2):].splitlines(keepends=True)):
            print(f"  {line}")
    print(difference(got, expected))


# What the scripts must reach between them, so that a change to the script maker cannot
# quietly turn the comparison into one of menus alone.
REACHED = {
    "a listed entry": b"\n teldnumber:",
    "an edit that found its entry": b"input new teldnum",
    "a search that found a name": b"\n tel=",
    "a search that found a number": b"\n name=",
    "a search that found nothing": b"no find",
    "a number that no entry has": WRONG_NUMBER,
    "a word that is not a number": NOT_A_NUMBER,
    "a number out of range": OUT_OF_RANGE,
    "a name too long": NAME_TOO_LONG,
    "a full directory": DIRECTORY_FULL,
}
# And what they must type between them: numbers of 20 to 70 digits, numbers ended by a byte
# next to the digits.
TYPED = {
    "a number of 20 to 70 digits": re.compile(
        rb"(?:^|\s)[+-]?(?:0[xX])?[0-9a-fA-F]{20,70}(?:\s|$)"),
    "a number ended by a neighbour of the digits": re.compile(
        rb"(?:^|\s)[+-]?[0-9][0-9a-fA-FxX]*[/:;<=>?@G\[\\`g{]"),
}


def unreached(scripts, results):
    """What no script reached, with a tally of how often each thing was reached."""
    tally = {what: 0 for what in list(REACHED) + list(TYPED)}
    huge = 0
    for script, (_, (model_output, _, _)) in zip(scripts, results):
        for what, text in REACHED.items():
            tally[what] += text in model_output
        for what, pattern in TYPED.items():
            tally[what] += pattern.search(script) is not None
        huge += len(script) > 65536
    print("scripts reaching: " + ", ".join(f"{what} {count}" for what, count in tally.items())
          + f"; scripts over 64 KiB {huge}")
    return [what for what, count in tally.items() if count == 0]


def compare_file(command, path):
    """The failure to print if teldir and the model differ on the bytes of this file, else
    None; only that is kept, as a file's outputs may run to megabytes."""
    got, expected = compare(command, path.read_bytes())
    if got == expected:
        return None
    return f"{path}: teldir and the model differ\n" + difference(got, expected)


def check_files(command, folder, jobs):
    """Runs every file in the folder through teldir and the model; one failure for each file
    on which they differ."""
    paths = sorted(path for path in pathlib.Path(folder).iterdir() if path.is_file())
    if not paths:
        return [f"no files in {folder}"]
    began = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        failures = [found for found in pool.map(lambda path: compare_file(command, path), paths)
                    if found is not None]
    print(f"{len(paths)} files of {folder} compared in {time.monotonic() - began:.1f} s: "
          f"{len(failures)} differ")
    return failures


def check_random(command, seed, count, jobs):
    """Compares count random scripts of this seed; the exit status of the check."""
    rng = random.Random(seed)
    scripts = [ScriptMaker(rng).script() for _ in range(count)]

    began = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        results = list(pool.map(lambda script: compare(command, script), scripts))
    failing = [index for index, (got, expected) in enumerate(results) if got != expected]
    print(f"{count} scripts (seed {seed}) compared in "
          f"{time.monotonic() - began:.1f} s: {len(failing)} differ")
    missing = unreached(scripts, results)
    if missing and count >= ENOUGH_SCRIPTS:
        return finish([f"no script reached: {', '.join(missing)}"])
    if not failing:
        return 0

    first = failing[0]
    print(f"first failing script is number {first} of seed {seed}, "
          f"{len(scripts[first])} bytes; shrinking it")
    shortest = shortest_failing(command, scripts[first])
    again = compare(command, shortest)
    if again[0] == again[1]:  # teldir did not fail the same way twice
        shortest, again = scripts[first], results[first]
    report(shortest, *again)
    return finish(["to see it again, from the top of the tree: "
                   + again_command(seed, first + 1, command)])


def again_command(seed, count, command):
    """The command line that runs the check again on these scripts, from the top of the tree
    that holds this script: each path in command that names a file is given from there."""
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

    def from_top(path):
        path = os.path.abspath(path)
        inside = os.path.commonpath([top, path]) == top
        return os.path.relpath(path, top) if inside else path

    teldir = [from_top(word) if os.path.exists(word) else word for word in command]
    words = ["python3", from_top(__file__), "--seed", str(seed), "--count", str(count), "--"]
    return shlex.join(words + teldir)


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seed", type=int, default=1, help="the random seed (default 1)")
    parser.add_argument("--count", type=int, default=3000,
                        help="how many scripts to compare (default 3000)")
    parser.add_argument("--scripts", metavar="DIR",
                        help="compare on every file in DIR instead of on random scripts")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 2),
                        help="teldir runs at once")
    parser.add_argument("command", nargs="+", help="how to run teldir")
    args = parser.parse_args()

    if args.scripts is not None:
        return finish(check_files(args.command, args.scripts, args.jobs), limit=20)
    return check_random(args.command, args.seed, args.count, args.jobs)


if __name__ == "__main__":
    sys.exit(main())
