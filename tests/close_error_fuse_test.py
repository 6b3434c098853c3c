#!/usr/bin/env python3
"""Runs teldir with its standard output on a FUSE file system that fails the close, as NFS,
CIFS and FUSE file systems may report a failed write only when the file is closed.

usage: close_error_fuse_test.py teldir...

The file system, served by this script in a process of its own, holds one file that takes
every write and answers the flush at close with EIO. `teldir > that file` must then write
"teldir: write error: Input/output error" to standard error and exit 1, as cat does.

The check needs fusepy (Debian's python3-fusepy), fusermount3 from fuse3, a usable /dev/fuse
and the right to mount; without them it fails, saying which is missing. So CTest leaves it out,
and .ci/run, which installs them, runs it with Debian's own Python.
"""
import errno
import os
import stat
import subprocess
import sys
import tempfile
import time

from checks import finish, run_differences

TIMEOUT = 20


def load_fuse():
    """Returns fusepy's module, under its Debian name or its own, or None."""
    for name in ("fusepy", "fuse"):
        try:
            module = __import__(name)
        except ImportError:
            continue
        if hasattr(module, "FUSE") and hasattr(module, "Operations"):
            return module
    return None


def serve(mount_point):
    """Serves the file system at mount_point until it is unmounted."""
    fuse = load_fuse()

    class FailsAtClose(fuse.Operations):
        """One file, out, that takes every write and fails the flush at close."""

        def __init__(self):
            self.size = 0

        def getattr(self, path, fh=None):
            now = time.time()
            if path == "/":
                return {"st_mode": stat.S_IFDIR | 0o755, "st_nlink": 2, "st_ctime": now,
                        "st_mtime": now, "st_atime": now}
            if path == "/out":
                return {"st_mode": stat.S_IFREG | 0o644, "st_nlink": 1, "st_size": self.size,
                        "st_ctime": now, "st_mtime": now, "st_atime": now}
            raise fuse.FuseOSError(errno.ENOENT)

        def readdir(self, path, fh):
            return [".", "..", "out"]

        def open(self, path, flags):
            return 0

        def create(self, path, mode, fi=None):
            return 0

        def truncate(self, path, length, fh=None):
            self.size = length

        def write(self, path, data, offset, fh):
            self.size = max(self.size, offset + len(data))
            return len(data)

        def flush(self, path, fh):
            raise fuse.FuseOSError(errno.EIO)

    fuse.FUSE(FailsAtClose(), mount_point, foreground=True, nothreads=True)


def mounted_within(server, mount_point, deadline):
    """Waits until the file system is mounted; returns False when the server gave up first."""
    while time.monotonic() < deadline:
        if os.path.ismount(mount_point):
            return True
        if server.poll() is not None:
            return False
        time.sleep(0.05)
    return False


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--serve":
        serve(sys.argv[2])
        return 0
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    command = sys.argv[1:]
    if load_fuse() is None or not os.path.exists("/dev/fuse"):
        return finish(["fusepy or /dev/fuse is missing"])
    with tempfile.TemporaryDirectory() as folder:
        mount_point = os.path.join(folder, "mount")
        os.mkdir(mount_point)
        server = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--serve",
                                   mount_point], stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT)
        try:
            if not mounted_within(server, mount_point, time.monotonic() + TIMEOUT):
                output, _ = server.communicate(timeout=TIMEOUT)
                return finish([f"the FUSE file system could not be mounted: {output!r}"])
            with open(os.path.join(mount_point, "out"), "wb") as output:
                run = subprocess.run(command, input=b"1 5 Bob\n4\n6\n", stdout=output,
                                     stderr=subprocess.PIPE, timeout=TIMEOUT)
                # This script's own copy of the descriptor fails its close too; only teldir's
                # counts here.
                try:
                    output.close()
                except OSError:
                    pass
        except OSError as error:
            return finish([f"the FUSE file could not be opened: {error}"])
        finally:
            subprocess.run(["fusermount3", "-u", mount_point], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=False)
            try:
                server.wait(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
    expected = f"teldir: write error: {os.strerror(errno.EIO)}\n".encode()
    # The output went to the file system, which keeps only its size.
    return finish(run_differences((b"", run.stderr, run.returncode), (b"", expected, 1)))


if __name__ == "__main__":
    sys.exit(main())
