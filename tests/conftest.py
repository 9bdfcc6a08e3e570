"""What every check written in Python shares: the options that say how to
run the program, and the rule that a run all of whose cases were skipped is
reported as skipped.

pytest exits with 0 when every case was skipped; here such a run exits
with SKIPPED (77), which CTest's SKIP_RETURN_CODE shows as skipped, so
that a file that checked nothing is never taken for one that passed.

Run one file, or one case by its id, by hand:

    python3 -m pytest tests/program/test_dialogues.py \\
        --program build/program/percentile -k "answer and yes"
"""
import os
import sys

import pytest

# The process helpers and the expected texts, for every check.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))

# The exit status of a run all of whose cases were skipped.
SKIPPED = 77


def pytest_addoption(parser):
    group = parser.getgroup("percentile", "how the checks run the program")
    group.addoption(
        "--program", action="append", default=[], metavar="WORD",
        help="one word of the command that runs the program, given once per word in order: "
             "an emulator's words first (wine64, qemu-s390x -L ...), the program last")
    group.addoption(
        "--windows", action="store_true",
        help="the program is the Windows .exe under Wine: line breaks are CR LF, Wine's "
             "console host echoes the entries, the C runtime's messages are Windows'")
    group.addoption(
        "--emulated", metavar="BYTE_ORDER", choices=("big", "little"),
        help="the program runs under qemu-user on a machine of this byte order, which keeps "
             "the host's first two real-time signals for itself")
    group.addoption(
        "--io-plan", metavar="LIBRARY",
        help="tests/program/io_plan.cpp built as a library that LD_PRELOAD loads into the "
             "program (native Linux): the cases of partial, interrupted and failing reads "
             "and writes run with it, and are skipped without it")
    group.addoption(
        "--sessions", type=int, default=300, metavar="N",
        help="how many generated sessions test_generated_sessions.py runs (Hypothesis's "
             "max_examples); the default is the sample where each start of the program costs "
             "a moment (an emulator, the sanitizers) or many builds are checked")
    group.addoption(
        "--yardstick", metavar="PROGRAM",
        help="the build of bench/stdio_percentile.cpp: generated sessions that it reads as "
             "the program does must give the same bytes through both")


@pytest.fixture(scope="session")
def program(request):
    """The command that runs the program, a list of words."""
    words = request.config.getoption("program")
    if not words:
        raise pytest.UsageError("no --program: the command that runs the program")
    return list(words)


@pytest.fixture(scope="session")
def windows(request):
    return request.config.getoption("windows")


@pytest.fixture(scope="session")
def emulated(request):
    """None natively, else the emulated machine's byte order."""
    return request.config.getoption("emulated")


@pytest.fixture(scope="session")
def io_plan(request):
    """The plan library's path; the case is skipped where it is not built."""
    library = request.config.getoption("io_plan")
    if not library:
        pytest.skip("the plan of reads and writes (tests/program/io_plan.cpp) is loaded only "
                    "into a native Linux program: natively it is checked")
    return library


def pytest_sessionfinish(session, exitstatus):
    reporter = session.config.pluginmanager.get_plugin("terminalreporter")
    if reporter is None or exitstatus != pytest.ExitCode.OK:
        return
    if reporter.stats.get("skipped") and not reporter.stats.get("passed"):
        session.exitstatus = SKIPPED
