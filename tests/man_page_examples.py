#!/usr/bin/env python3
"""Runs the piped sessions shown in the man page and compares teldir's output with the page.

An example is a .EX block whose first line is `$ printf 'INPUT' | teldir`; the lines after it,
up to .EE, are the output the page promises, and teldir must write exactly those. With --html
the page is the HTML that mandoc makes of it, where an example is such a <pre> block. On Windows
teldir writes each line break as "\\r\\n", which is turned back into "\\n" before the comparison.
"""
import argparse
import html
import re
import sys

from checks import finish
from run_transcript import add_run_arguments, failures

COMMAND = re.compile(r"^\$ printf '([^']*)' \| teldir$")

# The roff escapes the page uses inside examples, and what each prints.
ESCAPES = [("\\&", ""), ("\\(aq", "'"), ("\\(dq", '"'), ("\\-", "-"), ("\\e", "\\")]


def unescape(line):
    # A blank line inside an example is written .sp, as mandoc's HTML drops an empty one.
    if line == ".sp":
        return ""
    for escape, text in ESCAPES:
        line = line.replace(escape, text)
    return line


def printed(command):
    """What the example's printf writes, given the match of its command line."""
    # printf's escapes; the examples need no more than the line break.
    return command.group(1).replace("\\n", "\n")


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
        yield printed(command), shown


def html_examples(page):
    """Yields (input, expected output) for each piped session shown in mandoc's HTML."""
    for block in re.findall(r"<pre>(.*?)</pre>", page, re.DOTALL):
        text = html.unescape(re.sub(r"<[^>]*>", "", block))
        first, _, shown = text.partition("\n")
        command = COMMAND.match(first)
        if command is not None:
            yield printed(command), shown


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--html", action="store_true", help="the page is mandoc's HTML")
    parser.add_argument("page", help="the man page source, or its HTML with --html")
    add_run_arguments(parser)
    args = parser.parse_args()

    with open(args.page, encoding="utf-8") as source:
        cases = list((html_examples if args.html else examples)(source.read()))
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
