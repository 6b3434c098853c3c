#!/usr/bin/env python3
"""Checks that the menu, the prompts and the messages that the man page quotes are what teldir
writes, byte for byte.

usage: man_page_texts.py PAGE teldir...

PAGE is the page's source as the build configures it (teldir.1). The check reads from it:
- the menu, the first .EX block of DESCRIPTION, each of its lines ending in a line break;
- every bold text set between two double quotes, \\(dq, as `.RB \\(dq "input telnum" \\(dq`
  quotes a prompt, wherever it stands;
- the tag of each .TP of DIAGNOSTICS, a message, in which an italic word (\\fIreason\\fP)
  stands for the system's reason, any text of one line;
- every other bold text that begins with ***, as the page cites a message in running text,
  every bold text of the opening paragraph of DIAGNOSTICS, and those of BUGS, which cite the
  spellings of the texts.
The lines it reads are the macros .B, .I, .BR, .RB, .IR, .RI, .BI and .IB, whose arguments it
splits as roff does (a quoted argument may hold spaces), and plain text lines, with the font
changes \\fB, \\fI, \\fR and \\fP and the escapes \\(dq, \\(aq, \\e, \\-, \\&, \\%, "\\ " and
\\~; any other escape in a line it reads fails the check, rather than be read wrongly.

Then it runs teldir through sessions that make every text appear: one through every dialogue
and each message of standard output, one that fills the directory, and, for the messages of
standard error, one each with standard input and output one file, with output to /dev/full,
with a directory as input, and under strace with teldir's move of the input's offset made to
fail (as interrupted_calls_test.py makes it, so strace is a prerequisite). teldir with just
"6\\n" as input must write exactly the menu. Every other text must be part of what a session
wrote: on standard error for one that begins with the prefix that the opening paragraph of
DIAGNOSTICS names for standard error ("begin with"), on standard output for the others; a
message of DIAGNOSTICS with a line break after it, but for the one that paragraph names as
ending without ("except for"). A text is found when it is a part of what teldir wrote, so a
quote cut short at either end can still be found; a changed byte in it cannot.

So that the check cannot pass on a page it no longer reads, it fails when it finds fewer texts
of a kind than the page is known to quote (AT_LEAST).
"""
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile

from checks import (FILL_DIRECTORY, TOO_LONG_NAME, Failure, communicate_within, finish,
                    first_difference)
from interrupted_calls_test import ATTEMPTS, CALL, find_call, fixed_layout, traced_run

TIMEOUT = 30

# How many texts of each kind the page quotes today; finding fewer means that the page is no
# longer read as this check expects.
AT_LEAST = {"menu line": 6, "quoted text": 15, "message of DIAGNOSTICS": 10, "cited text": 7}

# A run of text in one font ("B", "I" or "R"), and the line of the page it comes from.
Run = collections.namedtuple("Run", "font text line")
# A text the page quotes: its kind, and its runs.
Text = collections.namedtuple("Text", "kind runs")

# The escapes that print a character, and what each prints.
CHARACTERS = {"(dq": '"', "(aq": "'", "e": "\\", "-": "-", "&": "", "%": "", " ": " ", "~": " "}
FONTS = {"fB": "B", "fI": "I", "fR": "R"}
# The font macros; each names the fonts its arguments alternate between.
FONT_MACROS = {"B", "I", "BR", "RB", "IR", "RI", "BI", "IB"}
ESCAPE = re.compile(r"\\(\(..|f[BIRP]|.)")

# The sessions that make the texts of standard output appear.
EVERY_DIALOGUE = (b"1 5551234 Bob\n4\n5 n Bob\n5 n Zed\n5 t 5551234\n5 t 7\n"
                  b"2 5551234 31 Ann\n2 9\n3 9\n3 31\nx\n99999999999\n1 12 " + TOO_LONG_NAME +
                  b"\n6\n")
