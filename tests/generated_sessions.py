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
must show what lies past the final answer word.
"""
import random
import re
import tempfile

import checks
import expected as texts
from expected import parsed, position

SPACES = b" \t\n\v\f\r"
NUMBER = re.compile(rb"[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")
WORD = re.compile(rb"[^ \t\n\v\f\r]*")


# ---- The dialogue ----

def expected_output(data):
    """What the program writes for the input `data`, and where in `data` it
    stopped reading: just past the final answer word, or at the end."""
    out = [texts.BANNER]
    at = 0
    r = n = 0.0

    def skip_spaces():
        nonlocal at
        while at < len(data) and data[at] in SPACES:
            at += 1
        return at < len(data)

    def read_number(current):
        nonlocal at
        match = NUMBER.match(data, at)
        if not match:
            return current
        at = match.end()
        return parsed(match.group())

    while True:
        out.append(texts.R_PROMPT)
        if not skip_spaces():
            return b"".join(out) + b"\n", len(data)
        r = read_number(r)
        out.append(texts.N_PROMPT)
        if not skip_spaces():
            return b"".join(out) + b"\n", len(data)
        n = read_number(n)
        out.append(texts.pass_result(position(r, n)))
        if not skip_spaces():
            return b"".join(out) + b"\n", len(data)
        word = WORD.match(data, at).group()
        at += len(word)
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


def session(rng):
    parts = [separator(rng)] if rng.random() < 0.2 else []
    for _ in range(rng.randint(1, 30)):
        for _ in range(2):  # r and n
            parts += [number_entry(rng) if rng.random() < 0.85 else other_entry(rng),
                      separator(rng)]
        parts += [answer(rng), separator(rng)]
    ending = rng.random()
    if ending < 0.7:
        parts += [rng.choice([b"y", b"yes", b"yak"]), separator(rng), b"25 9 n"]
    data = b"".join(parts)
    if ending > 0.9:  # the input ends anywhere
        data = data[:rng.randint(0, len(data))]
    return data


# ---- Running them ----

def run_sessions(command, rng, numbers, crlf):
    """Runs the sessions `numbers` (a range), each with its input drawn in
    turn from `rng`; returns the number of passes they made."""
    pass_count = 0
    for number in numbers:
        data = session(rng)
        output, stopped_at = expected_output(data)
        pass_count += output.count(b"output Pr is ")
        if crlf:
            output = texts.with_crlf(output)
        if number % 10 == 9 and not crlf:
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
                number, " (then cat)" if number % 10 == 9 and not crlf else "", data[:400],
                error)) from None
    return "%d passes" % pass_count


def main():
    def options(parser):
        parser.add_argument("--crlf", action="store_true", help="expect CR LF line endings")
        parser.add_argument("--sessions", type=int, default=300)
        parser.add_argument("--seed", type=int, default=20261215)
    args = checks.arguments(__doc__, options)
    # One generator for all: the same seed gives the same sessions in the
    # same order, in groups of a hundred, each a check that stops at its first
    # failing session.
    rng = random.Random(args.seed)
    group = 100
    checks.run_checks([
        ("sessions %d to %d (seed %d)" % (first, min(first + group, args.sessions) - 1, args.seed),
         lambda first=first: run_sessions(args.command, rng,
                                          range(first, min(first + group, args.sessions)),
                                          args.crlf))
        for first in range(0, args.sessions, group)])


if __name__ == "__main__":
    main()
