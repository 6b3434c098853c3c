#!/usr/bin/env python3
"""Checks that the model writes every transcript's output byte for byte and exits 0.

The transcripts are reviewed examples of teldir's behaviour; a model that fails one of them
is wrong, and its differential check against teldir would prove nothing.
"""
import argparse
import pathlib
import sys

import teldir_model

DEFAULT_DIR = pathlib.Path(__file__).resolve().parent.parent / "transcripts"


def first_difference(expected, actual):
    """The offset of the first byte where the two differ."""
    for offset, (a, b) in enumerate(zip(expected, actual)):
        if a != b:
            return offset
    return min(len(expected), len(actual))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("directory", nargs="?", type=pathlib.Path, default=DEFAULT_DIR,
                        help="the folder of NAME.in / NAME.out pairs")
    args = parser.parse_args()

    inputs = sorted(args.directory.glob("*.in"))
    if not inputs:
        print(f"no transcripts in {args.directory}")
        return 1
    failed = 0
    for given in inputs:
        expected = given.with_suffix(".out").read_bytes()
        output, status = teldir_model.run(given.read_bytes())
        if output == expected and status == 0:
            continue
        failed += 1
        at = first_difference(expected, output)
        print(f"{given.stem}: the model differs at byte {at}, exit status {status}")
        print(f"  expected {expected[max(0, at - 40):at + 40]!r}")
        print(f"  model    {output[max(0, at - 40):at + 40]!r}")
    print(f"{len(inputs) - failed} of {len(inputs)} transcripts reproduced by the model")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
