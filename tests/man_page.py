#!/usr/bin/env python3
"""The man page: groff formats it without a warning, and at every usual
terminal width the formula stays on one line.

usage: man_page.py PAGE
"""
import subprocess
import sys

from checks import run_checks

FORMULA = "Pr = r\u22c5(n + 1)/100"


def render(page, width):
    run = subprocess.run(
        ["groff", "-ww", "-man", "-Tutf8", "-rLL=%dn" % width, "-P-cbou", page],
        capture_output=True, timeout=60)
    assert run.returncode == 0, "groff exit status %d" % run.returncode
    assert not run.stderr, "groff says: %s" % run.stderr.decode(errors="replace")
    return run.stdout.decode()


def formula_on_one_line(page):
    for width in range(60, 161, 4):
        text = render(page, width)
        assert any(FORMULA in line for line in text.splitlines()), \
            "the formula is broken at %d columns" % width


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    page = sys.argv[1]
    run_checks([
        ("formats without warnings", lambda: render(page, 80) and None),
        ("the formula is never broken", lambda: formula_on_one_line(page)),
    ])


if __name__ == "__main__":
    main()
