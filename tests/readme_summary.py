#!/usr/bin/env python3
"""Checks the README's summary of what teldir does not do against the manual's BUGS, which say
the same.

usage: readme_summary.py README PAGE

The summary is the section under the heading "## What teldir does not do". Each number in it,
such as a limit, and each text it sets as code, such as a misspelling that teldir keeps, must
stand as a word of its own in the BUGS section of the manual's source (doc/teldir.1.in), once
the roff escapes that print nothing (\\& and \\%) are taken out. So a limit or a text changed
in one and not in the other fails the check. A summary with nothing to check fails too, and so
does a page without BUGS.
"""
import re
import sys

from checks import finish

HEADING = "## What teldir does not do"
BUGS = ".SH BUGS\n"


def claims(readme):
    """Returns the numbers and the code of the README's summary, or None when it has none."""
    if HEADING + "\n" not in readme:
        return None
    section = readme.split(HEADING + "\n", 1)[1].split("\n## ", 1)[0]
    code = re.findall(r"`([^`]+)`", section)
    return code + re.findall(r"\b[0-9]+\b", re.sub(r"`[^`]*`", "", section))


def main():
    if len(sys.argv) != 3:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8") as readme, open(sys.argv[2], encoding="utf-8") as page:
        found = claims(readme.read())
        bugs = page.read().partition(BUGS)[2].split("\n.SH ", 1)[0]
    words = set(re.findall(r"[^\s.,;:()]+", re.sub(r"\\[&%]", "", bugs)))
    if not found:
        return finish([f"{sys.argv[1]} has no summary under \"{HEADING}\" with a number or code"])
    if not words:
        return finish([f"{sys.argv[2]} has no BUGS section"])
    return finish([f"the README's summary names {claim!r}, which the manual's BUGS do not"
                   for claim in found if claim not in words])


if __name__ == "__main__":
    sys.exit(main())
