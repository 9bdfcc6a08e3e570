#!/usr/bin/env python3
"""Generated sessions through the built executable, compared byte for byte
with a model of the dialogue written from the program's rules alone (here;
its arithmetic and printing in expected.py): the numbers read exactly
(fractions) and rounded once to single precision, Pr computed in single
precision, its two decimals rounded exactly, ties to even. The sessions mix the entries people type with signs, points,
exponents, long and overflowing numbers, words, stray bytes, every kind of
whitespace, and inputs that end anywhere. The same seed gives the same
sessions; a failing session is printed with its input. Every tenth session
reads from a file and is followed by `cat` on the same input (natively): it
must show what lies past the final answer word. A last check counts, from
each input as the model read it, the sessions that used each feature (of
the numbers, the non-numbers, the answers, the whitespace, each verdict and
each boundary of Pr's verdict and printing, where the input ends) and fails
naming any feature no session used. With --yardstick, sessions that the
stdio yardstick of the benchmarks reads as the program does run through
both, which must write the same bytes.
"""
import math
import os
import random
from fractions import Fraction
import re
import sys
import tempfile

# The harness and the expected texts, shared with the other checks.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import checks  # noqa: E402
import expected as texts
from expected import parsed, position

SPACES = b" \t\n\v\f\r"
NUMBER = re.compile(rb"[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")
WORD = re.compile(rb"[^ \t\n\v\f\r]*")


# ---- The dialogue ----

def expected_output(data, reads=None, positions=None):
    """What the program writes for the input `data`, and where in `data` it
    stopped reading: just past the final answer word, or at the end. Given a
    list `reads`, each read is added to it as (what, start, end), what being
    "spaces", "r", "n" or "answer"; start == end where no number was there.
    Given a list `positions`, each pass's Pr is added to it."""
    out = [texts.BANNER]
    at = 0
    r = n = 0.0

    def note(what, start):
        if reads is not None:
            reads.append((what, start, at))

    def skip_spaces():
        nonlocal at
        start = at
        while at < len(data) and data[at] in SPACES:
            at += 1
        note("spaces", start)
        return at < len(data)

    def read_number(what, current):
        nonlocal at
        start = at
        match = NUMBER.match(data, at)
        if match:
            at = match.end()
        note(what, start)
        return parsed(match.group()) if match else current

    while True:
        out.append(texts.R_PROMPT)
        if not skip_spaces():
            return b"".join(out) + b"\n", len(data)
        r = read_number("r", r)
        out.append(texts.N_PROMPT)
        if not skip_spaces():
            return b"".join(out) + b"\n", len(data)
        n = read_number("n", n)
        out.append(texts.pass_result(position(r, n)))
        if positions is not None:
            positions.append(position(r, n))
        if not skip_spaces():
            return b"".join(out) + b"\n", len(data)
        start = at
        word = WORD.match(data, at).group()
        at += len(word)
        note("answer", start)
        if word[:1] == b"y":
            return b"".join(out), at


# ---- Generated input ----

def random_digits(rng, count):
    return bytes(rng.choice(b"0123456789") for _ in range(count))


def number_entry(rng):
    kind = rng.random()
    if kind < 0.1:  # round figures, which meet at Pr = 50 and other exact values
        text = rng.choice([b"0", b"1", b"25", b"49", b"50", b"75", b"99", b"100", b"199"])
    elif kind < 0.35:  # what people type: small, perhaps with a point
        text = str(rng.randint(0, 200)).encode()
        if rng.random() < 0.5:
            text += b"." + random_digits(rng, rng.randint(0, 4))
    elif kind < 0.55:  # up to seven digits, a point anywhere
        digits = random_digits(rng, rng.randint(1, 7))
        point = rng.randint(0, len(digits))
        text = digits[:point] + b"." + digits[point:] if rng.random() < 0.7 else digits
    elif kind < 0.75:  # an exponent
        text = random_digits(rng, rng.randint(1, 12))
        if rng.random() < 0.5:
            text = text[:1] + b"." + text[1:]
        text += rng.choice([b"e", b"E"]) + rng.choice([b"", b"+", b"-"]) + \
            str(rng.randint(0, 50)).encode()
    elif kind < 0.85:  # near the ends of the range, or past them
        text = random_digits(rng, rng.randint(1, 9)) + b"e" + rng.choice(
            [b"3", b"-4"]) + random_digits(rng, 1)
    elif kind < 0.93:  # long, with leading zeros
        text = b"0" * rng.randint(0, 30) + random_digits(rng, rng.randint(10, 60))
        if rng.random() < 0.5:
            text += b"." + random_digits(rng, rng.randint(0, 40))
    else:  # a point first, or a point last
        text = rng.choice([b"." + random_digits(rng, rng.randint(1, 8)),
                           random_digits(rng, rng.randint(1, 8)) + b"."])
    if rng.random() < 0.3:
        text = rng.choice([b"-", b"+"]) + text
    return text


