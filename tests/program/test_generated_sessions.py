"""Generated sessions through the built executable, compared byte for byte
with the model of the dialogue (tests/support/session_model.py): the numbers
read exactly (fractions) and rounded once to single precision, Pr computed
in single precision, its two decimals rounded exactly, ties to even.

The sessions are drawn by Hypothesis from the strategies below: the entries
people type with signs, points, exponents, long and overflowing numbers,
words, stray bytes, every kind of whitespace, and inputs that end anywhere.
The run is derandomized: the same code draws the same sessions every time.
A failing session is shrunk to a small one and shown whole: its standard
input, the first difference of the outputs, both outputs when short. One in
ten reads from a file and is followed by `cat` on the same input (not under
Wine): it must show what lies past the final answer word.

After the sessions have passed, the run fails naming any feature of the
input that no session used (of the numbers, the non-numbers, the answers,
the whitespace, each verdict and each boundary of Pr's verdict and printing,
where the input ends), counted from each input as the model read it, and any
kind of entry that never made what it is there for. What the generator's
tables say of their rows (a tie, the boundary at 50, an answer that goes
on) is checked against the model, row by row.

With --yardstick, sessions that the stdio yardstick of the benchmarks
(bench/stdio_percentile.cpp) reads as the program does run through both,
which must write the same bytes. --sessions N sets how many sessions run.

    python3 -B -m pytest -c tests/pytest.ini tests/program/test_generated_sessions.py \\
        --program build/default/percentile --sessions 1000
"""
import dataclasses
import math
import re
import subprocess
import tempfile
from fractions import Fraction

import pytest
from hypothesis import assume, given, settings
from hypothesis import strategies as st

import expected as texts
import processes
from expected import BAD, BEST, printed, verdict
from session_model import NUMBER, SPACES, WORD, expected_output, parsed, position

# The same sessions on every run, nothing kept between runs; no time limit
# for one session (a run under Wine or an emulator takes its time). Every
# health check stays on: the draws are the same on every run, so what they
# judge is too, but for the time that drawing takes, which the check of
# slow drawing allows 30 s without a deadline (drawing a session takes
# about a millisecond).
SETTINGS = settings(derandomize=True, database=None, deadline=None)

# Failing outputs up to this size are shown whole.
SHORT = 2000


# ---- Drawing ----
#
# Hypothesis spends on a draw about as long as the program takes on a pass,
# so a session takes few draws: the small choices of a pass, or of an entry,
# its digits among them, make one number in mixed radix (the first choice
# its most significant digit). Each number is drawn as bytes, a byte more
# than it needs, taken modulo its range: each value as likely within 1/256
# (Hypothesis's integers() draw the ends of a range more often), and a
# failing session shrinks towards 0 in each choice, the first choice first.

BYTES = [st.binary(min_size=size, max_size=size) for size in range(64)]


