"""Whole dialogues through the built executable: standard input in, the exact
bytes of standard output compared, exit status 0, nothing on standard error;
arguments and a comma-decimal locale in the environment change nothing, and
(natively) the memory the program takes does not grow with an entry's length,
and a file on standard input is left just past the final answer word for
whoever reads it next: `(percentile; cat) < file` shows the rest of the file.

CASES, the whole dialogues (standard input, the output after the banner),
can be imported without running anything, by a tool that takes them as
inputs of its own (fuzz seeds).
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile
from fractions import Fraction

import pytest

# The process helpers and the expected texts, also when this file is
# imported outside pytest (tests/conftest.py puts the same folder first).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import processes  # noqa: E402
from expected import BANNER, DECIMALS, EOF_AT_ANSWER, EOF_AT_N, EOF_AT_R, READ_BLOCK, \
    number, passes, position, printed, with_crlf  # noqa: E402 (the path first)


# ---- What a row of the table is there for ----

def exact(text):
    """A number entry's decimal value, exactly (no rounding to single precision)."""
    return Fraction(text)


def finite(*values):
    return all(math.isfinite(value) for value in values)


# The kinds of Pr that the table's rows stand for, each told from the
# entries (their texts and their single-precision values) and the model's Pr.
KINDS = {
    "Bad, below 50": lambda r, n, pr: 0 < pr < 50,
    "Bad at 50, the verdict's boundary": lambda r, n, pr: pr == 50,
    "TheBest above 50": lambda r, n, pr: 50 < pr < math.inf,
    "negative": lambda r, n, pr: -math.inf < pr < 0 and printed(pr) != b"-0.00",
    "zero from n = -1": lambda r, n, pr: number(n) == -1 and pr == 0
    and math.copysign(1, pr) > 0,
    "single precision in the digits": lambda r, n, pr: math.isfinite(pr)
    and printed(pr) != printed(exact(r) * (1 + exact(n)) / 100),
    "an overflow to inf": lambda r, n, pr: pr == math.inf and finite(number(r), number(n)),
    "an overflow to -inf": lambda r, n, pr: pr == -math.inf and finite(number(r), number(n)),
    "0 times inf, nan": lambda r, n, pr: math.isnan(pr)
    and {abs(number(r)), abs(1 + number(n))} == {0.0, math.inf},
    "a tie at the second decimal": lambda r, n, pr: math.isfinite(pr) and (
        Fraction(pr) * 10 ** DECIMALS).denominator == 2,
    "-0.00": lambda r, n, pr: printed(pr) == b"-0.00",
    "a value too small to show": lambda r, n, pr: pr != 0 and printed(pr) == b"0.00",
}


def assumed(r, n, kind):
    """Pr of the row r, n by the model (tests/support/expected.py), after
    checking that it is of the kind the row stands for: a change of the
    formula or of the printing that moves it elsewhere fails here rather than
    leaving a row that tests nothing."""
    pr = position(number(r), number(n))
    assert KINDS[kind](r, n, pr), \
        "r = %s and n = %s give Pr = %r, printed %s, by the model: not %r, which the row " \
        "stands for; choose another r and n" % (r, n, pr, printed(pr).decode(), kind)
    return pr


# r and n of the cases that matter, each with the kind of Pr it stands for.
TABLE_ROWS = [
    ("25", "9", "Bad, below 50"), ("75", "20", "Bad, below 50"),
    ("50", "99", "Bad at 50, the verdict's boundary"),
    ("100", "49", "Bad at 50, the verdict's boundary"),
    ("100", "50", "TheBest above 50"), ("60", "99", "TheBest above 50"),
    ("-10", "9", "negative"), ("10", "-1", "zero from n = -1"),
    ("64.09", "149", "single precision in the digits"),
    ("3e38", "3e38", "an overflow to inf"), ("0", "1e39", "0 times inf, nan"),
    ("-3e38", "3e38", "an overflow to -inf"), ("12.5", "0", "a tie at the second decimal"),
    ("-1", "-1", "-0.00"), ("1e-30", "5", "a value too small to show"),
]

