"""The options of the checks of what the build makes: the tools that read
or make it (readelf, objdump, groff, cmake), the folders, the compiler and
the generator to configure with, the package made, and the fixtures that hand them to the
cases. A case whose tool or folder is not given fails with a usage error,
except groff's: without it the man page's cases are skipped, saying why.
The program itself is tests/conftest.py's --program: its last word is the
file read here (an emulator's words, if any, are not).
"""
import shutil

import pytest


def pytest_addoption(parser):
    group = parser.getgroup("build_checks", "what the build made, and the tools to read it with")
    group.addoption("--readelf", metavar="PROGRAM",
                    help="readelf for the program's machine (test_linked_program.py)")
    group.addoption("--static-runtime", action="store_true",
                    help="PERCENTILE_STATIC_RUNTIME is ON: the C++ runtime is linked in "
                         "(test_linked_program.py)")
    group.addoption("--objdump", metavar="PROGRAM",
                    help="an objdump that reads Windows executables, as "
                         "x86_64-w64-mingw32-objdump (test_windows_imports.py)")
    group.addoption("--cmake", metavar="PROGRAM",
                    help="the cmake that installs or configures "
                         "(test_install_layout.py, test_excess_precision.py)")
    group.addoption("--build-folder", metavar="FOLDER",
                    help="the native build folder to install from (test_install_layout.py)")
    group.addoption("--source-folder", metavar="FOLDER",
                    help="the project's source folder to configure (test_excess_precision.py)")
    group.addoption("--cxx-compiler", metavar="PROGRAM",
                    help="GCC's g++ for x86-64 (test_excess_precision.py)")
    group.addoption("--generator", metavar="NAME",
                    help="a CMake generator, as Ninja (test_excess_precision.py)")
    group.addoption("--groff", metavar="PROGRAM", default="groff",
                    help="groff, a path or a name looked up in PATH (default: groff); "
                         "without it the man page's cases are skipped (test_man_page.py)")
    group.addoption("--man-page", metavar="FILE",
                    help="the man page's source, as groff reads it (test_man_page.py)")
    group.addoption("--cpack", metavar="PROGRAM",
                    help="the cpack that makes the packages (test_missing_build_tools.py)")
    group.addoption("--deb", metavar="FILE",
                    help="the Debian package made (test_packaged_copyright.py)")


def given(request, name):
    """The value of the option `name` (--name-with-dashes), which the case
    cannot do without."""
    value = request.config.getoption(name)
    if not value:
        raise pytest.UsageError("no --%s" % name.replace("_", "-"))
    return value


@pytest.fixture(scope="session")
def program_file(program):
    """The built program's file: the last word of --program."""
    return program[-1]


@pytest.fixture(scope="session")
def static_runtime(request):
    return request.config.getoption("static_runtime")


def required_option(name):
    """A fixture named `name` that gives the option --name-with-dashes."""
    @pytest.fixture(scope="session", name=name)
    def fixture(request):
        return given(request, name)
    return fixture


# The options a case cannot do without, each its fixture of the same name.
for _name in ("readelf", "objdump", "cmake", "build_folder", "source_folder", "cxx_compiler",
              "generator", "man_page", "cpack", "deb"):
    globals()[_name] = required_option(_name)


@pytest.fixture(scope="session")
def groff(request):
    """groff's path; the case is skipped, saying how to get it, where groff
    is missing."""
    name = request.config.getoption("groff")
    path = shutil.which(name)
    if path is None:
        pytest.skip("groff not found (%s): apt-get install groff-base" % name)
    return path
