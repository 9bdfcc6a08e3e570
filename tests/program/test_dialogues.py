#!/usr/bin/env python3
"""Whole dialogues through the built executable: standard input in, the exact
bytes of standard output compared, exit status 0, nothing on standard error;
arguments and a comma-decimal locale in the environment change nothing, and
(natively) the memory the program takes does not grow with an entry's length,
and a file on standard input is left just past the final answer word for
whoever reads it next: `(percentile; cat) < file` shows the rest of the file.
"""
import os
import shutil
import subprocess
import sys
import tempfile

# The harness and the expected texts, shared with the other checks.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import checks  # noqa: E402
from expected import BANNER, EOF_AT_ANSWER, EOF_AT_N, EOF_AT_R, READ_BLOCK, passes, with_crlf

# r and n of the cases that matter: the verdict's boundary at 50, negative
# values, single precision's digits (64.09 and 149), overflow to inf, 0 x inf,
# a tie at the second decimal, -0.00, a value too small to show.
TABLE_ROWS = [
    ("25", "9"), ("75", "20"), ("50", "99"), ("100", "49"), ("100", "50"), ("60", "99"),
    ("-10", "9"), ("10", "-1"), ("64.09", "149"), ("3e38", "3e38"), ("0", "1e39"),
    ("-3e38", "3e38"), ("12.5", "0"), ("-1", "-1"), ("1e-30", "5"),
]

# Every case runs with these, which must change nothing.
ARGUMENTS = ["ignored", "--arguments"]

LONG_WORD = b"y" + b"z" * 20_000_000
LONG_NUMBER = b"25" + b"0" * 5_000_000 + b"e-5000000"

CASES = [  # name, standard input, expected standard output after the banner
    ("one pass, then another, then yes",
     b"25\n9\nn\n75\n20\ny\n", passes((25, 9), (75, 20))),
    ("every row of the table", b"".join(
        r.encode() + b"\n" + n.encode() + b"\nn\n" for r, n in TABLE_ROWS) + b"1 1 y",
     passes(*TABLE_ROWS, (1, 1))),
    ("answer y ends", b"25\n9\ny\n", passes((25, 9))),
    ("answer yes ends", b"25\n9\nyes\n", passes((25, 9))),
    ("answer yak ends", b"25\n9\nyak\n", passes((25, 9))),
    ("answers Y n no x go on", b"25 9 Y 25 9 n 25 9 no 25 9 x 25 9 y",
     passes(*[(25, 9)] * 5)),
    ("empty lines at the exit question are no answer",
     b"25\n9\n\n\n   \n\ty\n", passes((25, 9))),
    ("two entries on one line answer both prompts", b"25 9\ny\n", passes((25, 9))),
    ("a non-number keeps r and n and becomes the answer",
     b"25\n9\nn\nabc\ny\n", passes(*[(25, 9)] * 3)),
    ("yes in place of r ends after that pass",
     b"25\n9\nn\nyes\n", passes((25, 9), (25, 9))),
    ("decimals and exponents", b"12.5\n7\nn\n1e2\n49\ny\n",
     passes(("12.5", 7), (100, 49))),
    ("r and n start at zero", b"x\ny\n", passes((0, 0), (0, 0))),
    ("an e without digits stays for the next read",
     b"1e\n99\ny\n", passes((1, 0), (99, 0))),
    ("0x10 is 0 followed by the word x10", b"0x10 5 y", passes((0, 0), (5, 0))),
    ("CR LF line endings", b"25\r\n9\r\ny\r\n", passes((25, 9))),
    ("a NUL byte is not whitespace",
     b"25\x00 9 y", passes((25, 0), (9, 0))),
    ("empty input ends at the first prompt", b"", EOF_AT_R),
    ("only whitespace", b" \n\t\r\n", EOF_AT_R),
    ("input ends at n", b"25\n", EOF_AT_N),
    ("input ends at the answer", b"25 9", passes((25, 9)) + EOF_AT_ANSWER),
    ("input ends at r of the second pass", b"25 9 n", passes((25, 9)) + EOF_AT_R),
    ("input ends after a word that is no number", b"abc",
     passes((0, 0)) + EOF_AT_R),
    ("what follows the final y starts no pass", b"25 9 y 75 20 n", passes((25, 9))),
    ("12abc sets r to 12 and leaves abc for the next read",
     b"12abc 7\ny\n", passes((12, 0), (7, 0))),
    ("inf and nan are no numbers", b"inf\nnan\ny\n", passes(*[(0, 0)] * 3)),
]
# The long entries, whose memory is measured, last: they take the longest.
LONG_ENTRY_CASES = [
    ("a 20 MB answer", b"25 9 " + LONG_WORD, passes((25, 9))),
    ("a 5 MB number", LONG_NUMBER + b" 9 y", passes((25, 9))),
]

# The long entries' peak memory is compared with a short dialogue's: a
# program that kept a tenth of such an entry would exceed it.
MEMORY_MARGIN = 512  # KiB

# The Windows program reads in text mode: a Ctrl-Z byte ends the input there.
WINDOWS_CASES = [
    ("a Ctrl-Z byte ends the input", b"25 9 n\n\x1a75 20 y\n", passes((25, 9)) + EOF_AT_R),
]