FULL_DIRECTORY = FILL_DIRECTORY + b"1 7 Full\n6\n"


def arguments(line, number):
    """Splits the arguments of a macro line as roff does; each keeps its escapes."""
    found, current, in_quotes, at = [], None, False, 0
    while at < len(line):
        char = line[at]
        if char == "\\":
            escape = ESCAPE.match(line, at)
            if escape is None:
                raise Failure(f"line {number}: a backslash at the end of {line!r}")
            current = (current or "") + escape.group()
            at = escape.end()
            continue
        if in_quotes and char == '"':
            if line.startswith('""', at):
                current += '"'
                at += 2
                continue
            in_quotes = False
        elif not in_quotes and char == " ":
            if current is not None:
                found.append(current)
            current = None
        elif current is None and char == '"':
            current, in_quotes = "", True
        else:
            current = (current or "") + char
        at += 1
    if current is not None:
        found.append(current)
    return found


def runs_of(text, font, number):
    """Returns the runs of text, set in font, with its font changes and escapes read."""
    runs, previous, plain, at = [], font, "", 0
    while at < len(text):
        escape = ESCAPE.match(text, at)
        if escape is None:
            plain += text[at]
            at += 1
            continue
        name = escape.group(1)
        at = escape.end()
        if name in CHARACTERS:
            plain += CHARACTERS[name]
            continue
        if name not in FONTS and name != "fP":
            raise Failure(f"line {number}: the escape \\{name} in {text!r} is not one this check "
                          f"reads")
        runs.append(Run(font, plain, number))
        plain = ""
        font, previous = (previous, font) if name == "fP" else (FONTS[name], font)
    runs.append(Run(font, plain, number))
    return [run for run in runs if run.text]


def line_runs(line, number):
    """Returns the runs of one line of the page: a font macro's or a text line's."""
    if not line.startswith("."):
        return runs_of(line, "R", number)
    name, _, rest = line[1:].partition(" ")
    fonts = name
    words = arguments(rest, number)
    if len(fonts) == 1:
        return runs_of(" ".join(words), fonts, number)
    return [run for at, word in enumerate(words)
            for run in runs_of(word, fonts[at % 2], number)]


def joined(runs):
    """Returns the runs with each two of one font next to each other made one."""
    merged = []
    for run in runs:
        if merged and merged[-1].font == run.font:
            merged[-1] = merged[-1]._replace(text=merged[-1].text + run.text)
        else:
            merged.append(run)
    return merged


class Page:
    """The page's sections, each as its lines, numbered from 1."""

    def __init__(self, source):
        self.sections = collections.defaultdict(list)
        section = None
        for number, line in enumerate(source.splitlines(), 1):
            if line.startswith(".SH "):
                section = line[4:].strip('"')
            elif section is not None and not line.startswith('.\\"'):
                self.sections[section].append((number, line))

    def paragraphs(self, section):
        """Yields each paragraph of section as (the macro that starts it, its lines), the lines
        as (number, line); a .TP's tag is the first of its lines. An example is no paragraph."""
        macro, lines, example = None, [], False
        for number, line in self.sections[section]:
            name = line[1:].split(" ")[0] if line.startswith(".") else None
            if name in ("PP", "TP", "IP", "SS"):
                if lines:
                    yield macro, lines
                macro, lines = name, []
            elif name in ("EX", "EE"):
                example = name == "EX"
            elif not example and (name is None or name in FONT_MACROS):
                lines.append((number, line))
        if lines:
            yield macro, lines

    def example(self, section):
        """Returns the lines of the first .EX block of section, their escapes read."""
        lines = self.sections[section]
        starts = [at for at, (_, line) in enumerate(lines) if line == ".EX"]
        if not starts:
            raise Failure(f"the page's {section} shows no .EX block")
        shown_lines = []
        for number, line in lines[starts[0] + 1:]:
            if line == ".EE":
                return shown_lines
            if line.startswith("."):
                raise Failure(f"line {number}: the macro {line!r} in an example")
            shown_lines.append("".join(run.text for run in runs_of(line, "R", number)))
        raise Failure(f"the .EX block of {section} has no .EE")