def below(draw, count):
    """A number from 0 to count - 1, each as likely within 1/256: drawn
    as a byte more than count needs, taken modulo count."""
    value = int.from_bytes(draw(BYTES[(count.bit_length() + 7) // 8 + 1]), "big")
    return value % count


def choices(draw, *counts):
    """One of counts[0] choices, one of counts[1], ..., as a list, each
    as likely, all in one draw."""
    value = below(draw, math.prod(counts))
    picked = []
    for count in reversed(counts):
        value, one = divmod(value, count)
        picked.append(one)
    return picked[::-1]


def weighted(rows, value):
    """The row of `rows` that `value` (below their total weight) falls on,
    each row as often as its `weight` says."""
    for row in rows:
        if value < row.weight:
            return row
        value -= row.weight
    raise AssertionError("a value past the rows' total weight")


def last_digits(value, count):
    """The last `count` decimal digits of `value`: each as likely where
    `value` was drawn below a multiple of 10^count."""
    return b"%0*d" % (count, value % 10 ** count) if count else b""


# ---- The kinds of entry ----

@dataclasses.dataclass(frozen=True)
class Kind:
    """A kind of entry: its name, its weight among its fellows, how it is
    drawn, and what the model must make of what it draws: `every` entry
    of the kind, and `some` of them over a run (each (what, test of the
    text))."""
    name: str
    weight: int
    make: object
    every: tuple = ()
    some: tuple = ()


def digit_count(text):
    return len(re.findall(rb"[0-9]", text))


def mantissa(text):
    return re.split(rb"[eE]", text.lstrip(b"+-"))[0]


def out_of_range(text, value):
    """Whether the number `text` reads as `value` (inf or 0) though its
    digits say otherwise: an overflow, or an underflow of non-zero digits."""
    return parsed(text) in (value, -value) and re.search(rb"[1-9]", mantissa(text))


SMALLEST_NORMAL = 2.0 ** -126
ROUND_FIGURES = [b"0", b"1", b"25", b"49", b"50", b"75", b"99", b"100", b"199"]


# Each kind of number draws all its choices at once, its digits among them
# as a number below 10^most, of which the last `count` digits are taken.

def typed(draw):
    whole, point, count, decimals = choices(draw, 201, 2, 5, 10 ** 4)
    return b"%d" % whole + (b"." + last_digits(decimals, count) if point else b"")


def up_to_seven_digits(draw):
    # Each of the count + 1 places of the point as likely: 840 is a
    # multiple of 2 to 8.
    count, place, point, value = choices(draw, 7, 840, 10, 10 ** 7)
    text = last_digits(value, count + 1)
    place %= count + 2
    return text[:place] + b"." + text[place:] if point >= 3 else text


def with_exponent(draw):
    count, point, letter, sign, exponent, value = choices(draw, 12, 2, 2, 3, 51, 10 ** 12)
    text = last_digits(value, count + 1)
    if point:
        text = text[:1] + b"." + text[1:]
    return text + b"eE"[letter:letter + 1] + [b"", b"+", b"-"][sign] + b"%d" % exponent


def near_the_ends(draw):
    count, end, last, value = choices(draw, 9, 2, 10, 10 ** 9)
    return last_digits(value, count + 1) + b"e" + [b"3", b"-4"][end] + b"%d" % last


def long_number(draw):
    zeros, count, point, fraction, value, decimals = choices(draw, 31, 51, 2, 41, 10 ** 60,
                                                             10 ** 40)
    text = b"0" * zeros + last_digits(value, count + 10)
    return text + b"." + last_digits(decimals, fraction) if point else text


def point_at_an_end(draw):
    last, count, value = choices(draw, 2, 8, 10 ** 8)
    text = last_digits(value, count + 1)
    return text + b"." if last else b"." + text


# Each number entry, of any kind, is read whole as one number.
WHOLE = ("read whole as one number", lambda text: NUMBER.fullmatch(text))
NUMBER_KINDS = [
    # Round figures, which meet at Pr = 50 and other exact values (the
    # table's rows below check that they do).
    Kind("round figure", 10, lambda draw: ROUND_FIGURES[choices(draw, len(ROUND_FIGURES))[0]]),
    # What people type: small, perhaps with a point.
    Kind("typed", 25, typed,
         every=(("at most 200.9999", lambda text: abs(parsed(text)) < 201),),
         some=(("with a point", lambda text: b"." in text),
               ("without a point", lambda text: b"." not in text))),
    Kind("up to seven digits", 20, up_to_seven_digits,
         every=(("of 1 to 7 digits", lambda text: 1 <= digit_count(text) <= 7),),
         some=(("a point first", lambda text: re.match(rb"[+-]?\.", text)),
               ("a point last", lambda text: text.endswith(b".")),
               ("a point inside", lambda text: re.search(rb"[0-9]\.[0-9]", text)),
               ("no point", lambda text: b"." not in text))),
    Kind("exponent", 20, with_exponent,
         every=(("with an exponent", lambda text: re.search(rb"[eE][+-]?[0-9]+$", text)),)),
    # Near the ends of the range, or past them.
    Kind("near the ends", 10, near_the_ends,
         some=(("past the largest float: inf", lambda text: out_of_range(text, math.inf)),
               ("below the smallest: 0", lambda text: out_of_range(text, 0.0)),
               ("subnormal", lambda text: 0 < abs(parsed(text)) < SMALLEST_NORMAL),
               ("finite, above 1e30", lambda text: 1e30 < abs(parsed(text)) < math.inf))),
    # Long, with leading zeros.
    Kind("long", 8, long_number,
         every=(("of 10 digits or more", lambda text: digit_count(text) >= 10),),
         some=(("with leading zeros", lambda text: re.match(rb"[+-]?00", text)),
               ("of 60 digits or more", lambda text: digit_count(text) >= 60))),
    # A point first, or a point last.
    Kind("point at an end", 7, point_at_an_end,
         every=(("with a point first or last",
                 lambda text: re.fullmatch(rb"[+-]?(?:\.[0-9]+|[0-9]+\.)", text)),)),
]
# A sign before three numbers in ten, either as likely.
SIGN = Kind("signed", 30, None, some=(("+", lambda text: text[:1] == b"+"),
                                      ("-", lambda text: text[:1] == b"-")))

WORDS = [b"abc", b"x", b"n", b"no", b"Y", b"yes", b"inf", b"nan", b"-", b"+", b".", b"e5", b"-.",
         b"+.e1"]
TAILS = [b"abc", b"e", b"e+", b"E-", b".5", b"x", b"-1"]
STRAY_BYTES = b"\x00\x01\x7f\x80\xff,;/\\\"'ze"


def with_a_tail(draw):
    text = entry(draw, NUMBER_ROWS, [])
    return text + TAILS[choices(draw, len(TAILS))[0]]


def stray_bytes(draw):
    count, *picked = choices(draw, 4, *[len(STRAY_BYTES)] * 4)
    return bytes(STRAY_BYTES[one] for one in picked[:count + 1])


# Something that is not (all) a number, each kind as likely. A tail .5 after
# a number with no point and no exponent is taken into it (5 then .5 is 5.5);
# any other tail is left unread.
OTHER_KINDS = [
    # A word, a lone sign, point or exponent (the table's rows check that
    # none starts a number).
    Kind("word", 1, lambda draw: WORDS[choices(draw, len(WORDS))[0]]),
    Kind("number with a tail", 1, with_a_tail,
         every=(("a number first", lambda text: NUMBER.match(text)),),
         some=(("a tail left unread", lambda text: NUMBER.match(text).end() < len(text)),)),
    Kind("stray bytes", 1, stray_bytes,
         every=(("no number and one word", lambda text: not NUMBER.match(text) and
                 WORD.fullmatch(text)),)),
]


@dataclasses.dataclass(frozen=True)
class EntryRow:
    """One way to draw an entry: its kind, the sign put before it, and
    how often it is drawn."""
    kind: Kind
    sign: bytes
    weight: int


def total_weight(rows):
    return sum(row.weight for row in rows)


# Numbers 85 times in a hundred, each of their kinds by its weight, without
# a sign or with one (SIGN); else something that is not (all) a number.
# The weights are integers: a number kind's weight times 85 times the share
# of a sign in a hundred; the other kinds share the remaining 15 %.
SIGNS = [(b"", 100 - SIGN.weight), (b"-", SIGN.weight // 2), (b"+", SIGN.weight // 2)]
NUMBER_ROWS = [EntryRow(kind, sign, 85 * kind.weight * share)
               for kind in NUMBER_KINDS for sign, share in SIGNS]
ENTRY_ROWS = NUMBER_ROWS + [
    EntryRow(kind, b"", total_weight(NUMBER_ROWS) * 15 // 85 * kind.weight //
             sum(other.weight for other in OTHER_KINDS))
    for kind in OTHER_KINDS]


def entry(draw, rows, entries, value=None):
    """An entry drawn by `rows` (NUMBER_ROWS, ENTRY_ROWS), the row by
    `value` (below their total weight) when given; added with its kind (and
    the sign's) to `entries`."""
    if value is None:
        value = below(draw, total_weight(rows))
    row = weighted(rows, value)
    text = row.sign + row.kind.make(draw)
    if row.sign:
        entries.append((SIGN, text))
    entries.append((row.kind, text))
    return text


# Answers that go on, and those that end the session; whitespace.
ANSWERS = [b"n", b"no", b"N", b"x", b"Y", b"25", b"-", b"nyes", b"\x00y"]
FINAL_ANSWERS = [b"y", b"yes", b"yak"]
SEPARATORS = [b" ", b"\n", b"\n", b"\r\n", b"\t", b"  \n\v\f ", b" \r"]
AFTER_THE_END = b"25 9 n"  # what follows the final answer


@dataclasses.dataclass(frozen=True)
class Boundary:
    """A pass whose Pr lies on a boundary of the verdict or of the
    printing, which random entries seldom meet: r, n, what it is, and
    whether the model's Pr (and r, n) show it."""
    r: bytes
    n: bytes
    what: str
    holds: object


def in_double(r, n):
    """Pr from r and n read and computed in double precision."""
    return (1.0 + float(n)) * float(r) / 100.0


def tie(value):
    """Whether Pr lies exactly halfway between two printed values."""
    if not math.isfinite(value):
        return False
    scaled = Fraction(abs(value)) * 10 ** texts.DECIMALS
    return scaled.denominator == 2


def carried(value):
    """Whether Pr's rounding to the printed decimals carried into one more
    digit before the point (9.995 printing 10.00)."""
    return math.isfinite(value) and \
        len(printed(value).lstrip(b"-").split(b".")[0]) > len(str(int(abs(value))))


BOUNDARY_PASSES = [
    Boundary(b"50", b"99", "50, the last Bad", lambda p, r, n: p == 50.0 and verdict(p) == BAD),
    Boundary(b"50.001", b"99", "just above 50: TheBest",
             lambda p, r, n: 50.0 < p < 50.01 and verdict(p) == BEST),
    Boundary(b"99.999", b"99", "rounds up into one more digit: 100.00",
             lambda p, r, n: carried(p) and printed(p) == b"100.00"),
    Boundary(b"0.125", b"99", "an exact tie: 0.12",
             lambda p, r, n: tie(p) and printed(p) == b"0.12"),
    Boundary(b"-0.001", b"99", "negative, rounds to zero: -0.00",
             lambda p, r, n: p < 0 and printed(p) == b"-0.00"),
    Boundary(b"64.09", b"149", "single precision, each step rounded: 96.13 (96.14 in double)",
             lambda p, r, n: printed(p) == b"96.13" and printed(in_double(r, n)) == b"96.14"),
]


# At most this many passes in a session, from 1 to MOST_PASSES each as likely.
MOST_PASSES = 30


def pass_strategy(boundary_percent, rows):
    """A pass: `boundary_percent` times in a hundred a boundary pass, else
    two entries drawn by `rows`; then an answer that goes on, each followed
    by whitespace. Drawn as (a number below 2^16 that says whether the
    session has it, its parts, its entries with their kinds); see passes."""
    @st.composite
    def a_pass(draw):
        # The rows of both entries too, drawn or not.
        more, boundary, which, answer, *separators, r_row, n_row = choices(
            draw, 1 << 16, 100, len(BOUNDARY_PASSES), len(ANSWERS), *[len(SEPARATORS)] * 3,
            total_weight(rows), total_weight(rows))
        entries = []
        if boundary >= 100 - boundary_percent:
            r, n = BOUNDARY_PASSES[which].r, BOUNDARY_PASSES[which].n
        else:
            r = entry(draw, rows, entries, r_row)
            n = entry(draw, rows, entries, n_row)
        after_r, after_n, after_answer = (SEPARATORS[one] for one in separators)
        return more, [r, after_r, n, after_n, ANSWERS[answer], after_answer], entries
    return a_pass()


SESSION_PASS = pass_strategy(5, ENTRY_ROWS)
YARDSTICK_PASS = pass_strategy(10, NUMBER_ROWS)


def passes(draw, strategy, entries):
    """1 to MOST_PASSES passes drawn by `strategy`, each number as likely,
    after some whitespace one time in five; their entries added to
    `entries`. After k passes, one more is drawn; the session has it unless
    its first number says stop, one time in MOST_PASSES + 1 - k (so that
    the session stops after 1, 2, ... passes as often). A failing session
    shrinks by dropping passes anywhere: with one gone, the next says stop
    or not as it did."""
    leading, separator = choices(draw, 5, len(SEPARATORS))
    parts = [SEPARATORS[separator]] if leading == 4 else []
    for drawn in range(MOST_PASSES):
        more, pass_parts, pass_entries = draw(strategy)
        if drawn and more * (MOST_PASSES + 1 - drawn) < 1 << 16:
            break
        parts += pass_parts
        entries += pass_entries
    return parts


@dataclasses.dataclass(frozen=True)
class Session:
    """A session's standard input, and whether it comes from a file that
    `cat` then reads on (else from a pipe); the entries drawn, with their
    kinds, are left out of its text."""
    data: bytes
    through_file: bool
    entries: tuple = dataclasses.field(repr=False, compare=False)


@st.composite
def sessions(draw, windows):
    """A session: passes, one in twenty a boundary pass, each entry a
    number 85 times in a hundred; then, 13 times in 20, a final answer and
    more input; 5 times in 20 the input cut anywhere, so that even 300
    sessions end at r, at n and at the answer, some inside a word. One in
    ten through a file, but not under Wine."""
    entries = []
    parts = passes(draw, SESSION_PASS, entries)
    ending, final, separator, through_file = choices(
        draw, 20, len(FINAL_ANSWERS), len(SEPARATORS), 10)
    if ending < 13:
        parts += [FINAL_ANSWERS[final], SEPARATORS[separator], AFTER_THE_END]
    data = b"".join(parts)
    if ending >= 15:
        data = data[:below(draw, len(data) + 1)]
    return Session(data, through_file == 9 and not windows, tuple(entries))


@st.composite
def yardstick_sessions(draw):
    """A session in what the yardstick (bench/stdio_percentile.cpp, scanf
    and printf) reads as the program does: numbers with digits (no lone
    sign, point or exponent, which scanf takes part of; no inf, nan or hex,
    which it reads as numbers), any answers, any whitespace, the last answer
    final, whatever follows it; one pass in ten a boundary pass."""
    parts = passes(draw, YARDSTICK_PASS, [])
    final, separator = choices(draw, len(FINAL_ANSWERS), len(SEPARATORS))
    return b"".join(parts + [FINAL_ANSWERS[final], SEPARATORS[separator], AFTER_THE_END])


# ---- What the tables say, from the model ----

def goes_on(answer):
    """Whether the model reads `answer` as one that asks for another pass."""
    output, _ = expected_output(b"1 1 " + answer + b" ")
    return output.endswith(texts.EXIT_QUESTION + texts.EOF_AT_R)


def ends(answer):
    """Whether the model stops reading just past `answer`."""
    data = b"1 1 " + answer + b" " + AFTER_THE_END
    return expected_output(data)[1] == len(data) - len(AFTER_THE_END) - 1


def round_figures_meet(test):
    """Whether a pass of two round figures has a Pr for which `test(Pr, r, n)`."""
    return any(test(position(parsed(r), parsed(n)), Fraction(parsed(r)), Fraction(parsed(n)))
               for r in ROUND_FIGURES for n in ROUND_FIGURES)


TABLE_ROWS = [
    ("boundary pass %s %s: %s" % (b.r.decode(), b.n.decode(), b.what),
     lambda b=b: b.holds(position(parsed(b.r), parsed(b.n)), b.r, b.n))
    for b in BOUNDARY_PASSES] + [
    ("round figures meet at Pr = 50", lambda: round_figures_meet(lambda p, r, n: p == 50.0)),
    ("round figures meet at another exact Pr",
     lambda: round_figures_meet(lambda p, r, n: p != 50.0 and Fraction(p) == (1 + n) * r / 100)),
    ] + [
    ("answer %r goes on" % answer, lambda answer=answer: goes_on(answer))
    for answer in ANSWERS] + [
    ("final answer %r ends" % answer, lambda answer=answer: ends(answer))
    for answer in FINAL_ANSWERS] + [
    ("separator %r is whitespace" % separator,
     lambda separator=separator: all(byte in SPACES for byte in separator))
    for separator in SEPARATORS] + [
    ("word %r starts no number" % word, lambda word=word: not NUMBER.match(word))
    for word in WORDS] + [
    ("tail %r after %r %s" % (tail, number, "joins it" if joins else "is left unread"),
     lambda tail=tail, number=number, joins=joins:
         (NUMBER.match(number + tail).end() == len(number + tail)) == joins)
    for tail in TAILS for number in (b"5", b"5.", b".5", b"5e1")
    for joins in [tail == b".5" and number == b"5"]] + [
    ("stray byte %r starts no number and is no whitespace" % bytes([byte]),
     lambda byte=byte: not NUMBER.match(bytes([byte])) and byte not in SPACES)
    for byte in STRAY_BYTES]


@pytest.mark.parametrize("what, holds", [pytest.param(what, holds, id=what)
                                         for what, holds in TABLE_ROWS])
def test_generator_table(what, holds):
    """A row of the generator's tables is what its comment says it is."""
    if not holds():
        raise AssertionError("the model says otherwise: not %s" % what)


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


# Each feature of the input a run must exercise, one line each: its name,
# and whether a session's Reading shows it. A reader that learns more (a
# comma as the point, say) needs its line here, e.g.
#   ("comma-point", lambda s: s.number(rb",")),
# and then the generator must produce it, or the run fails.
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
    ] + [("verdict-" + verdict_text.decode(),
          lambda s, verdict_text=verdict_text: s.position(
              lambda p: verdict(p) == verdict_text))
         for verdict_text in texts.VERDICTS] + [
    ("Pr=50", lambda s: s.position(lambda p: p == 50.0)),
    ("Pr-just-above-50", lambda s: s.position(lambda p: 50.0 < p < 50.01)),
    ("Pr=-0.00", lambda s: s.position(lambda p: printed(p) == b"-0.00")),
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


class Tally:
    """Which session of the run first used each feature, and which first
    had an entry of a kind making each thing the kind is there for (what
    is used is not looked for again: the tally stays cheap)."""

    def __init__(self, features):
        self.sessions = self.passes = 0
        self.features = dict(features)
        self.first_use = {}
        self.claims = {(kind.name, what): holds for kind in NUMBER_KINDS + OTHER_KINDS + [SIGN]
                       for what, holds in kind.some}
        self.first_made = {}

    def count(self, session, reading, passes):
        """Counts `session`, which made `passes`; reading() gives its
        Reading, made only while some feature is still unused."""
        self.sessions += 1
        self.passes += passes
        if self.features:
            reading = reading()
        for name, shows in list(self.features.items()):
            if shows(reading):
                self.first_use[name] = self.sessions
                del self.features[name]
        for kind, text in session.entries:
            for what, holds in kind.some:
                if (kind.name, what) in self.claims and holds(text):
                    self.first_made[kind.name, what] = self.sessions
                    del self.claims[kind.name, what]

    def unused(self):
        """What no session used or made, by name; "" when none."""
        return "; ".join(
            ["no session of %d used: %s" % (self.sessions, ", ".join(self.features))] *
            bool(self.features) +
            ["no entry made: %s" % ", ".join("%s %s" % key for key in self.claims)] *
            bool(self.claims))


def every_claim_broken(session):
    """The first entry of `session` that is not what every entry of its
    kind must be, said in a line; None."""
    for kind, text in session.entries:
        for what, holds in (WHOLE,) * (kind in NUMBER_KINDS) + kind.every:
            if not holds(text):
                return "the generator's %s entry %r is not %s, as the model reads it" % (
                    kind.name, text, what)
    return None


# ---- Running them ----

def problems(result, expected):
    """What is wrong with a run that should have written `expected`: its
    status, its standard error, where its output parts from the expected
    one (both whole when short); [] when nothing is."""
    found = []
    if result.returncode != 0:
        found.append("exit status %d" % result.returncode)
    if result.stderr:
        found.append("standard error %r" % result.stderr[:SHORT])
    difference = processes.first_difference(result.stdout, expected)
    if difference:
        found.append(difference)
        if len(result.stdout) <= SHORT and len(expected) <= SHORT:
            found += ["whole output   %r" % result.stdout, "whole expected %r" % expected]
    return found


def failure(who, how, data, found):
    return "%s, standard input %s (%d bytes):\n  %r\n  %s" % (
        who, how, len(data), data, "\n  ".join(found))


def beside(commands, data, compute):
    """Starts each of `commands` as processes.run starts a command (in a
    session of its own), `data` on its standard input (bytes, or a file to
    read), and calls compute() while they start; returns what compute
    returned and each one's CompletedProcess."""
    stdin = subprocess.PIPE if isinstance(data, bytes) else data
    running = []
    try:
        for command in commands:
            running.append(subprocess.Popen(command, stdin=stdin, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE, start_new_session=True))
        value = compute()
        results = []
        for process in running:
            stdout, stderr = processes.communicate_or_kill(
                process, stdin_data=data if stdin == subprocess.PIPE else None)
            results.append(subprocess.CompletedProcess(process.args, process.returncode,
                                                       stdout, stderr))
    finally:
        for process in running:
            if process.returncode is None:
                processes.kill(process)
                processes.reap(process)
    return value, results


def run_session(program, windows, session, tally=None):
    """Runs `session` through the program and compares what it writes with
    the model's output, which is computed while the program starts;
    counted in `tally`."""
    data = session.data

    def model():
        reads, positions = [], []
        output, stopped_at = expected_output(data, reads, positions)
        if tally is not None:
            tally.count(session, lambda: Reading(data, reads, output, stopped_at,
                                                 session.through_file, positions),
                        output.count(texts.POSITION_LABEL))
        if windows:
            output = texts.with_crlf(output)
        # From a file, then `cat` on it: the rest of the file.
        return output + data[stopped_at:] if session.through_file else output

    if session.through_file:
        with tempfile.TemporaryFile() as file:
            file.write(data)
            file.seek(0)
            output, (result,) = beside([["sh", "-c", '"$@"; cat', "sh"] + program], file, model)
    else:
        output, (result,) = beside([program], data, model)
    found = problems(result, output)
    if found:
        raise AssertionError(failure("the program", "from a file, then cat"
                                     if session.through_file else "through a pipe", data, found))


@pytest.fixture(scope="session")
def session_count(request):
    return request.config.getoption("sessions")


def test_sessions(program, windows, session_count, record_testsuite_property):
    """--sessions sessions agree with the model; then every feature of the
    input was used, and every kind of entry made what it is there for."""
    # With CR LF (under Wine) no session goes through a file then cat.
    tally = Tally([feature for feature in FEATURES
                   if not (windows and feature[0] == "file-then-cat")])

    @settings(SETTINGS, max_examples=session_count)
    @given(session=sessions(windows))
    def each_session(session):
        broken = every_claim_broken(session)
        if broken:
            raise AssertionError(broken)
        run_session(program, windows, session, tally)

    each_session()
    record = record_testsuite_property
    record("sessions", tally.sessions)
    record("passes", tally.passes)
    # The session that first used each feature, or made each thing of a
    # kind: those used late are near to going unused.
    record("first use", " ".join("%s:%d" % item for item in tally.first_use.items()))
    record("first made", ", ".join("%s %s:%d" % (kind, what, session)
                                   for (kind, what), session in tally.first_made.items()))
    assert tally.sessions >= session_count, "only %d sessions ran" % tally.sessions
    unused = tally.unused()
    assert not unused, unused


# ---- The yardstick ----

@pytest.fixture(scope="session")
def yardstick(request):
    path = request.config.getoption("yardstick")
    if not path:
        pytest.skip("no --yardstick: the benchmarks' stdio yardstick is checked where they "
                    "are built (natively, PERCENTILE_BENCH)")
    return path


@settings(SETTINGS, max_examples=100)
@given(data=yardstick_sessions())
def test_yardstick_agrees(program, yardstick, data):
    """The yardstick writes what the program writes (and the model), on
    sessions that it reads as the program does; those with a NaN Pr are
    left out, as printf writes its sign ("-nan"). So a change to what the
    program prints or how it reads shows in the tests, not first when
    someone runs the benchmarks ("outputs differ")."""
    positions = []
    (output, _), results = beside([program, [yardstick]], data,
                                  lambda: expected_output(data, positions=positions))
    assume(not any(math.isnan(value) for value in positions))
    for who, result in zip(("the program", "the yardstick"), results):
        found = problems(result, output)
        if found:
            raise AssertionError(failure(who, "through a pipe", data, found))
