#!/usr/bin/env python3
"""An executable model of teldir's whole console dialogue, written from its rules alone.

run(data) takes everything typed, as bytes, and returns (output bytes, exit status). Run as a
script, it reads standard input to its end and writes the output to standard output.

The model is meant to be read next to the rules, not to be fast: the input is one bytes
object, reading is an index into it, and the directory is a Python list of [tel, name]. Only
the runs of white space, of digits and of word bytes are matched by patterns, so that a token
of a few hundred kilobytes costs no more than a short one.

Choices the rules leave open, made here:
- A word is every byte up to the next white space (space, \\t, \\n, \\v, \\f, \\r) or the
  end of input. Every other byte, a zero byte or a byte above 127 included, is a byte of the
  word, and a name's length is the number of bytes typed.
- A name is kept in a zero-terminated field, so a zero byte typed inside a word ends the
  name there: "a\\0b" is stored, written and compared as "a". The same holds for the word
  sought by a name search, unless the typed word is longer than 29 bytes; such a word finds
  nothing.
"""
import re
import sys

WHITE_SPACE = b" \t\n\v\f\r"
DECIMAL = b"0123456789"
OCTAL = b"01234567"
HEX = b"0123456789abcdefABCDEF"
WHITE_RUN = re.compile(rb"[ \t\n\v\f\r]*")
WORD = re.compile(rb"[^ \t\n\v\f\r]*")
DECIMAL_RUN = re.compile(rb"[0-9]*")
OCTAL_RUN = re.compile(rb"[0-7]*")
HEX_RUN = re.compile(rb"[0-9a-fA-F]*")
INT32_MIN = -(2**31)
INT32_MAX = 2**31 - 1
NAME_MAX = 29  # the name field holds 30 bytes with its terminating zero
ENTRIES_MAX = 399  # slots 1 to 399 of a 400-slot table

MENU = (
    b"insert : 1\n"
    b"update   : 2 \n"
    b"delete  :3\n"
    b"display  all  :4\n"
    b"search  :5\n"
    b" exit  from  program :6 \n"
)
WRONG_NUMBER = b"***wrong tel number***\n"
NOT_A_NUMBER = b"***not a number***\n"
OUT_OF_RANGE = b"***number out of range***\n"
NAME_TOO_LONG = b"***name too long***\n"
DIRECTORY_FULL = b"***directory full***\n"
SEARCH = b"serach by name press n or serach by tel press t"


class EndOfInput(Exception):
    """A read found nothing but white space before the end of input."""


class Refused(Exception):
    """A typed value cannot be used; the message says why, and the dialogue ends."""

    def __init__(self, message):
        super().__init__(message)
        self.message = message


class Console:
    """The typed bytes with a read position, and the bytes written so far."""

    def __init__(self, data):
        self.data = bytes(data)
        self.pos = 0
        self.output = bytearray()

    def write(self, text):
        self.output += text

    def peek(self, offset=0):
        """The byte offset places ahead, or None past the end."""
        at = self.pos + offset
        return self.data[at] if at < len(self.data) else None

    def take(self, pattern):
        """The bytes from the read position that match the pattern, now read."""
        found = pattern.match(self.data, self.pos)
        self.pos = found.end()
        return found.group()

    def skip_white_space(self):
        self.take(WHITE_RUN)
        if self.peek() is None:
            raise EndOfInput()

    def take_word(self):
        return self.take(WORD)

    def read_number(self):
        """An integer: optional sign, then 0x/0X hex, 0 octal or decimal digits."""
        self.skip_white_space()
        sign = 1
        first = self.peek()
        if first in b"+-" and self.peek(1) is not None and self.peek(1) in DECIMAL:
            sign = -1 if first == ord("-") else 1
            self.pos += 1
        elif first not in DECIMAL:
            self.take_word()  # the whole word is dropped
            raise Refused(NOT_A_NUMBER)

        if self.peek() == ord("0"):
            self.pos += 1
            following = self.peek()
            if following is not None and following in b"xX" and self.peek(1) is not None \
                    and self.peek(1) in HEX:
                self.pos += 1
                base, digits = 16, HEX_RUN
            elif following is not None and following in OCTAL:
                base, digits = 8, OCTAL_RUN
            else:
                return 0  # a lone 0; what follows stays unread
        else:
            base, digits = 10, DECIMAL_RUN

        # Every digit is read, however many; past a dozen significant digits the value is
        # beyond 32 bits in any base, so there is no need to work it out.
        significant = self.take(digits).lstrip(b"0")
        if len(significant) > 12:
            raise Refused(OUT_OF_RANGE)
        value = sign * int(significant or b"0", base)
        if not INT32_MIN <= value <= INT32_MAX:
            raise Refused(OUT_OF_RANGE)
        return value

    def read_word(self):
        self.skip_white_space()
        return self.take_word()

    def read_name(self):
        """A word that must fit the name field, as the field holds it."""
        word = self.read_word()
        if len(word) > NAME_MAX:
            raise Refused(NAME_TOO_LONG)
        return as_stored(word)

    def read_char(self):
        self.skip_white_space()
        char = self.data[self.pos]
        self.pos += 1
        return char


