"""scripts/plant-faults counts a fault as caught only when a test of the
program's behaviour failed, as the check's own report says: never when a
check it means to run is missing from CTest (renamed, or not registered for
this compiler, as excess_precision under clang++), when its label selects
nothing, or when a check did not run its cases. Its choice of checks is
tried on CTest listings made here (as `ctest --show-only=json-v1` writes
them), its reading of outcomes on small programs that write the reports
GoogleTest and pytest write, and on pytest itself.
"""
import json
import os
import subprocess
import sys
import textwrap
import types

import pytest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                    "plant-faults")


def load_tool():
    """scripts/plant-faults as a module (its name has no .py), for the cases
    to call and monkeypatch."""
    module = types.ModuleType("plant_faults")
    module.__file__ = TOOL
    with open(TOOL, encoding="utf-8") as source:
        exec(compile(source.read(), TOOL, "exec"), module.__dict__)
    return module


tool = load_tool()

REPORTS = "/build/tests/reports"
UNIT_TESTS = ("short_number.doubles", "two_decimals.rounds_ties_to_even")
CHECKS = ("dialogues", "stream_failures", "key_wait", "generated_sessions", "linked_program",
          "excess_precision")


def googletest(name, program="/build/tests/percentile_tests"):
    """A unit test as gtest_discover_tests registers it."""
    return {"name": name,
            "command": [program, "--gtest_filter=" + name, "--gtest_also_run_disabled_tests",
                        "--gtest_output=xml:%s/%s.xml" % (REPORTS, name)],
            "properties": [{"name": "LABELS", "value": ["behaviour"]},
                           {"name": "WORKING_DIRECTORY", "value": "/build/tests"}]}


def pytest_check(name):
    """A pytest file as percentile_add_pytest registers it."""
    return {"name": name,
            "command": ["/usr/bin/python3", "-B", "-m", "pytest", "--junitxml=%s/%s.xml" % (
                REPORTS, name), "/source/tests/program/test_%s.py" % name,
                "--program=/build/percentile"],
            "properties": [{"name": "LABELS", "value": ["behaviour"]},
                           {"name": "SKIP_RETURN_CODE", "value": 77},
                           {"name": "WORKING_DIRECTORY", "value": "/build/tests"}]}


def native(*changes):
    """The native build's listing, changed: (name, None) leaves the test out,
    (name, test) puts another in its place."""
    tests = {name: googletest(name) for name in UNIT_TESTS}
    tests.update({name: pytest_check(name) for name in CHECKS})
    for name, test in changes:
        del tests[name]
        if test is not None:
            tests[test["name"]] = test
    return list(tests.values())


def renamed(test, name):
    return dict(test, name=name)


def old_script(name):
    return {"name": name, "command": ["/usr/bin/python3", "/source/tests/program/%s.py" % name],
            "properties": [{"name": "LABELS", "value": ["behaviour"]}]}


def listing(tests):
    return json.dumps({"kind": "ctestInfo", "version": {"major": 1, "minor": 0},
                       "backtraceGraph": {"commands": [], "files": [], "nodes": []},
                       "tests": tests})


def with_listing(monkeypatch, machine, tests):
    """list_checks() of `machine` reads `tests` for CTest's listing."""
    monkeypatch.setattr(tool, "machine", machine)
    monkeypatch.setattr(tool, "run", lambda command, folder=None: subprocess.CompletedProcess(
        command, 0, listing(tests), ""))


BIG_MACHINE = next((name for name, (_, faults, _) in tool.MACHINES.items()
                    if faults is tool.BIG_ENDIAN_FAULTS), None)
S390X_TESTS = [{"name": "unit_tests",
                "command": ["/usr/bin/qemu-s390x", "-L", "/usr/s390x-linux-gnu",
                            "/build/tests/percentile_tests",
                            "--gtest_output=xml:reports/unit_tests.xml"],
                "properties": [{"name": "LABELS", "value": ["behaviour"]},
                               {"name": "WORKING_DIRECTORY", "value": "/build/tests"}]},
               pytest_check("dialogues"), pytest_check("stream_failures")]