# Every case runs with these, which must change nothing.
ARGUMENTS = ["ignored", "--arguments"]

LONG_WORD = b"y" + b"z" * 20_000_000
LONG_NUMBER = b"25" + b"0" * 5_000_000 + b"e-5000000"

# Standard input, expected standard output after the banner.
TABLE_DIALOGUE = pytest.param(
    b"".join(r.encode() + b"\n" + n.encode() + b"\nn\n" for r, n, _ in TABLE_ROWS) + b"1 1 y",
    passes(*[(r, n) for r, n, _ in TABLE_ROWS], (1, 1)), id="every row of the table")
CASES = [
    pytest.param(b"25\n9\nn\n75\n20\ny\n", passes((25, 9), (75, 20)),
                 id="one pass, then another, then yes"),
    TABLE_DIALOGUE,
    pytest.param(b"25\n9\ny\n", passes((25, 9)), id="answer y ends"),
    pytest.param(b"25\n9\nyes\n", passes((25, 9)), id="answer yes ends"),
    pytest.param(b"25\n9\nyak\n", passes((25, 9)), id="answer yak ends"),
    pytest.param(b"25 9 Y 25 9 n 25 9 no 25 9 x 25 9 y", passes(*[(25, 9)] * 5),
                 id="answers Y n no x go on"),
    pytest.param(b"25\n9\n\n\n   \n\ty\n", passes((25, 9)),
                 id="empty lines at the exit question are no answer"),
    pytest.param(b"25 9\ny\n", passes((25, 9)), id="two entries on one line answer both prompts"),
    pytest.param(b"25\n9\nn\nabc\ny\n", passes(*[(25, 9)] * 3),
                 id="a non-number keeps r and n and becomes the answer"),
    pytest.param(b"25\n9\nn\nyes\n", passes((25, 9), (25, 9)),
                 id="yes in place of r ends after that pass"),
    pytest.param(b"12.5\n7\nn\n1e2\n49\ny\n", passes(("12.5", 7), (100, 49)),
                 id="decimals and exponents"),
    pytest.param(b"x\ny\n", passes((0, 0), (0, 0)), id="r and n start at zero"),
    pytest.param(b"1e\n99\ny\n", passes((1, 0), (99, 0)),
                 id="an e without digits stays for the next read"),
    pytest.param(b"0x10 5 y", passes((0, 0), (5, 0)), id="0x10 is 0 followed by the word x10"),
    pytest.param(b"25\r\n9\r\ny\r\n", passes((25, 9)), id="CR LF line endings"),
    pytest.param(b"25\x00 9 y", passes((25, 0), (9, 0)), id="a NUL byte is not whitespace"),
    pytest.param(b"", EOF_AT_R, id="empty input ends at the first prompt"),
    pytest.param(b" \n\t\r\n", EOF_AT_R, id="only whitespace"),
    pytest.param(b"25\n", EOF_AT_N, id="input ends at n"),
    pytest.param(b"25 9", passes((25, 9)) + EOF_AT_ANSWER, id="input ends at the answer"),
    pytest.param(b"25 9 n", passes((25, 9)) + EOF_AT_R, id="input ends at r of the second pass"),
    pytest.param(b"abc", passes((0, 0)) + EOF_AT_R, id="input ends after a word that is no number"),
    pytest.param(b"25 9 y 75 20 n", passes((25, 9)), id="what follows the final y starts no pass"),
    pytest.param(b"12abc 7\ny\n", passes((12, 0), (7, 0)),
                 id="12abc sets r to 12 and leaves abc for the next read"),
    pytest.param(b"inf\nnan\ny\n", passes(*[(0, 0)] * 3), id="inf and nan are no numbers"),
]
# The long entries, whose memory is measured too.
LONG_ENTRY_CASES = [
    pytest.param(b"25 9 " + LONG_WORD, passes((25, 9)), id="a 20 MB answer"),
    pytest.param(LONG_NUMBER + b" 9 y", passes((25, 9)), id="a 5 MB number"),
]

# The long entries' peak memory is compared with a short dialogue's: a
# program that kept an eighth of such an entry would exceed it.
MEMORY_MARGIN = 512  # KiB
KEPT_SHARE = 8