def paragraph_runs(lines):
    """Returns the runs of the lines of a paragraph, as roff joins them: with a space between
    two lines."""
    runs = []
    for number, line in lines:
        if runs:
            runs.append(Run("R", " ", number))
        runs += line_runs(line, number)
    return joined(runs)


def bold_after(runs, words):
    """Returns the text of the bold run right after the roman text that ends with words, or
    None."""
    for before, run in zip(runs, runs[1:]):
        if before.font == "R" and run.font == "B" and \
                " ".join(before.text.split()).endswith(words):
            return run.text
    return None


def quoted(runs):
    """Returns each bold run that stands between two double quotes."""
    return [run for before, run, after in zip(runs, runs[1:], runs[2:])
            if run.font == "B" and before.font == "R" and before.text.endswith('"') and
            after.font == "R" and after.text.startswith('"')]


def texts_of(page):
    """Returns (the menu's lines, the texts, the prefix of standard error's messages, the
    message that ends without a line break) that the page quotes."""
    menu = page.example("DESCRIPTION")
    texts, seen = [], set()

    def add(kind, runs):
        key = tuple((run.font, run.text, run.line) for run in runs)
        if key not in seen:
            seen.add(key)
            texts.append(Text(kind, runs))

    every = {section: list(page.paragraphs(section)) for section in page.sections}
    for paragraphs in every.values():
        for _, lines in paragraphs:
            for run in quoted(paragraph_runs(lines)):
                add("quoted text", [run])
    diagnostics = every["DIAGNOSTICS"]
    if not diagnostics or diagnostics[0][0] is not None:
        raise Failure("the page's DIAGNOSTICS has no opening paragraph")
    opening = paragraph_runs(diagnostics[0][1])
    to_standard_error = bold_after(opening, "begin with")
    without_line_break = bold_after(opening, "line break, except for")
    if to_standard_error is None or without_line_break is None:
        raise Failure("the opening paragraph of DIAGNOSTICS no longer says which messages begin "
                      "with what (\"begin with\") and which one ends without a line break "
                      "(\"except for\")")
    for macro, lines in diagnostics:
        if macro == "TP":
            add("message of DIAGNOSTICS", joined(line_runs(lines[0][1], lines[0][0])))
    for run in opening:
        if run.font == "B":
            add("cited text", [run])
    for section, paragraphs in every.items():
        for _, lines in paragraphs:
            for run in paragraph_runs(lines):
                if run.font == "B" and (run.text.startswith("***") or section == "BUGS"):
                    add("cited text", [run])
    return menu, texts, to_standard_error, without_line_break


def run_teldir(command, stdin, stdout=subprocess.PIPE):
    """Runs teldir with stdin as its standard input, the bytes typed or a file, and the stdout
    given; returns (what it wrote to a pipe for its output, its standard error)."""
    typed = stdin if isinstance(stdin, bytes) else None
    teldir = subprocess.Popen(command, stdin=subprocess.PIPE if typed is not None else stdin,
                              stdout=stdout, stderr=subprocess.PIPE)
    output, errors = communicate_within(teldir, TIMEOUT, typed)
    return output or b"", errors


def seek_error(command, folder):
    """Returns teldir's standard error when the move of its input's offset after a 6 fails."""
    given = b"6\n"
    layout = fixed_layout()
    for _ in range(ATTEMPTS):
        *_, calls = traced_run(command, given, "file", folder, layout)
        found = find_call(calls, "lseek", 0, 1, len(given))
        if found is None:
            raise Failure("teldir did not move its input's offset after a 6, so no move of it "
                          "could be made to fail")
        _, datagrams, _, calls = traced_run(command, given, "file", folder, layout,
                                            [f"{found[0]}:error=EINVAL:when={found[1]}"])
        injected = [CALL.match(line).groups() for *_, line in calls
                    if line.endswith(b"(INJECTED)")]
        if injected == [(found[0].encode(), b"0")]:
            return b"".join(datagrams)
    raise Failure(f"in {ATTEMPTS} attempts strace did not make teldir's move of the input's "
                  f"offset fail, but {injected}")