def other_entry(rng):
    """Something that is not (all) a number: a word, a number with a tail, a
    lone sign, point or exponent, stray bytes."""
    return rng.choice([
        lambda: rng.choice([b"abc", b"x", b"n", b"no", b"Y", b"yes", b"inf", b"nan", b"-", b"+",
                            b".", b"e5", b"-.", b"+.e1"]),
        lambda: number_entry(rng) + rng.choice([b"abc", b"e", b"e+", b"E-", b".5", b"x", b"-1"]),
        lambda: bytes(rng.choice(b"\x00\x01\x7f\x80\xff,;/\\\"'ze") for _ in range(
            rng.randint(1, 4))),
    ])()


def answer(rng):
    return rng.choice([b"n", b"no", b"N", b"x", b"Y", b"25", b"-", b"nyes", b"\x00y"])


def separator(rng):
    return rng.choice([b" ", b"\n", b"\n", b"\r\n", b"\t", b"  \n\v\f ", b" \r"])


# Passes whose Pr lies on a boundary of the verdict or of the printing,
# which random entries seldom meet: r and n.
BOUNDARY_PASSES = [
    (b"50", b"99"),       # 50: the last Bad
    (b"50.001", b"99"),   # just above: TheBest
    (b"99.999", b"99"),   # rounds up into one more digit: 100.00
    (b"0.125", b"99"),    # an exact tie: 0.12
    (b"-0.001", b"99"),   # negative, rounds to zero: -0.00
    (b"64.09", b"149"),   # single precision, each step rounded: 96.13
]


def passes(rng, boundary_share, entry):
    """The entries of 1 to 30 passes, after some leading whitespace now and
    then: a share of them a boundary pass, the others two entries made by
    `entry(rng)`, then an answer, each followed by whitespace."""
    parts = [separator(rng)] if rng.random() < 0.2 else []
    for _ in range(rng.randint(1, 30)):
        if rng.random() < boundary_share:
            r, n = rng.choice(BOUNDARY_PASSES)
            parts += [r, separator(rng), n, separator(rng)]
        else:
            for _ in range(2):  # r and n
                parts += [entry(rng), separator(rng)]
        parts += [answer(rng), separator(rng)]
    return parts


def session(rng):
    parts = passes(rng, 0.05, lambda rng: number_entry(rng) if rng.random() < 0.85
                   else other_entry(rng))
    ending = rng.random()
    if ending < 0.65:
        parts += [rng.choice([b"y", b"yes", b"yak"]), separator(rng), b"25 9 n"]
    data = b"".join(parts)
    # The input ends anywhere: a quarter of the sessions, so that even 300
    # end at r, at n and at the answer, some inside a word.
    if ending > 0.75:
        data = data[:rng.randint(0, len(data))]
    return data


# ---- What the sessions exercised ----

