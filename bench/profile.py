#!/usr/bin/env python3
"""Where the program's time goes on the batch benchmark's input, by part of
the program, from a `perf record` sampling profile (Debian: linux-perf).

usage: profile.py PROGRAM [--passes N] [--seed S] [--frequency HZ]

PROGRAM should carry debug information (the default preset builds with it):
samples are attributed to source files through it, which also places code
inlined into the dialogue loop where it was written. It uses the CPU clock,
which works in virtual machines without hardware counters.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
import batch_benchmark  # noqa: E402

# Source file (as perf names it) -> part of the program. Anything else in the
# program's own binary is the C++ runtime linked into it.
PARTS = [
    ("reading numbers", re.compile(r"^(short_number\.hpp|exact_number\.cpp|floating_from_chars\.cc"
                                   r"|fast_float\.h|charconv|bit)$")),
    ("whitespace and answers", re.compile(r"^reader\.hpp$")),
    ("Pr to two decimals", re.compile(r"^two_decimals\.cpp$")),
    ("position and verdict", re.compile(r"^percentile\.(cpp|hpp)$")),
    ("dialogue: texts into the output", re.compile(r"^dialogue\.cpp$")),
    ("buffers: refills, copies, flushes", re.compile(r"^(streams\.[ch]pp|system_streams\.cpp"
                                                     r"|memmove.*\.S|memcpy.*\.S|span"
                                                     r"|string_view|stl_algobase\.h)$")),
]


def part_of(dso, source):
    if dso.startswith("[kernel"):
        return "kernel: reads, writes, start and exit"
    for name, pattern in PARTS:
        if pattern.match(source):
            return name
    if dso.startswith(("libc", "ld-linux")):
        return "C library and loader"
    return "other"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0],
                                     formatter_class=argparse.ArgumentDefaultsHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("--passes", type=int, default=3_000_000, help="passes of generated input")
    parser.add_argument("--seed", type=int, default=2026, help="seed of the generated input")
    parser.add_argument("--frequency", type=int, default=10_000, help="perf's samples per second")
    args = parser.parse_args()
    if shutil.which("perf") is None:
        sys.exit("perf is missing: scripts/install-packages bench")

    with tempfile.TemporaryDirectory() as folder:
        input_path = os.path.join(folder, "passes.txt")
        data_path = os.path.join(folder, "perf.data")
        batch_benchmark.generate(input_path, args.passes, args.seed)
        with open(input_path, "rb") as stdin:
            subprocess.run(["perf", "record", "--quiet", "-e", "cpu-clock", "-F",
                            str(args.frequency), "-o", data_path, args.program],
                           stdin=stdin, stdout=subprocess.DEVNULL, check=True)
        report = subprocess.run(
            ["perf", "report", "-i", data_path, "--stdio", "--no-children", "--sort",
             "dso,srcfile", "--field-separator", "\t", "--show-nr-samples"],
            capture_output=True, text=True, check=True).stdout

    shares = {}
    total = 0
    for line in report.splitlines():
        fields = line.split("\t")
        if line.startswith("#") or len(fields) < 4 or not fields[0].strip().endswith("%"):
            continue
        samples = int(fields[1])
        part = part_of(fields[2].strip(), os.path.basename(fields[3].strip()))
        shares[part] = shares.get(part, 0) + samples
        total += samples
    if total == 0:
        sys.exit("perf recorded no samples")
    print("%d passes, %d samples at %d Hz (%.0f ms of CPU)" % (
        args.passes, total, args.frequency, total * 1000 / args.frequency))
    for part, samples in sorted(shares.items(), key=lambda item: -item[1]):
        print("%6.1f %%  %s" % (100 * samples / total, part))


if __name__ == "__main__":
    main()
