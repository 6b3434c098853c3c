#!/usr/bin/env python3
"""Installs teldir into a new, empty prefix and checks what lands there.

`cmake --install` must put the executable in PREFIX/bin and the man page, with the project's
version in its footer, in PREFIX/share/man/man1; the installed teldir must then run a
transcript's session and write its output byte for byte.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

import run_transcript
from checks import finish


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cmake", required=True, help="the cmake executable")
    parser.add_argument("--build", required=True, help="the build folder to install from")
    parser.add_argument("--config", default="", help="the configuration, for multi-config builds")
    parser.add_argument("--version", required=True, help="the version the man page must name")
    parser.add_argument("--transcript", required=True, help="a transcript, without .in or .out")
    args = parser.parse_args()

    failures = []
    with tempfile.TemporaryDirectory() as prefix:
        command = [args.cmake, "--install", args.build, "--prefix", prefix]
        if args.config:
            command += ["--config", args.config]
        install = subprocess.run(command, capture_output=True, text=True, timeout=30)
        if install.returncode != 0:
            print(install.stdout + install.stderr)
            return 1

        teldir = os.path.join(prefix, "bin", "teldir")
        page = os.path.join(prefix, "share", "man", "man1", "teldir.1")
        if not os.access(teldir, os.X_OK):
            failures.append(f"no executable {teldir}")
        if not os.path.isfile(page):
            failures.append(f"no man page {page}")
        else:
            with open(page, encoding="utf-8") as text:
                header = re.search(r'^\.TH .*"teldir ([^"]*)"', text.read(), re.MULTILINE)
            if header is None or header.group(1) != args.version:
                found = header.group(1) if header else "none"
                failures.append(f"man page names version {found}, expected {args.version}")

        if not failures:
            with open(args.transcript + ".in", "rb") as given, \
                    open(args.transcript + ".out", "rb") as expected:
                failures += run_transcript.failures([teldir], given.read(), expected.read(),
                                                    timeout=10)

    return finish(failures)


if __name__ == "__main__":
    sys.exit(main())