class Reading:
    """One session's input as the model read it, apart from how it was
    generated: the numbers read, the words where a number was wanted, the
    answers, the runs of whitespace skipped, and where reading ended."""

    def __init__(self, data, reads, output, stopped_at, through_file, positions=()):
        self.data, self.read, self.through_file = data, data[:stopped_at], through_file
        self.positions = positions  # each pass's Pr
        self.numbers = [data[start:end] for what, start, end in reads
                        if what in ("r", "n") and end > start]
        self.after_numbers = [data[end:end + 3] for what, start, end in reads
                              if what in ("r", "n") and end > start]
        self.not_numbers = [WORD.match(data, start).group() for what, start, end in reads
                            if what in ("r", "n") and end == start]
        self.answers = [data[start:end] for what, start, end in reads if what == "answer"]
        self.spaces = [data[start:end] for what, start, end in reads if what == "spaces"]
        # The runs with an entry on each side (not the one before the first
        # entry, nor one the input ends in).
        self.between = [data[start:end] for i, (what, start, end) in enumerate(reads)
                        if what == "spaces" and 0 < i < len(reads) - 1]
        self.ended = ("r" if output.endswith(texts.EOF_AT_R) else
                      "n" if output.endswith(texts.EOF_AT_N) else
                      "answer" if output.endswith(texts.EXIT_QUESTION + texts.EOF_AT_ANSWER)
                      else "y")

    def number(self, pattern):
        return any(re.search(pattern, text) for text in self.numbers)

    def not_number(self, pattern):
        return any(re.search(pattern, word) for word in self.not_numbers)

    def answer(self, pattern):
        return any(re.fullmatch(pattern, word) for word in self.answers)

    def space(self, pattern):
        return any(re.search(pattern, run) for run in self.spaces)

    def position(self, test):
        return any(test(value) for value in self.positions)


def carried(value):
    """Whether Pr's rounding to the printed decimals carried into one more
    digit before the point (9.995 printing 10.00)."""
    printed = texts.printed(value)
    return math.isfinite(value) and \
        len(printed.lstrip(b"-").split(b".")[0]) > len(str(int(abs(value))))


def tie(value):
    """Whether Pr lies exactly halfway between two printed values."""
    if not math.isfinite(value):
        return False
    scaled = Fraction(abs(value)) * 10 ** texts.DECIMALS
    return scaled.denominator == 2


def out_of_range(text, value):
    """Whether the number `text` reads as `value` (inf or 0) though its
    digits say otherwise: an overflow, or an underflow of non-zero digits."""
    mantissa = re.split(rb"[eE]", text)[0]
    return parsed(text) in (value, -value) and re.search(rb"[1-9]", mantissa)


