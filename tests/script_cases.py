#!/usr/bin/env python3
"""The promises of the scripts that check and release teldir, each shown to break: one case a
row, as the program's own tests are. Each case runs a script as a user would, from the top of
the sources, and checks its exit status and what it says; a case that the script refuses is
one line of the script's own, and a case that it is interrupted in starts with a line that says
so. Every case then checks that the script left nothing behind: nothing in the TMPDIR that it
was given, nothing mounted under it, no process in its session or rooted in that folder, and
the folders that it was to fill as they were.

The cases take what CI's rebuild step has made, a release and the root's packages:

    python3 tests/script_cases.py --release DIR --tarball TARBALL --archive DIR --work DIR [NAME...]

--release is a folder that release.sh filled, --tarball the source tarball it was built from,
--archive the Debian packages of its root (release.sh --root-packages), and --work a missing or
empty folder for the cases. A case that makes a root stops in its first seconds, but two: the
release whose DIR has no room for the root's packages, which fails once its root is made, and
the rebuild whose buildinfo records another sum for the .deb, which builds the release from an
expired archive with a later moment's beside it. It runs as
root, with mmdebstrap and apt-utils installed. The interrupted cases run first, one at a time;
the others then run side by side. Names given run those cases alone. Ends with a line
"N passed, N failed" and exits 1 if any case failed.
"""
import argparse
import concurrent.futures
import hashlib
import io
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tarfile
import time
import zipfile
from dataclasses import dataclass, field
from pathlib import Path

TOP = Path(__file__).resolve().parent.parent
# An interrupted script must have ended within this many seconds of the signal.
INTERRUPT_SECONDS = 10
# How long a case that makes a root waits, once the script says so, before it signals.
INTO_THE_ROOT_SECONDS = 3
# The most that a case that builds the release may take.
CASE_SECONDS = 900
# How many cases, but the interrupted ones, run side by side.
WORKERS = 4


@dataclass
class Case:
    """One run of a script. Words of argv and the files of setup are in the case's own folder,
    {case}, or are the inputs given: {tarball}, {buildinfo}, {archive}. The script's status must
    be status, and its standard error, or its output where stream says so, must match message
    (a regular expression) from its start. Where interrupt is set, (SIGNAL, to_group), that
    signal goes to the script once it has started making a root, to its process alone or to its
    whole group as Ctrl-C sends it, the script started with SIGINT at its default. With one_line
    the message is all that it writes there, one line; after(case, output, errors) returns what
    else is wrong; and folders names the folders of the case that it must leave as it found
    them, missing or as they were."""
    name: str
    argv: list
    status: int
    message: str
    setup: object = None
    interrupt: tuple = None
    stream: str = "stderr"
    one_line: bool = False
    after: object = None
    folders: list = field(default_factory=list)


