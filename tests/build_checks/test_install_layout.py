"""`cmake --install` lays out the program, its man page and its
documentation where the .deb puts them, under any --prefix and DESTDIR: each
file as the source or the build folder holds it, nothing else, and nothing
on standard error. The installed program runs a dialogue as the built one
does.

    python3 -m pytest tests/build_checks/test_install_layout.py \\
        --cmake cmake --build-folder build/default --program build/default/percentile
"""
import gzip
import os
import tempfile

import pytest

import processes
from expected import BANNER, EXIT_QUESTION

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

# What the .deb holds under /usr, and where each file comes from: a file of
# the source or the build folder, and whether it is installed compressed.
# The program is run rather than compared.
FILES = {
    "bin/percentile": None,
    "share/doc/percentile/LICENSE": ("source", "LICENSE", False),
    "share/doc/percentile/changelog.gz": ("source", "packaging/changelog", True),
    "share/doc/percentile/copyright": ("build", "copyright", False),
    "share/doc/percentile/user-guide.md": ("source", "docs/user-guide.md", False),
    "share/man/man1/percentile.1.gz": ("build", "percentile.1", True),
}

DIALOGUE = b"25 9 n\n75 20 y\n"


def read(path):
    with open(path, "rb") as file:
        return file.read()


def same_contents(root, name, build):
    folder, path, compressed = FILES[name]
    got = read(os.path.join(root, name))
    if compressed:
        assert got[:2] == b"\x1f\x8b", "%s is not compressed with gzip" % name
        got = gzip.decompress(got)
    difference = processes.first_difference(
        got, read(os.path.join(SOURCE if folder == "source" else build, path)),
        what="%s (from %s)" % (name, path))
    assert not difference, difference


def install(cmake, build, prefix, destdir):
    """Installs under `prefix` (within `destdir` if given) and checks the
    files; returns the folder that stands for the prefix."""
    environment = dict(os.environ)
    environment.pop("DESTDIR", None)  # the caller's own would move the prefix-alone install
    if destdir:
        environment["DESTDIR"] = destdir
    run = processes.run([cmake, "--install", build, "--prefix", prefix], env=environment)
    assert run.returncode == 0, "cmake --install exit status %d: %s" % (
        run.returncode, run.stderr.decode(errors="replace"))
    assert not run.stderr, "cmake --install on standard error: %s" % (
        run.stderr.decode(errors="replace")[:600])
    root = (destdir or "") + prefix
    found = {os.path.relpath(os.path.join(folder, name), root)
             for folder, _, names in os.walk(root) for name in names}
    missing, extra = sorted(set(FILES) - found), sorted(found - set(FILES))
    assert not missing and not extra, "installed under %s: missing %s, not expected %s" % (
        root, missing, extra)
    for name, origin in FILES.items():
        if origin:
            same_contents(root, name, build)
    return root


@pytest.fixture(scope="module")
def built_dialogue(program_file):
    """What the built program writes in DIALOGUE."""
    built = processes.run([program_file], DIALOGUE)
    assert built.returncode == 0 and built.stdout.startswith(BANNER) and \
        built.stdout.endswith(EXIT_QUESTION), \
        "the built program, status %d: %r" % (built.returncode, built.stdout[-80:])
    return built.stdout


# The prefix (None: a new folder of its own) and whether DESTDIR stages it.
INSTALLS = [
    pytest.param("/usr", True, id="--prefix /usr with DESTDIR"),
    pytest.param(None, False, id="--prefix alone"),
]


@pytest.mark.parametrize("prefix, staged", INSTALLS)
def test_installed_as_the_package_lays_out(cmake, build_folder, built_dialogue, prefix, staged):
    with tempfile.TemporaryDirectory() as folder:
        root = install(cmake, build_folder, prefix or folder, folder if staged else None)
        installed = processes.run([os.path.join(root, "bin/percentile")], DIALOGUE)
        try:
            processes.expect_output(installed, built_dialogue)
        except AssertionError as error:
            raise AssertionError("the installed program, as against the built one: %s" %
                                 error) from None