# Each feature of the input a run must exercise, one line each: its name,
# and whether a session's Reading shows it. A reader that learns more (a
# comma as the point, say) needs its line here, e.g.
#   ("comma-point", lambda s: s.number(rb",")),
# and then the generator must produce it, or this check fails.
FEATURES = [
    # The number grammar, in the numbers read
    ("sign+", lambda s: s.number(rb"^\+")),
    ("sign-", lambda s: s.number(rb"^-")),
    ("d.d", lambda s: s.number(rb"^[+-]?[0-9]+\.[0-9]")),
    (".d", lambda s: s.number(rb"^[+-]?\.[0-9]")),
    ("d.", lambda s: s.number(rb"^[+-]?[0-9]+\.(?![0-9])")),
    ("no-point", lambda s: s.number(rb"^[^.]*$")),
    ("e", lambda s: s.number(rb"e")),
    ("E", lambda s: s.number(rb"E")),
    ("exp+", lambda s: s.number(rb"[eE]\+")),
    ("exp-", lambda s: s.number(rb"[eE]-")),
    ("exp-unsigned", lambda s: s.number(rb"[eE][0-9]")),
    ("exp-no-digits", lambda s: any(re.match(rb"[eE][+-]?(?![0-9])", after)
                                    for after in s.after_numbers)),
    ("leading-0", lambda s: s.number(rb"^[+-]?0[0-9]")),
    ("20-digits", lambda s: s.number(rb"[0-9]{20}")),
    ("overflow", lambda s: any(out_of_range(text, math.inf) for text in s.numbers)),
    ("underflow", lambda s: any(out_of_range(text, 0.0) for text in s.numbers)),
    # Where a number was wanted and none was there
    ("word", lambda s: s.not_number(rb"^[A-Za-z]")),
    ("lone-sign", lambda s: s.not_number(rb"^[+-]$")),
    ("lone-point", lambda s: s.not_number(rb"^\.$")),
    ("inf-word", lambda s: s.not_number(rb"^[+-]?(?i:inf)")),
    ("nan-word", lambda s: s.not_number(rb"^[+-]?(?i:nan)")),
    ("NUL", lambda s: b"\0" in s.read),
    ("byte>=0x80", lambda s: re.search(rb"[\x80-\xff]", s.read)),
    # The answers: those that end the loop, those that go on
    ("y", lambda s: s.answer(rb"y")),
    ("yes", lambda s: s.answer(rb"yes")),
    ("y-word", lambda s: s.answer(rb"y(?!es$).+")),
    ("n", lambda s: s.answer(rb"n")),
    ("no", lambda s: s.answer(rb"no")),
    ("Y", lambda s: s.answer(rb"Y")),
    ("x", lambda s: s.answer(rb"x")),
    ("other-word", lambda s: s.answer(rb"(?!y|n$|no$|Y$|x$).+")),
    # Whitespace between entries, and lines
    ("shared-line", lambda s: any(b"\n" not in run for run in s.between)),
    ("space", lambda s: s.space(rb" ")),
    ("tab", lambda s: s.space(rb"\t")),
    ("LF", lambda s: s.space(rb"(?<!\r)\n")),
    ("CRLF", lambda s: s.space(rb"\r\n")),
    ("CR", lambda s: s.space(rb"\r(?!\n)")),
    ("VT", lambda s: s.space(rb"\v")),
    ("FF", lambda s: s.space(rb"\f")),
    ("blank-line", lambda s: re.search(rb"(?:^|\n)[ \t\v\f\r]*\n", s.read)),
    # Pr and the verdict: each verdict, and each boundary of the
    # arithmetic and the printing
    ] + [("verdict-" + verdict.decode(),
          lambda s, verdict=verdict: s.position(lambda p: texts.verdict(p) == verdict))
         for verdict in texts.VERDICTS] + [
    ("Pr=50", lambda s: s.position(lambda p: p == 50.0)),
    ("Pr-just-above-50", lambda s: s.position(lambda p: 50.0 < p < 50.01)),
    ("Pr=-0.00", lambda s: s.position(lambda p: texts.printed(p) == b"-0.00")),
    ("Pr-tie", lambda s: s.position(tie)),
    ("Pr-carry", lambda s: s.position(carried)),
    ("Pr>=1000", lambda s: s.position(lambda p: math.isfinite(p) and abs(p) >= 1000)),
    ("Pr=inf", lambda s: s.position(lambda p: p == math.inf)),
    ("Pr=-inf", lambda s: s.position(lambda p: p == -math.inf)),
    ("Pr=nan", lambda s: s.position(math.isnan)),
    # Where the input ends
    ("end-at-r", lambda s: s.ended == "r"),
    ("end-at-n", lambda s: s.ended == "n"),
    ("end-at-answer", lambda s: s.ended == "answer"),
    ("end-in-word", lambda s: s.ended != "y" and s.data[-1:] not in SPACES),
    ("input-after-y", lambda s: s.ended == "y" and len(s.read) < len(s.data)),
    ("file-then-cat", lambda s: s.through_file),
]


class Coverage:
    """How many of the sessions run used each feature."""

    def __init__(self, features):
        self.features = features
        self.sessions = 0
        self.counts = {name: 0 for name, _ in features}

    def count(self, reading):
        self.sessions += 1
        for name, shows in self.features:
            if shows(reading):
                self.counts[name] += 1

    def check(self):
        """Fails naming each feature no session used; else the counts."""
        unused = [name for name, count in self.counts.items() if count == 0]
        if unused:
            raise AssertionError("no session of %d used: %s" % (self.sessions, ", ".join(unused)))
        return " ".join("%s:%d" % item for item in self.counts.items())


# ---- Running them ----