@pytest.mark.parametrize("machine, tests, error", [
    pytest.param("native", native(), None, id="every check there"),
    pytest.param("native", native(("stream_failures", renamed(pytest_check("stream_failures"),
                                                              "stream_failure"))),
                 "stream_failures", id="a first check renamed"),
    pytest.param("native", native(("key_wait", None)), "key_wait", id="a first check missing"),
    pytest.param("native", native(("excess_precision", None)), "excess_precision",
                 id="a clang build, without excess_precision"),
    pytest.param("native", [], "selects nothing", id="the label selects nothing"),
    pytest.param("native", native(("dialogues", old_script("dialogues"))), "names no report",
                 id="a check that names no report"),
    pytest.param("native", native(("dialogues", dict(pytest_check("dialogues"), command=None))),
                 "not built", id="a check whose program is not built"),
    pytest.param("native", native(("dialogues", dict(pytest_check("dialogues"), properties=[
        {"name": "FIXTURES_REQUIRED", "value": ["wine"]}]))), "FIXTURES_REQUIRED",
        id="a check that CTest would run otherwise"),
    pytest.param(BIG_MACHINE, S390X_TESTS, None, id="a big-endian machine's checks there"),
    pytest.param(BIG_MACHINE, S390X_TESTS[:1], "dialogues",
                 id="a big-endian machine's check missing"),
    pytest.param(BIG_MACHINE, S390X_TESTS + [old_script("key_wait")], None,
                 id="a big-endian machine's checks there, another it does not run unreadable"),
])
def test_choice_of_checks(monkeypatch, machine, tests, error):
    with_listing(monkeypatch, machine, tests)
    if error is None:
        checks = tool.list_checks()
        assert checks, "no check chosen"
        own = tool.MACHINES[machine][2]
        expected = set(own) if own else {test["name"] for test in tests}
        assert {name for check in checks for name in check.tests} == expected
    else:
        with pytest.raises(tool.ToolError, match=error):
            tool.list_checks()


def test_unit_tests_run_as_one_program(monkeypatch):
    with_listing(monkeypatch, "native", native())
    [unit_tests] = [check for check in tool.list_checks() if check.kind == "googletest"]
    assert unit_tests.command[0] == "/build/tests/percentile_tests"
    assert "--gtest_filter=" + ":".join(UNIT_TESTS) in unit_tests.command
    assert "--gtest_output=xml:" + unit_tests.report in unit_tests.command
    assert unit_tests.report not in {"%s/%s.xml" % (REPORTS, name) for name in UNIT_TESTS}


@pytest.mark.parametrize("words", [
    pytest.param([], id="cases one after the other"),
    pytest.param(["-n", "4"], id="-n 4"),
    pytest.param(["-n4"], id="-n4"),
    pytest.param(["--numprocesses=auto"], id="--numprocesses=auto"),
])
def test_a_pytest_check_stops_at_its_first_failure(monkeypatch, words):
    test = pytest_check("key_wait")
    with_listing(monkeypatch, "native", native(("key_wait", dict(
        test, command=test["command"] + words))))
    [check] = [check for check in tool.list_checks() if check.name == "key_wait"]
    assert "-x" in check.command


def test_a_report_named_relative_to_the_test_folder(monkeypatch):
    with_listing(monkeypatch, BIG_MACHINE, S390X_TESTS)
    [unit_tests] = [check for check in tool.list_checks() if check.kind == "googletest"]
    assert unit_tests.report == "/build/tests/reports/unit_tests.xml"


def test_first_checks_run_first(monkeypatch):
    with_listing(monkeypatch, "native", native())
    checks = tool.list_checks()
    for path, first in tool.FIRST_CHECKS.items():
        ahead, together = tool.stages(checks, path)
        assert [check.name for check in ahead] == list(first) + ["percentile_tests"], path
        assert {check.name for check in together} == {
            check.name for check in checks} - set(first) - {"percentile_tests"}, path


# A program that writes a report (argv[2], unless it is empty) at argv[1],
# prints argv[3] and ends with the status argv[4] (a negative one: by that
# signal).
FAKE_CHECK = textwrap.dedent("""\
    import os, signal, sys
    report, text, output, status = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    if text:
        with open(report, "w") as file:
            file.write(text)
    print(output, flush=True)
    if status < 0:
        os.kill(os.getpid(), -status)
    sys.exit(status)
""")


