#!/usr/bin/env python3
"""Whole dialogues through the built executable: standard input in, the exact
bytes of standard output compared, exit status 0, nothing on standard error;
arguments and a comma-decimal locale in the environment change nothing, and
(natively) the memory the program takes does not grow with an entry's length.

usage: dialogues.py [--crlf] COMMAND...   (COMMAND runs the program, e.g.
       "wine64 percentile.exe"; --crlf expects CR LF line endings)
"""
import os
import resource
import subprocess
import sys

BANNER = ("Program of percentile \nBy Miss Velmora Quintaraph\n"
          "Class 6/1 No.15 ID61837\nRendalvoru school\n")


def full_pass(printed, verdict):
    """What one pass writes, its entries coming from a pipe (no echo)."""
    return ("input r = input n = \noutput Pr is " + printed +
            "\nResult of Percentile Analysis\n" + verdict +
            "\nAre you Exit Program  (y or n) : ")


BAD, BEST = "Bad", "TheBest"


def passes(*rows):
    return "".join(full_pass(printed, verdict) for printed, verdict in rows)


# Where the input ran out: the prompt that was waiting, then one line break.
EOF_AT_R = "input r = \n"
EOF_AT_N = "input r = input n = \n"
EOF_AT_ANSWER = "\n"

SPEC_ROWS = [  # r, n, printed, verdict
    ("25", "9", "2.50", BAD), ("75", "20", "15.75", BAD), ("50", "99", "50.00", BAD),
    ("100", "49", "50.00", BAD), ("100", "50", "51.00", BEST), ("60", "99", "60.00", BEST),
    ("-10", "9", "-1.00", BAD), ("10", "-1", "0.00", BAD), ("64.09", "149", "96.13", BEST),
    ("3e38", "3e38", "inf", BEST), ("0", "1e39", "nan", BEST), ("-3e38", "3e38", "-inf", BAD),
    ("12.5", "0", "0.12", BAD), ("-1", "-1", "-0.00", BAD), ("1e-30", "5", "0.00", BAD),
]

LONG_WORD = b"y" + b"z" * 20_000_000
LONG_NUMBER = b"25" + b"0" * 5_000_000 + b"e-5000000"

CASES = [  # name, standard input, expected standard output after the banner
    ("one pass, then another, then yes",
     b"25\n9\nn\n75\n20\ny\n", passes(("2.50", BAD), ("15.75", BAD))),
    ("every row of the table", b"".join(
        r.encode() + b"\n" + n.encode() + b"\nn\n" for r, n, _, _ in SPEC_ROWS) + b"1 1 y",
     passes(*[(p, v) for _, _, p, v in SPEC_ROWS], ("0.02", BAD))),
    ("answer y ends", b"25\n9\ny\n", passes(("2.50", BAD))),
    ("answer yes ends", b"25\n9\nyes\n", passes(("2.50", BAD))),
    ("answer yak ends", b"25\n9\nyak\n", passes(("2.50", BAD))),
    ("answers Y n no x go on", b"25 9 Y 25 9 n 25 9 no 25 9 x 25 9 y",
     passes(*[("2.50", BAD)] * 5)),
    ("empty lines at the exit question are no answer",
     b"25\n9\n\n\n   \n\ty\n", passes(("2.50", BAD))),
    ("two entries on one line answer both prompts", b"25 9\ny\n", passes(("2.50", BAD))),
    ("a non-number keeps r and n and becomes the answer",
     b"25\n9\nn\nabc\ny\n", passes(("2.50", BAD), ("2.50", BAD), ("2.50", BAD))),
    ("yes in place of r ends after that pass",
     b"25\n9\nn\nyes\n", passes(("2.50", BAD), ("2.50", BAD))),
    ("decimals and exponents", b"12.5\n7\nn\n1e2\n49\ny\n",
     passes(("1.00", BAD), ("50.00", BAD))),
    ("r and n start at zero", b"x\ny\n", passes(("0.00", BAD), ("0.00", BAD))),
    ("an e without digits stays for the next read",
     b"1e\n99\ny\n", passes(("0.01", BAD), ("0.99", BAD))),
    ("0x10 is 0 followed by the word x10", b"0x10 5 y", passes(("0.00", BAD), ("0.05", BAD))),
    ("CR LF line endings", b"25\r\n9\r\ny\r\n", passes(("2.50", BAD))),
    ("a NUL byte is not whitespace",
     b"25\x00 9 y", passes(("0.25", BAD), ("0.09", BAD))),
    ("a 20 MB answer", b"25 9 " + LONG_WORD, passes(("2.50", BAD))),
    ("a 5 MB number", LONG_NUMBER + b" 9 y", passes(("2.50", BAD))),
    ("empty input ends at the first prompt", b"", EOF_AT_R),
    ("only whitespace", b" \n\t\r\n", EOF_AT_R),
    ("input ends at n", b"25\n", EOF_AT_N),
    ("input ends at the answer", b"25 9", passes(("2.50", BAD)) + EOF_AT_ANSWER),
    ("input ends at r of the second pass", b"25 9 n", passes(("2.50", BAD)) + EOF_AT_R),
    ("input ends after a word that is no number", b"abc",
     passes(("0.00", BAD)) + EOF_AT_R),
    ("what follows the final y is left unread", b"25 9 y 75 20 n", passes(("2.50", BAD))),
    ("12abc sets r to 12 and leaves abc for the next read",
     b"12abc 7\ny\n", passes(("0.12", BAD), ("0.07", BAD))),
    ("inf and nan are no numbers", b"inf\nnan\ny\n", passes(*[("0.00", BAD)] * 3)),
]

