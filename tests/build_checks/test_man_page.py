"""The man page: groff formats it without a warning, and at every usual
terminal width the formula stays on one line. Where groff is missing the
cases are skipped, saying so (the run exits with 77, which CTest shows as
skipped).

    python3 -m pytest tests/build_checks/test_man_page.py --man-page build/default/percentile.1
"""
import pytest

import processes

FORMULA = "Pr = r\u22c5(n + 1)/100"

# The usual terminal widths, in columns.
WIDTHS = range(60, 161, 4)


def render(groff, page, width):
    """The page as groff formats it for a terminal of `width` columns, which
    it must do without a warning."""
    run = processes.run([groff, "-ww", "-man", "-Tutf8", "-rLL=%dn" % width, "-P-cbou", page])
    assert run.returncode == 0, "groff exit status %d at %d columns: %s" % (
        run.returncode, width, run.stderr.decode(errors="replace"))
    assert not run.stderr, "groff says at %d columns: %s" % (
        width, run.stderr.decode(errors="replace"))
    return run.stdout.decode()


def test_formats_without_warnings(groff, man_page):
    render(groff, man_page, 80)


@pytest.mark.parametrize("width", [pytest.param(width, id="%d columns" % width)
                                   for width in WIDTHS])
def test_formula_never_broken(groff, man_page, width):
    text = render(groff, man_page, width)
    assert any(FORMULA in line for line in text.splitlines()), \
        "the formula is broken at %d columns" % width
