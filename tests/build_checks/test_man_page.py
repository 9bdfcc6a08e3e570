#!/usr/bin/env python3
"""The man page: groff formats it without a warning, and at every usual
terminal width the formula stays on one line. Where groff is missing the
checks are skipped, saying so (exit status 77, which CTest shows as
skipped).
"""
import os
import shutil
import sys

# The harness and the expected texts, shared with the other checks.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import checks  # noqa: E402

FORMULA = "Pr = r\u22c5(n + 1)/100"


def find_groff(name):
    """groff's path, or a Skip that says how to get it."""
    path = shutil.which(name)
    if path is None:
        raise checks.Skip("groff not found (%s): apt-get install groff-base" % name)
    return path


def render(groff, page, width):
    run = checks.run([find_groff(groff), "-ww", "-man", "-Tutf8", "-rLL=%dn" % width, "-P-cbou",
                      page])
    assert run.returncode == 0, "groff exit status %d: %s" % (
        run.returncode, run.stderr.decode(errors="replace"))
    assert not run.stderr, "groff says: %s" % run.stderr.decode(errors="replace")
    return run.stdout.decode()


def formula_on_one_line(groff, page):
    for width in range(60, 161, 4):
        text = render(groff, page, width)
        assert any(FORMULA in line for line in text.splitlines()), \
            "the formula is broken at %d columns" % width


def main():
    def options(parser):
        parser.add_argument("--groff", metavar="PROGRAM", default="groff",
                            help="groff, a path or a name looked up in PATH (default: groff)")
    args = checks.arguments(__doc__, options, positionals=[("PAGE", "the man page's source")])
    checks.run_checks([
        ("formats without warnings", lambda: render(args.groff, args.page, 80) and None),
        ("the formula is never broken", lambda: formula_on_one_line(args.groff, args.page)),
    ])


if __name__ == "__main__":
    main()