def as_stored(word):
    """The word as a zero-terminated field holds it: up to its first zero byte."""
    return word.split(b"\0", 1)[0]


def find_entry(entries, tel):
    """The index of the earliest entry with this number, or None."""
    for index, (entry_tel, _) in enumerate(entries):
        if entry_tel == tel:
            return index
    return None


def insert_entry(console, entries):
    console.write(b"input telnum")
    tel = console.read_number()
    console.write(b"input name")
    name = console.read_name()
    if len(entries) >= ENTRIES_MAX:
        raise Refused(DIRECTORY_FULL)
    entries.append([tel, name])


def edit_entry(console, entries):
    console.write(b"input teldnumber for edit")
    index = find_entry(entries, console.read_number())
    if index is None:
        raise Refused(WRONG_NUMBER)
    console.write(b"input new teldnum")
    tel = console.read_number()
    console.write(b"input new name")
    name = console.read_name()
    entries[index] = [tel, name]  # both or, when refused above, neither


def delete_entry(console, entries):
    console.write(b"input teldnumber for delete")
    index = find_entry(entries, console.read_number())
    if index is None:
        raise Refused(WRONG_NUMBER)
    del entries[index]


def display_all(console, entries):
    for tel, name in entries:
        console.write(b"\n teldnumber:" + str(tel).encode() + b" name: " + name)
        console.write(b"\n ****************\n")


def search_entries(console, entries):
    console.write(SEARCH)
    if console.read_char() == ord("n"):
        console.write(b"input name ")
        word = console.read_word()
        # A word too long for the field cannot equal a stored name.
        sought = as_stored(word) if len(word) <= NAME_MAX else None
        matches = [tel for tel, name in entries if name == sought]
        for tel in matches:
            console.write(b"\n tel=" + str(tel).encode())
        if not matches:
            console.write(b"\n no find")
    else:
        console.write(b"input number ")
        sought = console.read_number()
        matches = [name for tel, name in entries if tel == sought]
        for name in matches:
            console.write(b"\n name=" + name)
        if not matches:
            console.write(b"no find")


DIALOGUES = {
    1: insert_entry,
    2: edit_entry,
    3: delete_entry,
    4: display_all,
    5: search_entries,
}


def run(data):
    """The whole session on these typed bytes: (output bytes, exit status)."""
    console = Console(data)
    entries = []
    try:
        while True:
            console.write(MENU)
            try:
                choice = console.read_number()
                if choice == 6:
                    break
                if choice in DIALOGUES:
                    DIALOGUES[choice](console, entries)
            except Refused as refused:
                console.write(refused.message)
    except EndOfInput:
        pass
    return bytes(console.output), 0


def main():
    output, status = run(sys.stdin.buffer.read())
    sys.stdout.buffer.write(output)
    return status


if __name__ == "__main__":
    sys.exit(main())
