#!/usr/bin/env python3
"""Tells Wine's start-up flake apart from a failure, in a ctest run under Wine.

On a loaded machine Wine now and then starts a test program that ends at once with nothing
written, where the same program does its work when started again. This reads what ctest left
of a failed run and prints each run of a test program that failed having written nothing, one a
line, as what was run, a tab, and how it ended. Each that failed having written something is
named on standard error, as a failure that no second run may excuse, and the exit status is
then 1; it is 1 too when nothing in the file failed.

usage: wine_start_flakes.py JUNIT_FILE      the tests of ctest --output-junit JUNIT_FILE
       wine_start_flakes.py --listing LOG   the listing of the tests, by ctest --show-only,
                                            whose output and errors LOG holds
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

# How CMake's GoogleTestAddTests.cmake tells that a test program failed to list its tests; its
# output is indented by 4 spaces and then 2 more, and stops at the call stack.
LISTING_FAILED = re.compile(r"Error running test executable\.\n\s*Path: '(?P<path>.*)'\n"
                            r"\s*Result: (?P<result>.*)\n\s*Output:\n(?P<output>.*?)\n"
                            r"Call Stack", re.S)


def failed_tests(junit_file):
    """Yields the name, how it ended, and the output of each test that failed in junit_file."""
    suite = ElementTree.parse(junit_file).getroot()
    for case in suite.iter("testcase"):
        if case.find("failure") is not None:
            # ctest keeps standard output and standard error together, so this is all it wrote.
            yield (case.get("name"), f"failed after {float(case.get('time', '0')):.2f} s",
                   case.findtext("system-out", default=""))


def failed_listings(log_file):
    """Yields the command, how it ended, and the output of each listing that failed in log."""
    with open(log_file, encoding="utf-8", errors="replace") as log:
        text = log.read()
    for failure in LISTING_FAILED.finditer(text):
        yield (failure["path"], f"ended with result {failure['result']}",
               failure["output"].strip())


def main(argv):
    if len(argv) == 2 and not argv[1].startswith("-"):
        failures = failed_tests
    elif len(argv) == 3 and argv[1] == "--listing":
        failures = failed_listings
    else:
        print(__doc__[__doc__.index("usage:"):].rstrip(), file=sys.stderr)
        return 2
    try:
        found = list(failures(argv[-1]))
    except (OSError, ElementTree.ParseError) as error:
        print(f"wine: cannot read what ctest left: {error}", file=sys.stderr)
        return 1
    wrote_something = [name for name, _, output in found if output]
    for name, ended, output in found:
        if not output:
            print(f"{name}\t{ended}")
    for name in wrote_something:
        print(f"wine: {name} failed having written something, so it is no start-up flake of "
              "Wine's, and runs no second time", file=sys.stderr)
    if not found:
        print(f"wine: ctest failed, but {argv[-1]} shows nothing that failed", file=sys.stderr)
    return 1 if wrote_something or not found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