# Standard input a file, then `cat` on the same input: name, the file,
# where the program stops reading it (past the answer word), what it writes.
FILE_CASES = [
    ("a file, then cat, shows what follows the answer word",
     b"25 9 n\n75\n20\nyes please\n1 2 n\n", b"25 9 n\n75\n20\nyes",
     passes((25, 9), (75, 20))),
    ("a file, then cat, the answer beyond the first block read",
     b"25 9" + b" " * (READ_BLOCK * 3 // 2) + b"y\nthe rest\n",
     b"25 9" + b" " * (READ_BLOCK * 3 // 2) + b"y",
     passes((25, 9))),
    ("a file, then cat, a long rest after the answer",
     b"25 9 y" + b"rest of the line " * 20_000, b"25 9 y" + b"rest",
     passes((25, 9))),
    ("a file, then cat, the one byte after the answer word",
     b"25 9 y\n", b"25 9 y", passes((25, 9))),
    ("a file, then cat, the input ending before an answer",
     b"25 9 n 25", b"25 9 n 25", passes((25, 9)) + EOF_AT_N),
]


def comma_locale(byte_order):
    """An environment whose locale has a comma for its decimal point, made
    for this run (the machines have no such locale installed) in the byte
    order of the machine the program runs on (compiled locales differ by
    it). Returns the folder, the environment and why the locale's effect
    cannot be seen from here (None when it was seen): it must take effect,
    or the check would prove nothing, and this script's own Python can tell
    only for a program of its own byte order."""
    folder = tempfile.mkdtemp(prefix="percentile-locale-")
    made = subprocess.run(["localedef", "--%s-endian" % byte_order, "-i", "de_DE", "-f", "UTF-8",
                           os.path.join(folder, "de_DE.UTF-8")], capture_output=True)
    environment = dict(os.environ, LOCPATH=folder, LC_ALL="de_DE.UTF-8", LANG="de_DE.UTF-8",
                       LC_NUMERIC="de_DE.UTF-8", POSIXLY_CORRECT="1")
    if byte_order != sys.byteorder:
        return folder, environment, (
            "a comma-decimal locale: made for the program's %s-endian machine, whose effect "
            "this %s-endian machine cannot see; natively it is checked" % (
                byte_order, sys.byteorder))
    point = subprocess.run(
        ["python3", "-c", "import locale; locale.setlocale(locale.LC_ALL, ''); "
         "print(locale.localeconv()['decimal_point'], end='')"],
        capture_output=True, env=environment)
    assert point.stdout == b",", \
        "the locale de_DE.UTF-8 could not be made (localedef: %r; decimal point %r): " \
        "install the package locales" % (made.stderr[-200:], point.stdout)
    return folder, environment, None



def dialogue(command, environment, stdin, after_banner, crlf, memory, check_memory):
    """memory: the peak memory of a short dialogue, measured once, kept for
    the cases that compare theirs with it (check_memory)."""
    expected = BANNER + after_banner
    if crlf:
        expected = with_crlf(expected)
    command = command + ARGUMENTS
    if not check_memory:
        checks.expect_output(checks.run(command, stdin, env=environment), expected)
        return None
    if "baseline" not in memory:
        _, memory["baseline"] = checks.run_with_peak_memory(command, b"25 9 y", env=environment)
    result, peak = checks.run_with_peak_memory(command, stdin, env=environment)
    checks.expect_output(result, expected)
    assert peak <= memory["baseline"] + MEMORY_MARGIN, \
        "peak memory %d KiB, more than a short dialogue's %d KiB + %d KiB" % (
            peak, memory["baseline"], MEMORY_MARGIN)
    return "peak %d KiB, a short dialogue's %d KiB" % (peak, memory["baseline"])


def file_then_cat(command, environment, data, read, after_banner):
    with tempfile.TemporaryFile() as file:
        file.write(data)
        file.seek(0)
        result = checks.run(["sh", "-c", '"$@"; cat', "sh"] + command + ARGUMENTS, stdin=file,
                            env=environment)
    checks.expect_output(result, BANNER + after_banner + data[len(read):])


def main():
    def options(parser):
        parser.add_argument("--crlf", action="store_true",
                            help="the Windows program: CR LF line endings, a Ctrl-Z byte "
                                 "ends the input, no file offset given back, no memory "
                                 "measured")
        parser.add_argument("--emulated", choices=("big", "little"),
                            help="the program runs under an emulator (the command says which) "
                                 "on a machine of this byte order: the locale is made for it, "
                                 "and no memory is measured (it would be the emulator's)")
    args = checks.arguments(__doc__, options)
    command, crlf = args.command, args.crlf
    locale_folder, environment, unseen_locale = comma_locale(args.emulated or sys.byteorder)
    try:
        memory = {}
        measured = not crlf and not args.emulated
        cases = [(name, lambda stdin=stdin, after=after: dialogue(
            command, environment, stdin, after, crlf, memory, False))
            for name, stdin, after in CASES]
        if crlf:
            cases += [(name, lambda stdin=stdin, after=after: dialogue(
                command, environment, stdin, after, crlf, memory, False))
                for name, stdin, after in WINDOWS_CASES]
        else:
            cases += [(name, lambda data=data, read=read, after=after: file_then_cat(
                command, environment, data, read, after)) for name, data, read, after in FILE_CASES]
        cases += [(name, lambda stdin=stdin, after=after, name=name: dialogue(
            command, environment, stdin, after, crlf, memory, measured))
            for name, stdin, after in LONG_ENTRY_CASES]
        if args.emulated:
            cases += [("peak memory of long entries", checks.skipped(
                "under an emulator the peak would be the emulator's; natively it is measured"))]
        elif crlf:
            cases += [("peak memory of long entries", checks.skipped(
                "under Wine the peak would be Wine's; natively it is measured"))]
        if unseen_locale:
            cases += [("the comma locale takes effect", checks.skipped(unseen_locale))]
        checks.run_checks(cases)
    finally:
        shutil.rmtree(locale_folder)


if __name__ == "__main__":
    main()
