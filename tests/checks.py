"""The one harness of the checks through the executable: arguments, running
the program with a time limit, the first difference of two outputs, and the
runner that prints a line for each check and a closing count."""
import argparse
import os
import subprocess
import sys

# A run of the program that takes longer than this has hung.
TIME_LIMIT = 120


def arguments(doc, add_options=None):
    """Parses the script's options (added by `add_options(parser)`) and the
    command that runs the program (e.g. "wine64 percentile.exe"), which
    takes the rest of the line; `doc`, the script's docstring, is its help."""
    parser = argparse.ArgumentParser(description=doc,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    if add_options:
        add_options(parser)
    parser.add_argument("command", nargs=argparse.REMAINDER, help="runs the program")
    parsed = parser.parse_args()
    if not parsed.command:
        parser.error("no command to run the program")
    return parsed


def run_checks(checks):
    """checks: (name, callable) pairs, run in the order given; a check fails
    by raising AssertionError or subprocess.TimeoutExpired, and may return a
    detail to print. With CHECKS_FAIL_FAST=1 in the environment
    (scripts/plant-faults sets it) the first failure ends the run."""
    passed = failed = 0
    for name, check in checks:
        try:
            detail = check()
            passed += 1
            print("ok   %s%s" % (name, " (%s)" % detail if detail else ""))
        except (AssertionError, subprocess.TimeoutExpired) as error:
            failed += 1
            print("FAIL %s: %s" % (name, error))
            if os.environ.get("CHECKS_FAIL_FAST") == "1":
                break
        sys.stdout.flush()
    print("%d passed, %d failed" % (passed, failed))
    sys.exit(1 if failed else 0)


def communicate_or_kill(process, timeout=TIME_LIMIT, stdin_data=None):
    """process.communicate(), but a process still running after `timeout`
    seconds is killed (and reaped) before TimeoutExpired goes up."""
    try:
        return process.communicate(stdin_data, timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        raise


def run(command, stdin_data=b"", timeout=TIME_LIMIT, **popen_options):
    """Runs `command` to its end with `stdin_data` on a pipe (unless
    popen_options give stdin), capturing standard output and error."""
    if "stdin" not in popen_options:
        popen_options["stdin"] = subprocess.PIPE
    else:
        stdin_data = None
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               **popen_options)
    stdout, stderr = communicate_or_kill(process, timeout, stdin_data)
    return subprocess.CompletedProcess(command, process.returncode, stdout, stderr)


def first_difference(got, expected, before=60, after=40):
    """Where two outputs part, with some bytes either side of it; "" when
    they are the same."""
    if got == expected:
        return ""
    at = next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b),
              min(len(got), len(expected)))
    return "output differs at byte %d of %d (expected %d):\n  got      %r\n  expected %r" % (
        at, len(got), len(expected), got[max(0, at - before):at + after],
        expected[max(0, at - before):at + after])


def expect_output(result, expected):
    """Status 0, nothing on standard error, exactly `expected` on standard output."""
    problems = []
    if result.returncode != 0:
        problems.append("exit status %d" % result.returncode)
    if result.stderr:
        problems.append("standard error %r" % result.stderr[:200])
    difference = first_difference(result.stdout, expected)
    if difference:
        problems.append(difference)
    assert not problems, "\n  ".join(problems)