def sessions(command):
    """Runs the sessions; returns (the output of a session of "6\\n", the outputs of all, the
    standard errors of all)."""
    outputs, errors = [], []
    for typed in (b"6\n", EVERY_DIALOGUE, FULL_DIRECTORY):
        output, error = run_teldir(command, typed)
        outputs.append(output)
        errors.append(error)
    with tempfile.TemporaryDirectory() as folder:
        same = os.path.join(folder, "same")
        with open(same, "wb") as file:
            file.write(b"6\n")
        with open(same, "r+b") as both:
            errors.append(run_teldir(command, both, stdout=both)[1])
        with open(same, "rb") as script, open("/dev/full", "wb") as full:
            errors.append(run_teldir(command, script, stdout=full)[1])
        directory = os.open(folder, os.O_RDONLY)
        try:
            errors.append(run_teldir(command, directory)[1])
        finally:
            os.close(directory)
        errors.append(seek_error(command, folder))
    return outputs[0], outputs, errors


def pattern(runs):
    """Returns a pattern of bytes for a text's runs: the bold and roman ones as they are, an
    italic one as any text of one line."""
    return b"".join(rb"[^\n]+" if run.font == "I" else re.escape(run.text.encode("latin-1"))
                    for run in runs)


def longest_found(text, written):
    """Returns the longest start of text that is part of one of written."""
    for end in range(len(text), 0, -1):
        if any(text[:end] in output for output in written):
            return text[:end]
    return b""


def check(page, command):
    """Returns what the page quotes that teldir does not write."""
    menu, texts, to_standard_error, without_line_break = texts_of(page)
    counts = collections.Counter(text.kind for text in texts)
    counts["menu line"] = len(menu)
    failures = [f"{kind}: the page has {counts[kind]}, fewer than the {least} it is known to "
                f"have, so this check no longer reads it as it should"
                for kind, least in AT_LEAST.items() if counts[kind] < least]
    menu_written, outputs, errors = sessions(command)
    page_menu = "".join(line + "\n" for line in menu).encode("latin-1")
    if menu_written != page_menu:
        failures.append("the menu of DESCRIPTION and what teldir writes " +
                        first_difference(page_menu, menu_written, ("the page", "teldir")))
    for text in texts:
        literal = "".join(run.text for run in text.runs)
        on_error = literal.startswith(to_standard_error)
        written = errors if on_error else outputs
        wanted = pattern(text.runs)
        if text.kind == "message of DIAGNOSTICS" and literal != without_line_break:
            wanted += b"\n"
        if any(re.search(wanted, output) for output in written):
            continue
        where = "standard error" if on_error else "standard output"
        start = longest_found(literal.encode("latin-1"), written)
        failures.append(f"line {text.runs[0].line}: the {text.kind} {literal!r} is not in what "
                        f"teldir writes to {where}; the most of its start that teldir writes is "
                        f"{start.decode('latin-1')!r}")
    if not failures:
        print(f"the menu of {len(menu)} lines and the {len(texts)} texts that the page quotes are "
              f"what teldir writes")
    return failures


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    if shutil.which("strace") is None:
        return finish(["strace is not installed; it is needed to make a move of the offset "
                       "fail"])
    with open(sys.argv[1], encoding="utf-8") as source:
        page = Page(source.read())
    try:
        return finish(check(page, sys.argv[2:]))
    except Failure as failure:
        return finish([str(failure)])


if __name__ == "__main__":
    sys.exit(main())
