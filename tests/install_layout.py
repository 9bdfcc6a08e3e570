#!/usr/bin/env python3
"""`cmake --install` lays out the program, its man page and its
documentation where the .deb puts them, under any --prefix and DESTDIR, and
the installed program runs a dialogue.

usage: install_layout.py CMAKE BUILD_FOLDER
"""
import gzip
import os
import subprocess
import sys
import tempfile

from checks import run_checks

# What the .deb holds under /usr.
FILES = [
    "bin/percentile",
    "share/doc/percentile/LICENSE",
    "share/doc/percentile/changelog.gz",
    "share/doc/percentile/copyright",
    "share/doc/percentile/user-guide.md",
    "share/man/man1/percentile.1.gz",
]


def install(cmake, build, prefix, destdir):
    environment = dict(os.environ)
    if destdir:
        environment["DESTDIR"] = destdir
    run = subprocess.run([cmake, "--install", build, "--prefix", prefix],
                         capture_output=True, env=environment, timeout=120)
    assert run.returncode == 0, "cmake --install failed: %s" % run.stderr.decode()
    root = (destdir or "") + prefix
    found = sorted(os.path.relpath(os.path.join(folder, name), root)
                   for folder, _, names in os.walk(root) for name in names)
    assert found == FILES, "installed %s, expected %s" % (found, FILES)
    return root


def prefix_and_destdir(cmake, build):
    with tempfile.TemporaryDirectory() as stage:
        root = install(cmake, build, "/usr", stage)
        with gzip.open(os.path.join(root, "share/man/man1/percentile.1.gz")) as page:
            assert page.read().startswith(b".TH PERCENTILE 1"), "the man page is not the man page"
        dialogue = subprocess.run([os.path.join(root, "bin/percentile")], input=b"25 9 y\n",
                                  capture_output=True, timeout=30)
        assert dialogue.returncode == 0 and dialogue.stdout.endswith(
            b"\nBad\nAre you Exit Program  (y or n) : "), "the installed program: %r" % (
                dialogue.stdout[-80:],)


def prefix_alone(cmake, build):
    with tempfile.TemporaryDirectory() as prefix:
        install(cmake, build, prefix, None)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    cmake, build = sys.argv[1:]
    run_checks([
        ("--prefix /usr with DESTDIR", lambda: prefix_and_destdir(cmake, build)),
        ("--prefix alone", lambda: prefix_alone(cmake, build)),
    ])


if __name__ == "__main__":
    main()