def pytest_report(*cases):
    """pytest's JUnit XML with these (name, element inside the case)."""
    body = "".join('<testcase classname="test_dialogues" name="%s" time="0.1">%s</testcase>'
                   % case for case in cases)
    return ('<?xml version="1.0" encoding="utf-8"?><testsuites><testsuite name="dialogues" '
            'errors="0" failures="0" skipped="0" tests="%d">%s</testsuite></testsuites>'
            % (len(cases), body))


def googletest_report(*cases):
    """GoogleTest's XML with these (suite, test, element inside the case)."""
    body = "".join('<testsuite name="%s"><testcase name="%s" file="x.cpp" line="1" '
                   'status="run" result="completed" time="0" classname="%s">%s</testcase>'
                   '</testsuite>' % (suite, test, suite, inside) for suite, test, inside in cases)
    return '<?xml version="1.0" encoding="UTF-8"?><testsuites name="AllTests">%s</testsuites>' % (
        body)


PASSED = ("test_dialogue[answer no goes on]", "")
FAILED = ("test_dialogue[answer yes ends]",
          '<failure message="AssertionError: the exit question&#10;second line">trace</failure>')
SKIPPED = ("test_dialogue[comma locale]", '<skipped message="no such locale"/>')
GOOGLETEST_PASSED = ("short_number", "doubles", "")
GOOGLETEST_FAILED = ("two_decimals", "rounds_ties_to_even",
                     '<failure message="/source/tests/unit/two_decimals_test.cpp:42&#10;'
                     'Expected equality of these values:&#10;  a" type=""/>')


@pytest.mark.parametrize("kind, report, output, status, expected", [
    pytest.param("pytest", pytest_report(PASSED, FAILED), "", 1,
                 "caught: dialogues: test_dialogue[answer yes ends]: AssertionError: the exit "
                 "question", id="pytest: a failed case is a catch, named with its message"),
    pytest.param("pytest", pytest_report(PASSED, SKIPPED), "", 0, "passed",
                 id="pytest: every case passed or skipped"),
    pytest.param("pytest", pytest_report(SKIPPED), "", 77, "error: skipped every case",
                 id="pytest: every case skipped"),
    pytest.param("pytest", pytest_report(SKIPPED), "", 0, "error: passed no case",
                 id="pytest: every case skipped, exit status 0"),
    pytest.param("pytest", pytest_report(("tests.program.test_dialogues",
                                          '<error message="collection failure"/>')),
                 "ERROR collecting", 2, "error: could not collect",
                 id="pytest: exit status 2, a collection error"),
    pytest.param("pytest", "", "INTERNALERROR", 3, "error: internal error",
                 id="pytest: exit status 3"),
    pytest.param("pytest", "", "error: unrecognized arguments", 4, "error: options",
                 id="pytest: exit status 4"),
    pytest.param("pytest", pytest_report(), "no tests ran", 5, "error: collected no case",
                 id="pytest: exit status 5"),
    pytest.param("pytest", "", "Errors while running CTest", 1, "error: wrote no report",
                 id="pytest: exit status 1 without a report"),
    pytest.param("pytest", pytest_report(), "", 1, "error: reports no case",
                 id="pytest: exit status 1 with an empty report"),
    pytest.param("pytest", pytest_report(PASSED), "", 1, "error: does not explain",
                 id="pytest: exit status 1, every case passed"),
    pytest.param("pytest", "<testsuites", "", 1, "error: cannot be read",
                 id="pytest: a report cut short"),
    pytest.param("googletest", googletest_report(GOOGLETEST_PASSED, GOOGLETEST_FAILED), "", 1,
                 "caught: percentile_tests: two_decimals.rounds_ties_to_even: "
                 "two_decimals_test.cpp:42: Expected equality of these values:",
                 id="GoogleTest: a failed test is a catch, named with its place"),
    pytest.param("googletest", googletest_report(GOOGLETEST_PASSED), "", 0, "passed",
                 id="GoogleTest: every test passed"),
    pytest.param("googletest", "", "[ RUN      ] short_number.doubles\n"
                 "[       OK ] short_number.doubles\n[ RUN      ] two_decimals.large", -11,
                 "caught: percentile_tests: two_decimals.large, ended by SIGSEGV",
                 id="GoogleTest: a crash is a catch, naming the test that ran"),
    pytest.param("googletest", "", "[ RUN      ] two_decimals.large\nx.cpp:3: f: Assertion "
                 "`n > 0' failed.", -6, "caught: percentile_tests: two_decimals.large, "
                 "Assertion `n > 0' failed at x.cpp:3, ended by SIGABRT",
                 id="GoogleTest: an assertion is a catch, naming the test and the assertion"),
    pytest.param("googletest", "", "Unknown flag", 1, "error: wrote no report and ran no test",
                 id="GoogleTest: no report, no test run"),
    pytest.param("googletest", googletest_report(), "", 0, "error: reports no case",
                 id="GoogleTest: a filter that selects nothing"),
])
def test_outcome_of_a_check(tmp_path, kind, report, output, status, expected):
    path = str(tmp_path / "report.xml")
    # A report left by an earlier run is never read.
    with open(path, "w") as file:
        file.write(pytest_report(FAILED) if kind == "pytest" else
                   googletest_report(GOOGLETEST_FAILED))
    name = "dialogues" if kind == "pytest" else "percentile_tests"
    check = tool.Check(name, kind, [sys.executable, "-c", FAKE_CHECK, path, report, output,
                                    str(status)], dict(os.environ), None, path, [name])
    assert_said(said(check), expected)


