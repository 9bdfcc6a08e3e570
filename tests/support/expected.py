"""What the program writes, as its users see it: the checks through the
executable take their expected texts from here, written apart from the C++
code so that they stay independent of it. A printed Pr is never written out:
it is computed here from r and n with exact arithmetic (fractions), each
step rounded once to single precision, and printed with two decimals rounded
exactly, ties to even; a change in how Pr is printed is one change here.
The C++ tests, fuzzers and benchmarks take the same texts from the header
that tests/support/expected_header.py writes from this file at build time."""
import math
from fractions import Fraction

BANNER = (b"Program of percentile \nBy Miss Velmora Quintaraph\n"
          b"Class 6/1 No.15 ID61837\nRendalvoru school\n")
R_PROMPT = b"input r = "
N_PROMPT = b"input n = "
POSITION_LABEL = b"\noutput Pr is "
ANALYSIS_HEADING = b"\nResult of Percentile Analysis\n"
EXIT_QUESTION = b"\nAre you Exit Program  (y or n) : "
BAD, BEST = b"Bad", b"TheBest"
# The program reads its input ahead, and writes its output, in blocks of at
# most this many bytes: what a file on standard input is left past, and what
# a long output fills several of (the unit test
# dialogue.reads_ahead_in_blocks_of_the_checks_read_block ties it to the
# program's buffer).
READ_BLOCK = 64 * 1024
VERDICTS = (BAD, BEST)  # every verdict the program can give


# ---- Single precision, exactly ----

def round_half_even(value):
    """The integer nearest to a non-negative Fraction, ties to the even one."""
    whole = value.numerator // value.denominator
    rest = value - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2 == 1):
        whole += 1
    return whole


def to_float32(value, negative=False):
    """The float nearest to a non-negative Fraction, ties to even, as a
    Python float holding a float32 value (infinity past the largest)."""
    if value == 0:
        return -0.0 if negative else 0.0
    # 2^exponent <= value < 2^(exponent + 1)
    exponent = value.numerator.bit_length() - value.denominator.bit_length()
    if Fraction(2) ** exponent > value:
        exponent -= 1
    unit = Fraction(2) ** max(exponent - 23, -149)  # the spacing of floats there
    result = round_half_even(value / unit) * unit
    magnitude = math.inf if result >= Fraction(2) ** 128 else float(result)
    return -magnitude if negative else magnitude


def rounded(value):
    """A float result (of +, *, / on two float32 values, exact or once
    rounded in double) rounded to float32. Double has more than twice the
    bits plus two, so the double rounding gives the float32 rounding."""
    if math.isnan(value) or math.isinf(value):
        return value
    return to_float32(Fraction(abs(value)), math.copysign(1.0, value) < 0)


def parsed(text):
    """The float32 value of a number entry (bytes) that is all number: its
    exact decimal value rounded once."""
    sign = text[:1] == b"-"
    digits = text.lstrip(b"+-")
    mantissa, _, exponent = digits.lower().partition(b"e")
    whole, _, fraction = mantissa.partition(b".")
    value = Fraction(int(whole or b"0") * 10 ** len(fraction) + int(fraction or b"0"),
                     10 ** len(fraction))
    value *= Fraction(10) ** int(exponent or b"0")
    return to_float32(value, sign)


def position(r, n):
    """Pr for the float32 values r and n: 1 + n, times r, divided by 100,
    each step rounded."""
    return rounded(rounded(rounded(1.0 + n) * r) / 100.0)


# ---- Printed ----

DECIMALS = 2
# How Pr is written: a minus sign, the decimal point, and the special values.
MINUS, POINT, NAN, INFINITY = b"-", b".", b"nan", b"inf"


def printed(value):
    """Pr as the program prints it: fixed point, DECIMALS decimals rounded
    exactly (ties to even), inf, -inf, nan, and the sign of a negative value
    that rounds to zero kept."""
    if math.isnan(value):
        return NAN
    sign = MINUS if math.copysign(1.0, value) < 0 else b""
    if math.isinf(value):
        return sign + INFINITY
    scale = 10 ** DECIMALS
    whole = round_half_even(Fraction(abs(value)) * scale)
    return sign + b"%d%s%0*d" % (whole // scale, POINT, DECIMALS, whole % scale)


# Pr at most this is Bad, above it (a NaN included) TheBest.
VERDICT_BOUNDARY = 50.0


def verdict(value):
    return BAD if value <= VERDICT_BOUNDARY else BEST


def number(value):
    """r or n as a row gives it: an int, or the decimal text of a number
    (str, as "64.09"), read as the program reads it."""
    return parsed(str(value).encode())


def pass_result(pr):
    """What a pass writes after the entries, for the float32 value Pr: Pr
    printed, the verdict and the exit question."""
    return POSITION_LABEL + printed(pr) + ANALYSIS_HEADING + verdict(pr) + EXIT_QUESTION


def full_pass(r, n):
    """One pass with the values r and n (see number()), its entries coming
    from a pipe or a file (no echo)."""
    return R_PROMPT + N_PROMPT + pass_result(position(number(r), number(n)))


def passes(*rows):
    """(r, n) pairs of values, a pass each."""
    return b"".join(full_pass(r, n) for r, n in rows)


# Where the input ran out: the prompt that was waiting, then one line break.
EOF_AT_R = R_PROMPT + b"\n"
EOF_AT_N = R_PROMPT + N_PROMPT + b"\n"
EOF_AT_ANSWER = b"\n"


def with_crlf(text):
    """The same output as the Windows program writes it in text mode."""
    return text.replace(b"\n", b"\r\n")


def write_failure(reason):
    return b"percentile: cannot write to standard output: " + reason.encode() + b"\n"


def read_failure(reason):
    return b"percentile: cannot read standard input: " + reason.encode() + b"\n"
