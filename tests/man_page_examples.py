#!/usr/bin/env python3
"""Runs the piped sessions shown in the man page and compares teldir's output with the page.

An example is a .EX block whose first line is `$ printf 'INPUT' | teldir`; the lines after it,
up to .EE, are the output the page promises, and teldir must write exactly those. On Windows
teldir writes each line break as "\\r\\n", which is turned back into "\\n" before the comparison.
"""
import argparse
import re
import sys

from checks import finish
from run_transcript import add_run_arguments, failures

COMMAND = re.compile(r"^\$ printf '([^']*)' \| teldir$")

# The roff escapes the page uses inside examples, and what each prints.
ESCAPES = [("\\&", ""), ("\\(aq", "'"), ("\\(dq", '"'), ("\\-", "-"), ("\\e", "\\")]


def unescape(line):
    for escape, text in ESCAPES:
        line = line.replace(escape, text)
    return line


def examples(page):
    """Yields (input, expected output) for each piped session shown in the page."""
    lines = [line.rstrip("\n") for line in page.splitlines()]
    for start, line in enumerate(lines):
        if line != ".EX" or start + 1 >= len(lines):
            continue
        command = COMMAND.match(unescape(lines[start + 1]))
        if command is None:
            continue
        end = lines.index(".EE", start)
        shown = "".join(unescape(text) + "\n" for text in lines[start + 2 : end])
        # printf's escapes; the examples need no more than the line break.
        typed = command.group(1).replace("\\n", "\n")
        yield typed, shown


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("page", help="the man page source")
    add_run_arguments(parser)
    args = parser.parse_args()

    with open(args.page, encoding="utf-8") as source:
        cases = list(examples(source.read()))
    if not cases:
        print(f"{args.page} shows no `$ printf '...' | teldir` example")
        return 1

    found = []
    for typed, shown in cases:
        wrong = failures(args.command, typed.encode(), shown.encode("latin-1"),
                         args.windows_line_breaks)
        if wrong:
            found += [f"for input {typed!r}, as the page shows it:"] + wrong
    return finish(found)


if __name__ == "__main__":
    sys.exit(main())