def write(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


def renamed_tarball(given, path, top):
    """Writes the source tarball given to path, its top folder renamed to top."""
    with tarfile.open(given) as source, tarfile.open(path, "w:gz") as target:
        for member in source:
            data = source.extractfile(member) if member.isfile() else None
            member.name = top + member.name[member.name.index("/"):] if "/" in member.name \
                else top
            target.addfile(member, data)


def small_folder(case):
    """Mounts at case/small a file system with room for a few packages only."""
    (case / "small").mkdir()
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", case / "small"], check=True)


def unmount_small(case, output, errors):
    subprocess.run(["umount", case / "small"], check=True)
    return []


def static_teldir(given, path):
    """Writes to path the statically linked, stripped teldir of the release's Linux tarball."""
    tarball = next(given.release.glob(f"teldir-*-Linux-{os.uname().machine}.tar.gz"))
    with tarfile.open(tarball) as packed:
        member = next(entry for entry in packed if entry.name.endswith("/bin/teldir"))
        path.write_bytes(packed.extractfile(member).read())
    path.chmod(0o755)


def build_folder(folder, version, package, write):
    """Makes folder a build folder whose one package, named as the package given, write(made)
    writes, with its .sha256, and returns the package made."""
    (folder / "packages").mkdir(parents=True)
    (folder / "version.txt").write_text(f"{version}\n")
    (folder / "CMakeCache.txt").write_text("")
    made = folder / "packages" / package.name
    write(made)
    digest = hashlib.sha256(made.read_bytes()).hexdigest()
    made.with_name(made.name + ".sha256").write_text(f"{digest}  {made.name}\n")
    return made


def packages_folder(folder, version, package, change):
    """Makes folder a build folder whose one package is the tarball given, each entry of it
    passed through change[0] and a file change[1] added, if named."""
    edit, added = change

    def write(made):
        with tarfile.open(package) as source, tarfile.open(made, "w:gz") as target:
            for member in source:
                target.addfile(edit(member),
                               source.extractfile(member) if member.isfile() else None)
            if added:
                target.addfile(tarfile.TarInfo(added), io.BytesIO(b""))

    build_folder(folder, version, package, write)


def zip_folder(given, folder, version):
    """Makes folder a build folder whose one package is the release's ZIP, and whose own
    teldir.html differs from the ZIP's by a byte."""
    zip_path = next(given.release.glob("teldir-*-win64.zip"))
    made = build_folder(folder, version, zip_path, lambda made: shutil.copy(zip_path, made))
    with zipfile.ZipFile(made) as packed:
        html = packed.read(f"teldir-{version}-win64/teldir.html")
    (folder / "teldir.html").write_bytes(html + b"\n")


def folder_mode_0700(member):
    if member.isdir() and member.name.endswith("/bin"):
        member.mode = 0o700
    return member


def closed_port():
    """Returns a port of the loopback on which nothing listens."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def changed_sum(buildinfo, path, package):
    """Writes the buildinfo to path with one hex digit of the package's SHA-256 changed, and
    beside it, in path.diff, the lines that diff shows between it and the buildinfo given."""
    text = buildinfo.read_text()
    line = re.search(r"^ ([0-9a-f]{64}) (\d+ " + re.escape(package) + r")$", text, re.M)
    digit = "0" if line.group(1)[0] != "0" else "1"
    changed = text[:line.start(1)] + digit + text[line.start(1) + 1:]
    path.write_text(changed)
    path.with_suffix(".diff").write_text(
        f"< {changed[line.start():line.end()]}\n---\n> {line.group(0)}\n")


def only_change(case, output):
    """Returns what is wrong unless the buildinfo written anew differs from the changed one in
    the changed line alone, where it holds the line of the buildinfo given."""
    shown = re.findall(r"^(?:[<>] .*|---)$", output, re.M)
    expected = (case / "changed.diff").read_text().splitlines()
    return [] if shown == expected else [f"the buildinfo written anew differs in {shown}, "
                                         f"not in {expected} alone"]


def local_archive(archive, folder, lacking=None, expired=False):
    """Makes folder a flat archive of the Debian packages of archive, less the one whose file
    name starts with lacking, if given, and returns its one-line sources entry. An expired
    archive's Release has a Valid-Until long past, as a year-old suite's has."""
    folder.mkdir()
    for deb in archive.glob("*.deb"):
        if not (lacking and deb.name.startswith(lacking)):
            try:
                os.link(deb, folder / deb.name)
            except OSError:  # on another file system
                shutil.copy(deb, folder / deb.name)
    return flat_archive(folder, expired)


def later_archive(archive, folder):
    """Makes folder a flat archive such as a later moment of the archive would be: a newer
    version of an Essential package that the root of archive holds, base-files, and an Essential
    package that it does not hold; returns its one-line sources entry."""
    folder.mkdir()
    unpacked = folder / "unpacked"
    base_files = next(archive.glob("base-files_*.deb"))
    subprocess.run(["dpkg-deb", "-R", base_files, unpacked], check=True)
    control = unpacked / "DEBIAN" / "control"
    control.write_text(re.sub(r"^Version: (.*)$", r"Version: \1+later1", control.read_text(),
                              flags=re.M))
    subprocess.run(["dpkg-deb", "-b", unpacked, folder / "base-files_later.deb"], check=True,
                   stdout=subprocess.DEVNULL)
    shutil.rmtree(unpacked)
    write(unpacked / "DEBIAN" / "control",
          b"Package: teldir-later-essential\nVersion: 1.0\nArchitecture: all\nEssential: yes\n"
          b"Priority: required\nMaintainer: nobody <nobody@localhost>\n"
          b"Description: an Essential package that a later moment added\n")
    subprocess.run(["dpkg-deb", "-b", unpacked, folder / "later-essential.deb"], check=True,
                   stdout=subprocess.DEVNULL)
    shutil.rmtree(unpacked)
    return flat_archive(folder, False)


def flat_archive(folder, expired):
    """Writes the Packages and Release files of the flat archive in folder, its Release naming
    this machine's suite, and returns its one-line sources entry."""
    release = subprocess.run(["sh", "-c", ". /etc/os-release && echo $VERSION_CODENAME"],
                             capture_output=True, text=True, check=True).stdout.strip()
    with open(folder / "Packages", "w") as packages:
        subprocess.run(["apt-ftparchive", "packages", "."], cwd=folder, stdout=packages,
                       check=True)
    made = subprocess.run(["apt-ftparchive", "-o", f"APT::FTPArchive::Release::Suite={release}",
                           "-o", f"APT::FTPArchive::Release::Codename={release}", "release",
                           "."], cwd=folder, capture_output=True, text=True, check=True).stdout
    if expired:
        made = re.sub(r"^(Date: .*)$", r"\1\nValid-Until: Sat, 01 Jan 2000 00:00:00 UTC", made,
                      flags=re.M)
    (folder / "Release").write_text(made)
    return f"deb [trusted=yes] copy://{folder} ./\n"


def cases(given):
    """The table: what each script promises, and what breaks it."""
    version = given.tarball.name[len("teldir-"):-len(".tar.gz")]
    sums = re.findall(r"^ ([0-9a-f]{64}) \d+ (\S+)$",
                      given.buildinfo.read_text().split("Checksums-Sha256:")[1], re.M)
    listed = [name for _, name in sums]
    deb = f"teldir_{version}_amd64.deb"
    others = sorted(name for name in listed if name != deb)
    port = closed_port()
    native = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                            check=True).stdout.strip()
    other = "arm64" if native != "arm64" else "amd64"
    release = ["bash", "packaging/release.sh"]
    rebuild = ["bash", "packaging/rebuild.sh"]
    return [
        Case("release: not a gzip tarball",
             release + ["{case}/out", "{case}/teldir-9.9.9.tar.gz"], 2,
             r"release\.sh: \S+/teldir-9\.9\.9\.tar\.gz is not a gzip tarball$", one_line=True,
             setup=lambda case: write(case / "teldir-9.9.9.tar.gz", b"no tarball\n"),
             folders=["out"]),
        Case("release: a top folder that is not its name",
             release + ["{case}/out", "{case}/teldir-9.9.9.tar.gz"], 2,
             rf"release\.sh: \S+/teldir-9\.9\.9\.tar\.gz holds teldir-{re.escape(version)}/, "
             r"outside the folder teldir-9\.9\.9 that its name gives$", one_line=True,
             setup=lambda case: shutil.copy(given.tarball, case / "teldir-9.9.9.tar.gz"),
             folders=["out"]),
        Case("release: sources of another version than its name",
             release + ["{case}/out", "{case}/teldir-9.9.9.tar.gz"], 2,
             rf"release\.sh: \S+/teldir-9\.9\.9\.tar\.gz holds the sources of teldir "
             rf"{re.escape(version)}, not of 9\.9\.9 as its name says$", one_line=True,
             setup=lambda case: renamed_tarball(given.tarball, case / "teldir-9.9.9.tar.gz",
                                                "teldir-9.9.9"),
             folders=["out"]),
        Case("release: an OUT that is not empty",
             release + ["{case}/out", "{tarball}"], 2,
             r"release\.sh: \S+/out is not empty$", one_line=True,
             setup=lambda case: write(case / "out" / "kept", b"kept\n"), folders=["out"]),
        Case("release: SIGINT to its group while mmdebstrap makes the root",
             release + ["--root-packages", "{case}/root-packages", "{case}/out", "{tarball}"],
             130, r"release\.sh: interrupted by SIGINT; ",
             setup=lambda case: (case / "out").mkdir(), interrupt=(signal.SIGINT, True),
             folders=["out", "root-packages"]),
        Case("release: a DIR too small for the root's packages",
             release + ["--root-packages", "{case}/small/root-packages", "{case}/out",
                        "{tarball}"], 1,
             r"(?s).*^E: the root's packages could not all be copied into \S+/small/root-packages\n"
             r".*^release\.sh: no release was built in a fresh root\n\Z", setup=small_folder,
             after=unmount_small,
             folders=["out", "small/root-packages"]),
        Case("rebuild: a file that is not a buildinfo",
             rebuild + ["{case}/random.buildinfo", "{tarball}"], 2,
             r"rebuild\.sh: \S+/random\.buildinfo is not a buildinfo: ", one_line=True,
             setup=lambda case: write(case / "random.buildinfo", os.urandom(512).hex().encode())),
        Case("rebuild: --sources naming no file",
             rebuild + ["--sources", "{case}/none.list", "{buildinfo}", "{tarball}"], 2,
             r"rebuild\.sh: no sources list \S+/none\.list$", one_line=True),
        Case("rebuild: --sources naming a file with no deb line",
             rebuild + ["--sources", "{case}/empty.list", "{buildinfo}", "{tarball}"], 2,
             r"rebuild\.sh: the sources list \S+/empty\.list holds no one-line deb entry$",
             one_line=True, setup=lambda case: write(case / "empty.list", b"# nothing\n")),
        Case("rebuild: --sources naming a folder",
             rebuild + ["--sources", "{case}", "{buildinfo}", "{tarball}"], 2,
             r"rebuild\.sh: the sources list \S+ is not a file$", one_line=True),
        Case("rebuild: a source tarball that the buildinfo does not list",
             rebuild + ["{buildinfo}", "{case}/teldir-9.9.9.tar.gz"], 2,
             r"rebuild\.sh: \S+/teldir-9\.9\.9\.tar\.gz is not the source tarball that \S+ "
             r"lists$", one_line=True,
             setup=lambda case: renamed_tarball(given.tarball, case / "teldir-9.9.9.tar.gz",
                                                "teldir-9.9.9")),
        Case("rebuild: an archive that apt cannot read",
             rebuild + ["--sources", "{case}/closed.list", "{buildinfo}", "{tarball}"], 1,
             rf'(?s).*^rebuild\.sh: apt cannot read the archive of the line "deb \[trusted=yes\] '
             rf'http://127\.0\.0\.1:{port}/ \./" of \S+/closed\.list: .*refused',
             setup=lambda case: write(case / "closed.list",
                                      f"deb [trusted=yes] http://127.0.0.1:{port}/ ./\n".encode())),
        Case("rebuild: sources that lack a recorded version",
             rebuild + ["--sources", "{case}/local.list", "{buildinfo}", "{tarball}"], 1,
             r"rebuild\.sh: the sources lack, of what \S+ names:\n  cmake \(= [^)]+\)\n",
             setup=lambda case: write(case / "local.list", local_archive(
                 given.archive, case / "archive", "cmake_").encode()),
             after=lambda case, output, errors: ["it built before it failed"]
             if "building" in output else []),
        Case("rebuild: SIGTERM to it alone while mmdebstrap makes the root",
             rebuild + ["{buildinfo}", "{tarball}"], 143,
             r"rebuild\.sh: interrupted by SIGTERM; ", interrupt=(signal.SIGTERM, False)),
        # The one rebuild of these cases, from an expired archive of the root's packages with a
        # later moment's beside it, which holds a newer base-files and an Essential package that
        # the root lacks: it gives the recorded bytes of every package, as the buildinfo that it
        # writes anew shows, yet the buildinfo given records another sum for the .deb, which it
        # must fail on.
        Case("rebuild: a package whose bytes differ, from an expired archive and a later one",
             rebuild + ["--sources", "{case}/moments.list", "{case}/changed.buildinfo",
                        "{tarball}"], 1,
             rf"rebuild\.sh: the rebuild differs from \S+/changed\.buildinfo in:\n"
             rf"  {re.escape(deb)}\n  the buildinfo, changed\.buildinfo\n"
             rf"and gives the recorded bytes of:\n" +
             "".join(f"  {re.escape(name)}\n" for name in others) + r"\Z",
             setup=lambda case: (changed_sum(given.buildinfo, case / "changed.buildinfo", deb),
                                 write(case / "moments.list", (
                                     local_archive(given.archive, case / "expired", expired=True) +
                                     later_archive(given.archive, case / "later")).encode())),
             after=lambda case, output, errors: only_change(case, output)),
        Case("rebuild: a buildinfo of another architecture",
             rebuild + ["{case}/arm.buildinfo", "{tarball}"], 2,
             rf"rebuild\.sh: \S+/arm\.buildinfo was built on {other}, and this machine is "
             rf"{native}$", one_line=True,
             setup=lambda case: write(case / "arm.buildinfo", re.sub(
                 r"^Build-Architecture: .*$", f"Build-Architecture: {other}",
                 given.buildinfo.read_text(), flags=re.M).encode())),
        Case("build_release: an OUT that is not empty",
             ["bash", "packaging/build_release.sh", "{case}/out"], 2,
             r"build_release\.sh: \S+/out is not empty$", one_line=True,
             setup=lambda case: write(case / "out" / "kept", b"kept\n"), folders=["out"]),
        Case("reprotest: a KEEP that is not empty",
             ["bash", "packaging/reprotest.sh", "{case}/keep", "build"], 2,
             r"reprotest\.sh: \S+/keep is not empty$", one_line=True,
             setup=lambda case: write(case / "keep" / "kept", b"kept\n"), folders=["keep"]),
        Case("check_hardening: a static stripped teldir without its unstripped build",
             ["bash", "packaging/check_hardening.sh", "{case}/teldir"], 2,
             r"check_hardening\.sh: \S+/teldir is static and stripped: ", one_line=True,
             stream="stderr", setup=lambda case: static_teldir(given, case / "teldir")),
        Case("run_cross: a kind with no toolchain file",
             ["bash", "tests/run_cross.sh", "sparc"], 2,
             r"tests/run_cross\.sh: no cmake/toolchains/sparc\.cmake for sparc$", one_line=True),
        Case(".ci/run: a step that does not exist",
             ["bash", ".ci/run", "readme", "nosuchstep"], 1,
             r"no step named 'nosuchstep'; bash \.ci/run --list names them$", one_line=True),
        Case("check_packages: a source tarball that holds a git folder",
             ["bash", "packaging/check_packages.sh", "{case}/build"], 1,
             rf"check_packages\.sh: \S+/teldir-{re.escape(version)}\.tar\.gz holds the files "
             r"above, of git or of a build$", one_line=True,
             setup=lambda case: packages_folder(case / "build", version, given.tarball, (
                 lambda member: member, f"teldir-{version}/.git/HEAD"))),
        Case("check_packages: a tarball whose folder is not mode 0755",
             ["bash", "packaging/check_packages.sh", "{case}/build"], 1,
             rf"check_packages\.sh: \S+\.tar\.gz holds the folder teldir-{re.escape(version)}"
             r"-Linux-\w+/bin/ with mode 0700 and owner 0/0, not 0755 and 0/0$", one_line=True,
             setup=lambda case: packages_folder(case / "build", version, next(
                 given.release.glob(f"teldir-*-Linux-{os.uname().machine}.tar.gz")),
                 (folder_mode_0700, None))),
        Case("check_packages: a ZIP whose manual is not the build's",
             ["bash", "packaging/check_packages.sh", "{case}/build"], 1,
             r"check_packages\.sh: the HTML manual of \S+\.zip is not the build's, "
             r"\S+/build/teldir\.html$", one_line=True,
             setup=lambda case: zip_folder(given, case / "build", version)),
        Case("check_packages: a folder with no packages",
             ["bash", "packaging/check_packages.sh", "{case}/build"], 2,
             r"check_packages\.sh: no packages in \S+/build, ", one_line=True,
             setup=lambda case: write(case / "build" / "version.txt", b"1.0\n"),
             after=lambda case, output, errors: [] if listing(case / "build") ==
             ["version.txt"] else [f"it left {listing(case / 'build')} in build"]),
        Case("early_readers: a pipe into grep -q over two lines",
             ["python3", "tests/early_readers.py", "{case}/two_lines.sh"], 1,
             r"\S+/two_lines\.sh:3: a pipe feeds grep -q, ", stream="stdout", one_line=True,
             setup=lambda case: write(case / "two_lines.sh",
                                      b"set -o pipefail\nprintf 'a\\n' |\n  grep -q a\n")),
    ]


