#!/usr/bin/env python3
"""Checks that the model writes every transcript's output byte for byte and exits 0.

The transcripts are reviewed examples of teldir's behaviour; a model that fails one of them
is wrong, and its differential check against teldir would prove nothing.
"""
import argparse
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))

import teldir_model  # noqa: E402  (found through the path above, as checks is)
from checks import finish, first_difference  # noqa: E402

DEFAULT_DIR = pathlib.Path(__file__).resolve().parent.parent / "transcripts"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("directory", nargs="?", type=pathlib.Path, default=DEFAULT_DIR,
                        help="the folder of NAME.in / NAME.out pairs")
    args = parser.parse_args()

    inputs = sorted(args.directory.glob("*.in"))
    if not inputs:
        print(f"no transcripts in {args.directory}")
        return 1
    failures = []
    for given in inputs:
        expected = given.with_suffix(".out").read_bytes()
        output, status = teldir_model.run(given.read_bytes())
        if output != expected or status != 0:
            failures.append(f"{given.stem}: the model ends with exit status {status}; the "
                            "transcript and the model "
                            + (first_difference(expected, output, ("transcript", "model"), 40)
                               or "write the same"))
    print(f"{len(inputs) - len(failures)} of {len(inputs)} transcripts reproduced by the model")
    return finish(failures)


if __name__ == "__main__":
    sys.exit(main())