def assert_said(what, expected):
    """A catch or a pass as expected; an error that says what is expected."""
    if expected.startswith("error: "):
        assert what.startswith("error: ") and expected[len("error: "):] in what, what
    else:
        assert what == expected

def said(*checks, limit=tool.CHECK_TIME_LIMIT):
    """What the tool makes of the checks run together: passed, caught:
    what, or error: why."""
    try:
        caught = tool.run_together(list(checks), limit)
    except tool.ToolError as error:
        return "error: " + " ".join(str(error).split())
    return "passed" if caught is None else "caught: " + caught


def test_a_program_that_cannot_start(tmp_path):
    path = str(tmp_path / "report.xml")
    check = tool.Check("dialogues", "pytest", [str(tmp_path / "none")], None, None, path,
                       ["dialogues"])
    assert_said(said(check), "error: dialogues cannot be started")


def test_a_check_still_running_at_the_limit_hangs(tmp_path):
    path = str(tmp_path / "report.xml")
    check = tool.Check("key_wait", "pytest", [sys.executable, "-c", "import time; time.sleep(60)"],
                       None, None, path, ["key_wait"])
    assert said(check, limit=1) == "caught: key_wait (still running after %d s: hangs)" % (
        tool.CHECK_TIME_LIMIT)


def test_the_first_catch_stops_the_checks_that_run_with_it(tmp_path):
    def fake(name, report, status, sleep=0):
        path = str(tmp_path / (name + ".xml"))
        script = "import time; time.sleep(%d); exec(%r)" % (sleep, FAKE_CHECK)
        return tool.Check(name, "pytest", [sys.executable, "-c", script, path, report, "",
                                           str(status)], None, None, path, [name])
    slow = fake("generated_sessions", pytest_report(PASSED), 0, sleep=60)
    began = tool.time.monotonic()
    assert_said(said(fake("dialogues", pytest_report(PASSED), 0), slow,
                     fake("key_wait", pytest_report(FAILED), 1, sleep=1)),
                "caught: key_wait: test_dialogue[answer yes ends]: AssertionError: the exit "
                "question")
    assert tool.time.monotonic() - began < 30, "the slow check was not stopped"
    assert_said(said(slow, fake("dialogues", "", 4)), "error: dialogues was given "
                "options pytest refuses")
    assert tool.time.monotonic() - began < 30, "the slow check was not stopped"