# The Windows program reads in text mode: a Ctrl-Z byte ends the input there.
WINDOWS_CASES = [
    pytest.param(b"25 9 n\n\x1a75 20 y\n", passes((25, 9)) + EOF_AT_R,
                 id="a Ctrl-Z byte ends the input"),
]

# Standard input a file, then `cat` on the same input: the file, where the
# program stops reading it (past the answer word), what it writes.
FILE_CASES = [
    pytest.param(b"25 9 n\n75\n20\nyes please\n1 2 n\n", b"25 9 n\n75\n20\nyes",
                 passes((25, 9), (75, 20)),
                 id="a file, then cat, shows what follows the answer word"),
    pytest.param(b"25 9" + b" " * (READ_BLOCK * 3 // 2) + b"y\nthe rest\n",
                 b"25 9" + b" " * (READ_BLOCK * 3 // 2) + b"y", passes((25, 9)),
                 id="a file, then cat, the answer beyond the first block read"),
    pytest.param(b"25 9 y" + b"rest of the line " * 20_000, b"25 9 y" + b"rest", passes((25, 9)),
                 id="a file, then cat, a long rest after the answer"),
    pytest.param(b"25 9 y\n", b"25 9 y", passes((25, 9)),
                 id="a file, then cat, the one byte after the answer word"),
    pytest.param(b"25 9 n 25", b"25 9 n 25", passes((25, 9)) + EOF_AT_N,
                 id="a file, then cat, the input ending before an answer"),
]


# ---- Running the program ----

@pytest.fixture(scope="session")
def line_ends(windows):
    """The output as the program writes it: CR LF line endings on Windows."""
    return with_crlf if windows else (lambda text: text)


def decimal_point(environment):
    """The decimal point of the locale that `environment` names, as this
    machine's C library sees it."""
    return subprocess.run(
        [sys.executable, "-c", "import locale; locale.setlocale(locale.LC_ALL, ''); "
         "print(locale.localeconv()['decimal_point'], end='')"],
        capture_output=True, env=environment).stdout


@pytest.fixture(scope="session")
def comma_locale(emulated):
    """An environment whose locale has a comma for its decimal point, made
    for this run (the machines have no such locale installed) in the byte
    order of the machine the program runs on (compiled locales differ by
    it), and why its effect cannot be seen from here (None when it was
    seen): it must take effect, or the cases would prove nothing, and this
    Python can tell only for a program of its own byte order."""
    byte_order = emulated or sys.byteorder
    folder = tempfile.mkdtemp(prefix="percentile-locale-")
    try:
        made = subprocess.run(["localedef", "--%s-endian" % byte_order, "-i", "de_DE", "-f",
                               "UTF-8", os.path.join(folder, "de_DE.UTF-8")], capture_output=True)
        environment = dict(os.environ, LOCPATH=folder, LC_ALL="de_DE.UTF-8", LANG="de_DE.UTF-8",
                           LC_NUMERIC="de_DE.UTF-8", POSIXLY_CORRECT="1")
        unseen = None
        if byte_order != sys.byteorder:
            unseen = ("a comma-decimal locale made for the program's %s-endian machine, whose "
                      "effect this %s-endian machine cannot see; natively it is checked" % (
                          byte_order, sys.byteorder))
        else:
            point = decimal_point(environment)
            assert point == b",", \
                "the locale de_DE.UTF-8 could not be made (localedef: %r; decimal point %r): " \
                "install the package locales" % (made.stderr[-200:], point)
        yield environment, unseen
    finally:
        shutil.rmtree(folder)


@pytest.fixture(scope="session")
def environment(comma_locale):
    return comma_locale[0]


def test_comma_locale_takes_effect(comma_locale):
    environment, unseen = comma_locale
    if unseen:
        pytest.skip(unseen)
    assert decimal_point(environment) == b","


@pytest.mark.parametrize("stdin, after_banner", CASES + LONG_ENTRY_CASES)
def test_dialogue(program, environment, line_ends, stdin, after_banner):
    result = processes.run(program + ARGUMENTS, stdin, env=environment)
    processes.expect_output(result, line_ends(BANNER + after_banner), stdin)


@pytest.mark.parametrize("r, n, kind", [
    pytest.param(r, n, kind, id="r %s, n %s: %s" % (r, n, kind)) for r, n, kind in TABLE_ROWS])
def test_table_row(program, environment, line_ends, r, n, kind):
    """One row of the table, alone in a dialogue, after the model has
    confirmed what it stands for."""
    assumed(r, n, kind)
    stdin = r.encode() + b"\n" + n.encode() + b"\ny\n"
    result = processes.run(program + ARGUMENTS, stdin, env=environment)
    processes.expect_output(result, line_ends(BANNER + passes((r, n))), stdin)


# What must change nothing, each alone and neither (every case runs with
# both together).
VARIATIONS = [
    pytest.param([], False, id="no arguments, the C locale"),
    pytest.param(ARGUMENTS, False, id="arguments, the C locale"),
    pytest.param([], True, id="no arguments, a comma-decimal locale"),
]


@pytest.mark.parametrize("arguments, comma", VARIATIONS)
def test_changes_nothing(program, environment, line_ends, arguments, comma):
    """The table's whole dialogue (decimals among its entries and its Pr)."""
    stdin, after_banner = TABLE_DIALOGUE.values
    c_locale = {name: value for name, value in os.environ.items()
                if not name.startswith("LC_") and name not in ("LANG", "LOCPATH")}
    result = processes.run(program + arguments, stdin, env=environment if comma else c_locale)
    processes.expect_output(result, line_ends(BANNER + after_banner), stdin)


@pytest.fixture(scope="session")
def short_dialogue_memory(program, environment):
    """The peak memory of a short dialogue, in KiB."""
    _, peak = processes.run_with_peak_memory(program + ARGUMENTS, b"25 9 y", env=environment)
    return peak


@pytest.mark.parametrize("stdin, after_banner", LONG_ENTRY_CASES)
def test_peak_memory(request, program, environment, windows, emulated, stdin, after_banner):
    if emulated:
        pytest.skip("under an emulator the peak would be the emulator's; natively it is measured")
    if windows:
        pytest.skip("under Wine the peak would be Wine's; natively it is measured")
    entry = max(len(word) for word in stdin.split())
    assert entry // KEPT_SHARE > MEMORY_MARGIN * 1024, \
        "an entry of %d bytes: a program that kept an eighth of it would stay within the " \
        "margin of %d KiB" % (entry, MEMORY_MARGIN)
    baseline = request.getfixturevalue("short_dialogue_memory")
    result, peak = processes.run_with_peak_memory(program + ARGUMENTS, stdin, env=environment)
    processes.expect_output(result, BANNER + after_banner, stdin)
    assert peak <= baseline + MEMORY_MARGIN, \
        "input %s: peak memory %d KiB, more than a short dialogue's %d KiB + %d KiB" % (
            processes.shown(stdin), peak, baseline, MEMORY_MARGIN)


@pytest.mark.parametrize("stdin, after_banner", WINDOWS_CASES)
def test_text_mode(program, environment, windows, stdin, after_banner):
    if not windows:
        pytest.skip("only the Windows program reads in text mode, where a Ctrl-Z byte ends the "
                    "input: under Wine it is checked")
    result = processes.run(program + ARGUMENTS, stdin, env=environment)
    processes.expect_output(result, with_crlf(BANNER + after_banner), stdin)


@pytest.mark.parametrize("data, read, after_banner", FILE_CASES)
def test_file_then_cat(program, environment, windows, data, read, after_banner):
    if windows:
        pytest.skip("the Windows program reads in text mode, where how far back its unread "
                    "bytes begin in the file is not known: it leaves the offset where its reads "
                    "left it; on Linux it is checked")
    with tempfile.TemporaryFile() as file:
        file.write(data)
        file.seek(0)
        result = processes.run(["sh", "-c", '"$@"; cat', "sh"] + program + ARGUMENTS, stdin=file,
                               env=environment)
    processes.expect_output(result, BANNER + after_banner + data[len(read):], data)