def leftovers(case_folder, temporary, session):
    """Returns what the script left behind: files in its TMPDIR, mounts or processes."""
    found = []
    left = sorted(os.listdir(temporary))
    if left:
        found.append(f"it left in its TMPDIR: {' '.join(left)}")
    with open("/proc/mounts") as mounts:
        mounted = [line.split()[1] for line in mounts
                   if line.split()[1].startswith(str(case_folder) + "/")]
    if mounted:
        found.append(f"it left mounted: {' '.join(mounted)}")
    rooted = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        for link in ("root", "cwd"):
            try:
                if os.readlink(entry / link).startswith(str(case_folder) + "/"):
                    rooted.append(entry.name)
                    break
            except OSError:
                pass
    # A process substitution of the script's may still be ending as the script ends.
    deadline = time.monotonic() + 2
    try:
        while True:
            os.killpg(session, 0)
            if time.monotonic() > deadline:
                found.append("it left processes in its session")
                os.killpg(session, signal.SIGKILL)
                break
            time.sleep(0.1)
    except ProcessLookupError:
        pass
    if rooted:
        found.append(f"it left processes in its folder: {' '.join(rooted)}")
    return found


def listing(folder):
    """Returns the names in folder, sorted, or None when it is missing."""
    return sorted(os.listdir(folder)) if folder.exists() else None


