#!/usr/bin/env python3
"""Writes a deterministic, valid teldir session of N commands, from a seed, to standard output.

The mix is drawn as 30% inserts, 15% edits, 20% deletes, 15% searches by name, 19% by number
and 1% listings, with most keys present. The table is kept between 200 and 399 entries (the
first 200 commands fill it). An insert drawn when the table is full becomes a delete, so over
a long session inserts and deletes come out at about 25% each: a table that stays within bounds
must lose entries as fast as it gains them. Numbers are decimal, 7 to 8 digits; names are 3 to
12 letters. Each command's answers are on one line, and the session ends with 6.
"""
import argparse
import random
import string
import sys

LOW, HIGH = 200, 399


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("commands", type=int, help="how many commands, the final 6 included")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    rng = random.Random(args.seed)
    tels = []  # the numbers held, in slot order: unique, so every lookup is unambiguous
    names = []
    in_use = set()

    def missing_tel():
        while True:
            tel = rng.randrange(1_000_000, 100_000_000)
            if tel not in in_use:
                return tel

    def new_tel():
        tel = missing_tel()
        in_use.add(tel)
        return tel

    def new_name():
        return "".join(rng.choice(string.ascii_letters) for _ in range(rng.randint(3, 12)))

    def some_tel():
        # Most keys looked up are present; the rest are numbers nobody has.
        return rng.choice(tels) if rng.random() < 0.9 else missing_tel()

    lines = []
    for _ in range(args.commands - 1):
        roll = rng.random()
        if len(tels) < LOW or (roll < 0.30 and len(tels) < HIGH):
            tel, name = new_tel(), new_name()
            tels.append(tel)
            names.append(name)
            lines.append(f"1 {tel} {name}")
        elif roll < 0.50:
            tel = some_tel() if len(tels) > LOW else missing_tel()
            if tel in tels:
                slot = tels.index(tel)
                del tels[slot], names[slot]
                in_use.discard(tel)
            lines.append(f"3 {tel}")
        elif roll < 0.65:
            tel = some_tel()
            if tel in tels:
                slot = tels.index(tel)
                tels[slot], names[slot] = new_tel(), new_name()
                in_use.discard(tel)
                lines.append(f"2 {tel} {tels[slot]} {names[slot]}")
            else:
                lines.append(f"2 {tel}")
        elif roll < 0.80:
            name = rng.choice(names) if rng.random() < 0.9 else new_name()
            lines.append(f"5 n {name}")
        elif roll < 0.99:
            lines.append(f"5 t {some_tel()}")
        else:
            lines.append("4")
    lines.append("6")
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
