#!/usr/bin/env python3
"""Checks the README's example session against teldir: it must be what a terminal shows.

The session is the first ```text block under the heading "## An example session": teldir's
output with what the user typed after each prompt, echoed by the terminal, each typed line
ending in a line break. Run on the input typed so far and then the end of input, teldir writes
exactly what it writes before it waits for the next line, so the session can be rebuilt line by
line: after the output due, the rest of that line of the session is what was typed next. Every
byte of teldir's output must then stand in the session as it does, the last line typed must
end the session, and teldir must exit 0 with nothing on standard error.
"""
import argparse
import sys

from checks import finish, first_difference, run_bounded

HEADING = "## An example session"


def session(readme):
    """Returns the example session of the README's text, or None when it has none."""
    lines = readme.splitlines(keepends=True)
    if HEADING + "\n" not in lines:
        return None
    start = lines.index(HEADING + "\n")
    try:
        opening = next(n for n in range(start, len(lines)) if lines[n] == "```text\n")
        closing = lines.index("```\n", opening + 1)
    except (StopIteration, ValueError):
        return None
    return "".join(lines[opening + 1:closing]).encode()


def output_for(command, typed, windows_line_breaks):
    """Runs teldir on the bytes typed and returns its output, or raises with what went wrong."""
    run = run_bounded(command, typed, 30)
    if run.returncode != 0 or run.stderr:
        raise RuntimeError(f"on input {typed!r} teldir exited {run.returncode} with standard "
                           f"error {run.stderr!r}")
    return run.stdout.replace(b"\r\n", b"\n") if windows_line_breaks else run.stdout


def check(command, shown, windows_line_breaks=False):
    """Returns what is wrong with the session shown, as lines to print; none when it is right."""
    typed = b""
    before = b""
    at = 0
    try:
        while True:
            written = output_for(command, typed, windows_line_breaks)
            new = written[len(before):]
            if not written.startswith(before) or shown[at:at + len(new)] != new:
                line = shown[:at].count(b"\n") + 1
                return [f"from line {line} of the session on, after the input {typed!r}, the "
                        "README and teldir " + first_difference(shown[at:at + len(new)], new,
                                                              ("README", "teldir"), 40)]
            at += len(new)
            before = written
            if at == len(shown):
                break
            end = shown.find(b"\n", at)
            if end < 0:
                return [f"the session ends in {shown[at:]!r}, which teldir did not write and "
                        "no line break ends as typed"]
            typed += shown[at:end + 1]
            at = end + 1
        # The session must end as teldir does, at the 6, not where teldir would wait for more.
        if output_for(command, typed + b"4\n", windows_line_breaks) != before:
            return [f"the session ends where teldir waits for more input, after {typed!r}"]
    except RuntimeError as error:
        return [str(error)]
    return []


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("readme", help="the README")
    parser.add_argument("--windows-line-breaks", action="store_true",
                        help="teldir runs on Windows and writes each line break as \\r\\n")
    parser.add_argument("command", nargs="+", help="how to run teldir")
    args = parser.parse_args()
    with open(args.readme, encoding="utf-8") as readme:
        shown = session(readme.read())
    if shown is None:
        return finish([f"{args.readme} has no ```text block under \"{HEADING}\""])
    return finish(check(args.command, shown, args.windows_line_breaks))


if __name__ == "__main__":
    sys.exit(main())