def run(case, given, work):
    """Runs one case; returns the lines that say what went wrong, the script's status, what it
    said, and how soon it ended after the signal of an interrupted case."""
    folder = work / re.sub(r"[^a-z0-9]+", "-", case.name.lower()).strip("-")
    folder.mkdir()
    temporary = folder / "tmp"
    temporary.mkdir()
    if case.setup:
        case.setup(folder)
    found_before = {name: listing(folder / name) for name in case.folders}
    words = {"case": str(folder), "tarball": str(given.tarball),
             "buildinfo": str(given.buildinfo), "archive": str(given.archive)}
    argv = [word.format(**words) for word in case.argv]
    if case.interrupt:
        argv = ["env", "--default-signal=INT"] + argv
    with open(folder / "stdout", "wb") as output, open(folder / "stderr", "wb") as errors:
        process = subprocess.Popen(argv, cwd=TOP, stdin=subprocess.DEVNULL, stdout=output,
                                   stderr=errors, start_new_session=True,
                                   env=dict(os.environ, TMPDIR=str(temporary)))
    failures = []
    ended = None
    if case.interrupt:
        ended = interrupt(process, folder / "stdout", *case.interrupt, failures)
    else:
        ended_within(process, CASE_SECONDS, failures)
    output = (folder / "stdout").read_text(errors="replace")
    errors = (folder / "stderr").read_text(errors="replace")
    said = output if case.stream == "stdout" else errors
    if process.returncode != case.status:
        failures.append(f"its status is {process.returncode}, not {case.status}")
    if not re.match(case.message, said, re.M):
        failures.append(f"its {case.stream} does not match {case.message!r}")
    if case.one_line and said.count("\n") != 1:
        failures.append(f"its {case.stream} is not one line")
    for name, before in found_before.items():
        now = listing(folder / name)
        if now != before:
            failures.append(f"it left {name} as {now}, where it found {before}")
    if case.after:
        failures += case.after(folder, output, errors)
    failures += leftovers(folder, temporary, process.pid)
    if failures:
        failures += [f"its {name}:\n{text}" for name, text in (("output", output[-3000:]),
                                                                ("standard error", errors))]
    return failures, process.returncode, said, ended


