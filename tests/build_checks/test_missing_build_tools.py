"""A builder without a program the build needs is told so by the project's
own message, which names the program and how to install it: configuring
with Unix Makefiles without make, making the Debian package without
dpkg-shlibdeps or file. Each program is hidden behind a PATH that holds
everything else (a folder of links to the rest)."""
import os

import pytest

import processes

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def path_without(folder, hidden):
    """A PATH of one folder, `folder`, with links to every program on PATH
    but those named in `hidden`."""
    folder.mkdir()
    for directory in os.environ.get("PATH", "").split(os.pathsep):
        if not os.path.isdir(directory):
            continue
        for name in os.listdir(directory):
            target = os.path.join(directory, name)
            link = folder / name
            if name in hidden or link.exists() or not os.access(target, os.X_OK):
                continue
            link.symlink_to(target)
    return str(folder)


def run_hidden(command, tmp_path, hidden):
    """`command` run with the programs `hidden` left out of PATH."""
    environment = dict(os.environ, PATH=path_without(tmp_path / "path", hidden))
    return processes.run(command, env=environment, cwd=tmp_path)


def expect_message(result, words):
    output = (result.stdout + result.stderr).decode(errors="replace")
    assert result.returncode != 0, "succeeded without the program; output:\n" + output
    said = " ".join(output.split())
    assert words in said, "not the project's message (%r); said:\n%s" % (words, said[-2000:])


def test_unix_makefiles_without_make(cmake, tmp_path):
    result = run_hidden(
        [cmake, "-S", SOURCE, "-B", str(tmp_path / "build"), "-G", "Unix Makefiles"], tmp_path,
        {"make", "gmake"})
    expect_message(result, "The generator Unix Makefiles needs make, which is not installed")


@pytest.mark.parametrize("hidden", [
    pytest.param("dpkg-shlibdeps", id="without dpkg-shlibdeps"),
    pytest.param("file", id="without file"),
])
def test_debian_package_without(cpack, build_folder, tmp_path, hidden):
    config = os.path.join(os.path.abspath(build_folder), "CPackConfig.cmake")
    result = run_hidden([cpack, "-G", "DEB", "--config", config,
                         "-B", str(tmp_path / "packages")], tmp_path, {hidden})
    expect_message(result, "The Debian package needs the programs file and dpkg-shlibdeps")
