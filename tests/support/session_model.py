"""The dialogue as a whole, written from the program's rules alone (its
arithmetic and printing in expected.py): what the program writes for any
standard input, and where in the input it stopped reading. The checks of
whole sessions and of failing streams take their expected output from here."""
import functools
import math
import re

import expected as texts
import expected

SPACES = b" \t\n\v\f\r"
NUMBER = re.compile(rb"[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")
WORD = re.compile(rb"[^ \t\n\v\f\r]*")

# The exact arithmetic takes its time, and generated sessions repeat many
# entries and passes: each result is kept.
parsed = functools.lru_cache(maxsize=1 << 16)(expected.parsed)
_position = functools.lru_cache(maxsize=1 << 16)(
    lambda r, n, r_sign, n_sign: expected.position(r, n))


def position(r, n):
    """expected.position(r, n), kept by the signs too (-0.0 == 0.0)."""
    return _position(r, n, math.copysign(1.0, r), math.copysign(1.0, n))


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
        pr = position(r, n)
        out.append(texts.pass_result(pr))
        if positions is not None:
            positions.append(pr)
        if not skip_spaces():
            return b"".join(out) + b"\n", len(data)
        start = at
        word = WORD.match(data, at).group()
        at += len(word)
        note("answer", start)
        if word[:1] == b"y":
            return b"".join(out), at