def run_sessions(command, rng, numbers, crlf, coverage):
    """Runs the sessions `numbers` (a range), each with its input drawn in
    turn from `rng`, each counted in `coverage`; returns the number of
    passes they made."""
    pass_count = 0
    for number in numbers:
        data = session(rng)
        reads, positions = [], []
        output, stopped_at = expected_output(data, reads, positions)
        through_file = number % 10 == 9 and not crlf
        coverage.count(Reading(data, reads, output, stopped_at, through_file, positions))
        pass_count += output.count(texts.POSITION_LABEL)
        if crlf:
            output = texts.with_crlf(output)
        if through_file:
            # Standard input a file, then `cat` on it: the rest of the file.
            with tempfile.TemporaryFile() as file:
                file.write(data)
                file.seek(0)
                result = checks.run(["sh", "-c", '"$@"; cat', "sh"] + command, stdin=file)
            output += data[stopped_at:]
        else:
            result = checks.run(command, data)
        try:
            checks.expect_output(result, output)
        except AssertionError as error:
            raise AssertionError("session %d%s, input %r:\n  %s" % (
                number, " (then cat)" if through_file else "", data[:400],
                error)) from None
    return "%d passes" % pass_count


# ---- The yardstick ----

def yardstick_session(rng):
    """A session in what the yardstick (bench/stdio_percentile.cpp, scanf
    and printf) reads as the program does: numbers with digits (no lone
    sign, point or exponent, which scanf takes part of; no inf, nan or hex,
    which it reads as numbers), any answers, any whitespace, the last answer
    y, whatever follows it."""
    parts = passes(rng, 0.1, number_entry)
    return b"".join(parts + [rng.choice([b"y", b"yes", b"yak"]), separator(rng), b"25 9 n"])


def yardstick_agrees(command, yardstick, rng, count):
    """The yardstick writes what the program writes (and the model), on
    `count` sessions of yardstick_session; those with a NaN Pr are left
    out, as printf writes its sign ("-nan"). So a change to what the program
    prints or how it reads shows in the native tests, not first when
    someone runs the benchmarks ("outputs differ")."""
    compared = 0
    while compared < count:
        data = yardstick_session(rng)
        positions = []
        output, _ = expected_output(data, positions=positions)
        if any(math.isnan(value) for value in positions):
            continue
        compared += 1
        for name, program in (("the program", command), ("the yardstick", [yardstick])):
            try:
                checks.expect_output(checks.run(program, data), output)
            except AssertionError as error:
                raise AssertionError("%s, input %r:\n  %s" % (name, data[:400], error)) from None
    return "%d sessions" % compared


def main():
    def options(parser):
        parser.add_argument("--crlf", action="store_true", help="expect CR LF line endings")
        parser.add_argument("--sessions", type=int, default=300)
        parser.add_argument("--seed", type=int, default=20261215)
        parser.add_argument("--yardstick", metavar="PROGRAM",
                            help="also check that this build of bench/stdio_percentile.cpp "
                                 "writes what the program writes")
    args = checks.arguments(__doc__, options)
    # One generator for all: the same seed gives the same sessions in the
    # same order, in groups of a hundred, each a check that stops at its first
    # failing session.
    rng = random.Random(args.seed)
    group = 100
    # With CR LF (under Wine) no session goes through a file then cat.
    coverage = Coverage([feature for feature in FEATURES
                         if not (args.crlf and feature[0] == "file-then-cat")])
    checks.run_checks([
        ("sessions %d to %d (seed %d)" % (first, min(first + group, args.sessions) - 1, args.seed),
         lambda first=first: run_sessions(args.command, rng,
                                          range(first, min(first + group, args.sessions)),
                                          args.crlf, coverage))
        for first in range(0, args.sessions, group)] + [
        # Last: it sees every session that ran before it.
        ("every feature used by some session", coverage.check)] + ([
        ("the yardstick agrees (seed %d)" % (args.seed + 1),
         lambda: yardstick_agrees(args.command, args.yardstick, random.Random(args.seed + 1),
                                  100))] if args.yardstick else []))


if __name__ == "__main__":
    main()