# A pytest file of two rows, the second failing, and one that cannot be
# collected: read through pytest's own report.
PYTEST_FILE = textwrap.dedent("""\
    import pytest

    @pytest.mark.parametrize("value", [pytest.param(1, id="row one"),
                                       pytest.param(2, id="row two")])
    def test_row(value):
        assert value == 1, "row %d: expected 1" % value
""")


@pytest.mark.parametrize("text, words, expected", [
    pytest.param(PYTEST_FILE, ["-x"], "caught: cases: test_row[row two]: AssertionError: row 2: "
                 "expected 1", id="a failed row"),
    pytest.param(PYTEST_FILE, ["-n", "2"], "caught: cases: test_row[row two]: AssertionError: "
                 "row 2: expected 1", id="a failed row, the rows in parallel"),
    pytest.param(PYTEST_FILE, ["-n", "2", "-x"], "caught: cases: test_row[row two]: "
                 "AssertionError: row 2: expected 1",
                 id="a failed row, the rows in parallel, stopped there (exit status 2)"),
    pytest.param(PYTEST_FILE + "\nimport no_such_module\n", ["-n", "2", "-x"],
                 "error: cases was interrupted or could not collect its cases (exit status 2;",
                 id="a file that cannot be collected, the rows in parallel"),
    pytest.param(PYTEST_FILE.replace("value == 1", "value in (1, 2)"), ["-x"], "passed",
                 id="every row passed"),
    pytest.param(PYTEST_FILE + "\nimport no_such_module\n", ["-x"],
                 "error: cases was interrupted or could not collect its cases (exit status 2;",
                 id="a file that cannot be collected"),
])
def test_pytest_own_report(tmp_path, text, words, expected):
    (tmp_path / "test_cases.py").write_text(text)
    path = str(tmp_path / "cases.xml")
    command = [sys.executable, "-B", "-m", "pytest", "-p", "no:cacheprovider", "-q",
               "--rootdir", str(tmp_path), "-c", os.devnull, "--junitxml=" + path,
               str(tmp_path / "test_cases.py")] + words
    check = tool.Check("cases", "pytest", command, dict(os.environ), str(tmp_path), path,
                       ["cases"])
    assert_said(said(check), expected)


def test_the_copy_of_the_sources(tmp_path):
    """The copy holds the sources without build/ and .git; a fault left in it
    goes at the next refresh, with a time that has the build rebuild the
    file; a file that did not change keeps its time (an incremental
    build)."""
    source, copy = tmp_path / "source", tmp_path / "copy"
    for path, text in (("src/a.cpp", "int a;\n"), ("src/b.cpp", "int b;\n"),
                       ("scripts/run", "#!/bin/sh\n"), (".git", "gitdir: /elsewhere\n"),
                       ("build/faults/CMakeCache.txt", "")):
        (source / path).parent.mkdir(parents=True, exist_ok=True)
        (source / path).write_text(text)
    (source / "scripts" / "run").chmod(0o755)
    (source / "src" / "link.hpp").symlink_to("a.cpp")
    tool.refresh_copy(str(copy), str(source))
    copied = sorted(str(path.relative_to(copy)) for path in copy.rglob("*"))
    assert copied == ["scripts", "scripts/run", "src", "src/a.cpp", "src/b.cpp", "src/link.hpp"]
    assert os.stat(copy / "scripts" / "run").st_mode & 0o777 == 0o755
    assert os.readlink(copy / "src" / "link.hpp") == "a.cpp"

    (copy / "src" / "a.cpp").write_text("int a = 1;\n")  # a fault, then the run stopped
    (copy / "src" / "left.cpp").write_text("")
    old = 1_000_000_000
    for path in (copy / "src" / "a.cpp", copy / "src" / "b.cpp"):
        os.utime(path, ns=(old, old))
    tool.refresh_copy(str(copy), str(source))
    assert (copy / "src" / "a.cpp").read_text() == "int a;\n"
    assert os.stat(copy / "src" / "a.cpp").st_mtime_ns > old, "the fault's objects kept"
    assert os.stat(copy / "src" / "b.cpp").st_mtime_ns == old, "an unchanged file rewritten"
    assert not (copy / "src" / "left.cpp").exists()
