#!/usr/bin/env python3
"""Two builds of the program on the batch benchmark's input, in paired runs.

usage: compare_builds.py BEFORE AFTER [--passes N] [--runs K]

Checks that both write the same bytes, then runs them in turn K times, in
alternating order (input from a file, output to /dev/null), and prints the minimum and median of each
and the median of the paired ratios AFTER : BEFORE. What a change to the
program costs or buys, measured in one sitting.
"""
import argparse
import os
import statistics
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
from batch_benchmark import digest, generate, timed_run  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0],
                                     formatter_class=argparse.ArgumentDefaultsHelpFormatter)
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--passes", type=int, default=1_000_000, help="passes of generated input")
    parser.add_argument("--runs", type=int, default=40, help="runs of each program, taking turns")
    parser.add_argument("--seed", type=int, default=2026, help="seed of the generated input")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        input_path = os.path.join(folder, "passes.txt")
        generate(input_path, args.passes, args.seed)
        output_path = os.path.join(folder, "output.txt")
        if digest([args.before], input_path, output_path) != digest([args.after], input_path,
                                                                    output_path):
            raise SystemExit("the two builds write different bytes")
        times = {args.before: [], args.after: []}
        # The order alternates: whichever runs first in a pair was seen to
        # pay for it.
        for round_number in range(args.runs):
            pair = (args.before, args.after) if round_number % 2 == 0 else (args.after, args.before)
            for program in pair:
                times[program].append(timed_run([program], input_path))

    for name, program in (("before", args.before), ("after", args.after)):
        print("%-7s min %.4f s  median %.4f s  %s" % (
            name, min(times[program]), statistics.median(times[program]), program))
    ratios = [a / b for b, a in zip(times[args.before], times[args.after])]
    print("after : before = %.3f (median of %d paired runs)" % (statistics.median(ratios),
                                                                len(ratios)))


if __name__ == "__main__":
    main()
