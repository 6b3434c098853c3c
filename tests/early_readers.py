#!/usr/bin/env python3
"""Names each pipeline in the scripts given that feeds a reader which may stop before its writer
is done: grep with -q, -m or -l, head, a sed script that quits, an awk program that exits.
Under `set -o pipefail` such a pipeline fails now and then although the reader found its answer,
as the writer dies of SIGPIPE. A pipeline spread over several lines counts as one, and so does
one in a command substitution or a quoted string. A Python script's shell commands are its
string literals, each read as shell. Exits 1 naming FILE:LINE of each reader found, 0 if there
is none, and 2 on bad usage.

    python3 tests/early_readers.py SCRIPT...
"""
import io
import re
import shlex
import sys
import tokenize

HEREDOC = re.compile(r"<<-?\s*(['\"]?)([A-Za-z_][A-Za-z0-9_]*)\1")
# A sed command that quits: q or Q, after an address or the start of a command.
SED_QUIT = re.compile(r"(^|[;{}\n0-9$/])\s*[qQ]\s*[0-9]*\s*($|[;}\n])")


def stages(text):
    """Yields (offset, words) for each command that a single | feeds in the shell text given,
    at any depth of $( ), ( ) or <( ), offset being where the command starts."""
    # Each open level keeps where its current command starts, whether a | feeds it, and the
    # quote that it opened in, to which its ) returns.
    levels = [[0, False, None]]
    quote = None
    heredocs = []
    found = []

    def end_command(next_start, piped):
        if levels[-1][1]:
            found.append(levels[-1][0])
        levels[-1][:2] = [next_start, piped]

    at = 0
    n = len(text)
    while at < n:
        char = text[at]
        if quote == "'":
            if char == "'":
                quote = None
        elif char == "\\":
            at += 1
        elif quote == '"' and char == '"':
            quote = None
        elif quote == '"' and not text.startswith("$(", at):
            pass
        elif char in "'\"":
            quote = char
        elif char == "#" and (at == 0 or text[at - 1] in " \t\n;(|&"):
            at = text.find("\n", at)
            at = n if at < 0 else at
            continue
        elif text.startswith("<<<", at):
            at += 3
            continue
        elif HEREDOC.match(text, at):
            match = HEREDOC.match(text, at)
            heredocs.append(match.group(2))
            at = match.end()
            continue
        elif text.startswith(("$(", "<(", ">("), at) or char == "(":
            at += 1 if char == "(" else 2
            levels.append([at, False, quote])
            quote = None
            continue
        elif char == ")" and len(levels) > 1:
            end_command(at, False)
            quote = levels.pop()[2]
        elif text.startswith(("||", "&&", ";;"), at):
            end_command(at + 2, False)
            at += 2
            continue
        elif char == "|":
            end_command(at + 1 + text.startswith("|&", at), True)
        elif char in ";&":
            end_command(at + 1, False)
        elif char == "\n":
            # A newline right after a | or && goes on with the same pipeline.
            if text[levels[-1][0]:at].strip():
                end_command(at + 1, False)
            else:
                levels[-1][0] = at + 1
            while heredocs:
                tag = heredocs.pop(0)
                end = re.compile(r"^\s*" + re.escape(tag) + r"$", re.M).search(text, at + 1)
                at = n if end is None else end.end()
        at += 1
    end_command(n, False)
    for start in found:
        yield start, command_words(text, start)


def command_words(text, start):
    """Returns the words of the simple command that starts at offset start, up to the first
    operator that ends it."""
    lexer = shlex.shlex(text[start:].replace("\\\n", " "), posix=True,
                        punctuation_chars=";&|()<>\n")
    lexer.whitespace = " \t"
    lexer.whitespace_split = True
    lexer.commenters = ""
    words = []
    try:
        for word in lexer:
            if word and set(word) <= set(";&|()\n"):
                break
            words.append(word)
    except ValueError:
        pass
    return words


def early_reader(words):
    """Returns what the command of the words given is, when it is a reader that may stop before
    the end of its input; else None."""
    while words and (words[0] in ("!", "command", "env", "time") or
                     re.match(r"^[A-Za-z_][A-Za-z0-9_]*=", words[0])):
        words = words[1:]
    if not words:
        return None
    program, arguments = words[0].rsplit("/", 1)[-1], words[1:]
    if program in ("grep", "egrep", "fgrep"):
        words = iter(arguments)
        for word in words:
            if word == "--" or not word.startswith("-"):
                break
            if word in ("--quiet", "--silent", "--files-with-matches",
                        "--files-without-match") or word.startswith("--max-count"):
                return f"grep {word}"
            for at, letter in enumerate(word[1:] if word[1:2] != "-" else ""):
                if letter in "qlLm":
                    return f"grep -{letter}"
                if letter in "efABCd":
                    # The rest of the word, or else the next word, is the option's argument.
                    if at == len(word) - 2:
                        next(words, None)
                    break
        return None
    if program == "head":
        return "head"
    if program == "sed":
        scripts = [arguments[i + 1] for i, word in enumerate(arguments[:-1]) if word == "-e"]
        if not scripts:
            scripts = [word for word in arguments if not word.startswith("-")][:1]
        if any(SED_QUIT.search(script) for script in scripts):
            return "a sed script that quits"
        return None
    if program in ("awk", "gawk", "mawk"):
        programs = [word for word in arguments if not word.startswith("-")]
        if programs and re.search(r"\bexit\b", programs[0]):
            return "an awk program that exits"
    return None


def shell_texts(path, source):
    """Yields (line, text) of each piece of shell in the file: the whole of a shell script, or
    each string literal of a Python one."""
    if source.startswith("#!") and "python" in source.splitlines()[0]:
        for token in tokenize.generate_tokens(io.StringIO(source).readline):
            if token.type == tokenize.STRING:
                literal = re.sub(r"^[A-Za-z]*('''|\"\"\"|'|\")", "", token.string)
                yield token.start[0], literal[:-len(re.match(r"^[A-Za-z]*('''|\"\"\"|'|\")",
                                                             token.string).group(1))]
    else:
        yield 1, source


def main():
    if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
        print("usage: python3 tests/early_readers.py SCRIPT...", file=sys.stderr)
        return 2
    found = []
    for path in sys.argv[1:]:
        with open(path, encoding="utf-8") as script:
            source = script.read()
        for first_line, text in shell_texts(path, source):
            for start, words in stages(text):
                reader = early_reader(words)
                if reader:
                    line = first_line + text.count("\n", 0, start)
                    found.append(f"{path}:{line}: a pipe feeds {reader}, which may stop before "
                                 f"its writer is done, and under pipefail the writer's SIGPIPE "
                                 f"then fails the pipeline; give it a here-string or a file, or "
                                 f"let it read to the end")
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
