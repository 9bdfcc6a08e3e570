"""Runs named checks, prints a line for each, a closing count, and exits
with status 1 when any failed."""
import subprocess
import sys


def run_checks(checks):
    """checks: (name, callable) pairs; a check fails by raising AssertionError
    or subprocess.TimeoutExpired. The callable may return a detail to print."""
    failed = 0
    for name, check in checks:
        try:
            detail = check()
            print("ok   %s%s" % (name, " (%s)" % detail if detail else ""))
        except (AssertionError, subprocess.TimeoutExpired) as error:
            failed += 1
            print("FAIL %s: %s" % (name, error))
    print("%d passed, %d failed" % (len(checks) - failed, failed))
    sys.exit(1 if failed else 0)