# Cases whose entries are long; their peak memory is compared with the first case's.
LONG_CASES = {"a 20 MB answer", "a 5 MB number"}

# A locale whose decimal separator is a comma, and a few more settings: the
# program reads none of them.
ENVIRONMENT = dict(os.environ, LC_ALL="de_DE.UTF-8", LANG="de_DE.UTF-8", LC_NUMERIC="de_DE",
                   POSIXLY_CORRECT="1")


def run_case(command, stdin):
    """Standard output, standard error, exit status and peak memory in KiB."""
    process = subprocess.Popen(command + ["ignored", "--arguments"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENVIRONMENT)
    try:
        stdout, stderr = process.communicate(stdin, timeout=120)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        raise
    return stdout, stderr, process.returncode


def main():
    args = sys.argv[1:]
    crlf = bool(args) and args[0] == "--crlf"
    command = args[1:] if crlf else args
    if not command:
        sys.exit(__doc__)
    failed = 0
    baseline_memory = None
    for name, stdin, after_banner in CASES:
        expected = (BANNER + after_banner).encode("latin-1")
        if crlf:
            expected = expected.replace(b"\n", b"\r\n")
        problems = []
        # The peak of all children reaped so far: it grows past the first
        # case's only when this one takes more.
        peak_before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        try:
            stdout, stderr, status = run_case(command, stdin)
        except subprocess.TimeoutExpired:
            problems.append("did not end within 120 s")
        else:
            peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
            if baseline_memory is None:
                baseline_memory = peak
            if not crlf and name in LONG_CASES and peak > max(peak_before, baseline_memory) + 1024:
                problems.append("peak memory %d KiB, more than a short dialogue's %d KiB + 1 MiB"
                                % (peak, baseline_memory))
            if status != 0:
                problems.append("exit status %d" % status)
            if stderr:
                problems.append("standard error: %r" % stderr[:200])
            if stdout != expected:
                at = next((i for i, (a, b) in enumerate(zip(stdout, expected)) if a != b),
                          min(len(stdout), len(expected)))
                problems.append("output differs at byte %d:\n  got      %r\n  expected %r" % (
                    at, stdout[max(0, at - 40):at + 40], expected[max(0, at - 40):at + 40]))
        if problems:
            failed += 1
            print("FAIL %s\n  %s" % (name, "\n  ".join(problems)))
        else:
            print("ok   %s" % name)
    print("%d passed, %d failed" % (len(CASES) - failed, failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
