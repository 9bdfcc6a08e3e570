"""Runs named checks, prints a line for each, a closing count, and exits
with status 1 when any failed; and helps checks end what they started."""
import os
import subprocess
import sys


def run_checks(checks):
    """checks: (name, callable) pairs; a check fails by raising AssertionError
    or subprocess.TimeoutExpired. The callable may return a detail to print.
    With CHECKS_FAIL_FAST=1 in the environment (scripts/plant-faults sets it)
    the first failure ends the run."""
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
    print("%d passed, %d failed" % (passed, failed))
    sys.exit(1 if failed else 0)


def communicate_or_kill(process, timeout, stdin_data=None):
    """process.communicate(), but a process still running after `timeout`
    seconds is killed (and reaped) before TimeoutExpired goes up."""
    try:
        return process.communicate(stdin_data, timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        raise
