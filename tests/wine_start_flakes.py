#!/usr/bin/env python3
"""Tells Wine's start-up flake apart from a failure, among the tests a ctest run failed.

On a loaded machine Wine now and then starts a test program that ends at once with nothing
written, where the same test passes when run again. Given the JUnit file of a ctest run
(ctest --output-junit FILE), this prints each failed test that wrote nothing, one a line, as
its name, a tab, and the seconds its run took. Each failed test that wrote something is named
on standard error, as a failure that no second run may excuse, and the exit status is then 1.

usage: wine_start_flakes.py JUNIT_FILE
"""
import sys
import xml.etree.ElementTree as ElementTree


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    try:
        suite = ElementTree.parse(argv[1]).getroot()
    except (OSError, ElementTree.ParseError) as error:
        print(f"wine: cannot read the tests' results: {error}", file=sys.stderr)
        return 2
    wrote_something = []
    for case in suite.iter("testcase"):
        if case.find("failure") is None:
            continue
        # ctest keeps standard output and standard error together, so this is all it wrote.
        if case.findtext("system-out", default=""):
            wrote_something.append(case.get("name"))
        else:
            print(f"{case.get('name')}\t{float(case.get('time', '0')):.2f}")
    for name in wrote_something:
        print(f"wine: {name} failed having written something, so it is no start-up flake of "
              "Wine's, and runs no second time", file=sys.stderr)
    return 1 if wrote_something else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
