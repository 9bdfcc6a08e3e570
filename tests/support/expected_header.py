#!/usr/bin/env python3
"""Writes the C++ header expected_texts.hpp (to the path given) from
tests/support/expected.py: the texts the program prints, as the C++ tests, fuzzers
and micro-benchmarks expect them, so that those have no copy of their own.
The build runs it whenever expected.py changes.

usage: expected_header.py OUTPUT
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import expected  # noqa: E402

TEXTS = [
    ("banner", expected.BANNER),
    ("r_prompt", expected.R_PROMPT),
    ("n_prompt", expected.N_PROMPT),
    ("position_label", expected.POSITION_LABEL),
    ("analysis_heading", expected.ANALYSIS_HEADING),
    ("exit_question", expected.EXIT_QUESTION),
    ("bad", expected.BAD),
    ("the_best", expected.BEST),
    # Where the input ran out at the exit question (after any prompt, the same).
    ("input_end", expected.EOF_AT_ANSWER),
    # How Pr is written: [minus] digits, point, decimals; or a special value.
    ("minus", expected.MINUS),
    ("point", expected.POINT),
    ("nan_text", expected.printed(math.nan)),
    ("infinity_text", expected.printed(math.inf)),
    ("minus_infinity_text", expected.printed(-math.inf)),
    # The verdict of a Pr at most the boundary, above it, and of a NaN.
    ("verdict_at_most_boundary", expected.verdict(expected.VERDICT_BOUNDARY)),
    ("verdict_above_boundary",
     expected.verdict(math.nextafter(expected.VERDICT_BOUNDARY, math.inf))),
    ("verdict_of_nan", expected.verdict(math.nan)),
]


def literal(text):
    """A C++ string literal of the bytes: printable ASCII as it is, a line
    break as \\n, the rest as three-digit octal escapes (which no following
    digit can extend)."""
    return '"%s"' % "".join(
        "\\n" if byte == 0x0a else
        chr(byte) if 0x20 <= byte < 0x7f and chr(byte) not in '"\\?' else "\\%03o" % byte
        for byte in text)


def header():
    lines = ["// Written by tests/support/expected_header.py from tests/support/expected.py: do not edit.",
             "#pragma once", "", "#include <array>", "#include <cstddef>", "#include <string_view>", "",
             "namespace percentile::expected {", ""]
    lines += ["inline constexpr std::string_view %s = %s;" % (name, literal(text))
              for name, text in TEXTS]
    lines += ["", "// Decimals of Pr; Pr at most the boundary gets verdict_at_most_boundary.",
              "inline constexpr int decimals = %d;" % expected.DECIMALS,
              "inline constexpr double verdict_boundary = %r;" % expected.VERDICT_BOUNDARY]
    lines += ["", "// The block the program reads its input ahead in, and writes its output in.",
              "inline constexpr std::size_t read_block = %d;" % expected.READ_BLOCK]
    lines += ["", "// Every verdict the program can give.",
              "inline constexpr std::array<std::string_view, %d> verdicts{%s};" % (
                  len(expected.VERDICTS), ", ".join(literal(text) for text in expected.VERDICTS)),
              "", "}  // namespace percentile::expected", ""]
    return "\n".join(lines)


def main():
    text = header()
    path = sys.argv[1]
    # Rewritten only when it changes, so that nothing is rebuilt for nothing.
    if not os.path.exists(path) or open(path).read() != text:
        with open(path, "w") as file:
            file.write(text)


if __name__ == "__main__":
    main()