def interrupt(process, output, signal_number, to_group, failures):
    """Sends the signal once the script says it makes a root, and waits for it to end; returns
    how many seconds it took to, adding to failures what went wrong."""
    deadline = time.monotonic() + 120
    while b"a fresh root of" not in output.read_bytes():
        if process.poll() is not None or time.monotonic() > deadline:
            failures.append("it never started to make a root")
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            return None
        time.sleep(0.1)
    time.sleep(INTO_THE_ROOT_SECONDS)
    if process.poll() is not None:
        failures.append(f"it ended before the signal, {INTO_THE_ROOT_SECONDS} s into its root")
        return None
    sent = time.monotonic()
    if to_group:
        os.killpg(process.pid, signal_number)
    else:
        os.kill(process.pid, signal_number)
    if not ended_within(process, INTERRUPT_SECONDS, failures, " of the signal"):
        return None
    return time.monotonic() - sent


def ended_within(process, seconds, failures, since=""):
    """Waits for the process to end, seconds at most; else kills its group, adds that to
    failures and returns False."""
    try:
        process.wait(seconds)
        return True
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        failures.append(f"it did not end within {seconds} s{since}")
        return False


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--release", type=Path, required=True)
    parser.add_argument("--tarball", type=Path, required=True)
    parser.add_argument("--archive", type=Path, required=True)
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("names", nargs="*")
    given = parser.parse_args()
    given.tarball = given.tarball.resolve()
    given.archive = given.archive.resolve()
    buildinfos = list(given.release.resolve().glob("*.buildinfo"))
    if len(buildinfos) != 1:
        sys.exit(f"script_cases.py: {given.release} holds no one buildinfo")
    given.buildinfo = buildinfos[0]
    given.release = given.release.resolve()
    work = given.work.resolve()
    work.mkdir(parents=True, exist_ok=True)
    if any(work.iterdir()):
        sys.exit(f"script_cases.py: {work} is not empty")
    chosen = [case for case in cases(given) if not given.names or case.name in given.names]
    if given.names and len(chosen) != len(given.names):
        sys.exit("script_cases.py: no case named so; the names are:\n" +
                 "\n".join(case.name for case in cases(given)))
    # The interrupted cases run first, one at a time on a machine that is otherwise idle, as
    # they time how soon a script ends; the others then run side by side, as most of their time
    # is spent waiting on mmdebstrap, apt and dpkg.
    reports = {}
    for case in [case for case in chosen if case.interrupt]:
        reports[case.name] = timed_run(case, given, work)
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        running = {case.name: pool.submit(timed_run, case, given, work)
                   for case in chosen if not case.interrupt}
        reports.update((name, future.result()) for name, future in running.items())
    failed = 0
    for case in chosen:
        report, failures = reports[case.name]
        print(f"--- {case.name}\n{report}")
        for line in failures:
            print(f"    FAILED: {line}")
        failed += bool(failures)
    print(f"{len(chosen) - failed} passed, {failed} failed")
    return 1 if failed else 0


def timed_run(case, given, work):
    """Runs one case; returns the lines that tell how it went, and what went wrong."""
    start = time.monotonic()
    failures, status, said, ended = run(case, given, work)
    report = f"    status {status} in {time.monotonic() - start:.1f} s, saying: " \
             f"{said.splitlines()[0] if said else '(nothing)'}"
    return (f"    ended {ended:.1f} s after the signal\n" if ended else "") + report, failures


if __name__ == "__main__":
    sys.exit(main())
