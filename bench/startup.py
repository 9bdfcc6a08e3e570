#!/usr/bin/env python3
"""Start-up and memory of several builds of the program, side by side.

usage: startup.py PROGRAM [PROGRAM ...] [--runs N]

For each program: the median time from its start until the first prompt
shows on a pseudo-terminal, and its peak resident memory (GNU time) over a
short dialogue. The programs take turns, so a busy moment of the machine falls on
all of them alike. Used to weigh link choices (the C++ runtime linked in or
shared) and to check that a change leaves start-up alone.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
from batch_benchmark import peak_memory, startup_time  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0],
                                     formatter_class=argparse.ArgumentDefaultsHelpFormatter)
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--runs", type=int, default=100, help="runs of each program, taking turns")
    args = parser.parse_args()

    startups = {program: [] for program in args.programs}
    for _ in range(args.runs):
        for program in args.programs:
            startups[program].append(startup_time([program]))

    with tempfile.TemporaryDirectory() as folder:
        dialogue = os.path.join(folder, "dialogue.txt")
        with open(dialogue, "w") as out:
            out.write("25 9 n\n64.09 149 y\n")
        print("%-50s %14s %12s %s" % ("program", "start-up ms", "peak KiB", "shared libraries"))
        for program in args.programs:
            memory = statistics.median(peak_memory([program], dialogue) or 0 for _ in range(9))
            needed = subprocess.run(["readelf", "-d", program], capture_output=True, text=True)
            libraries = [line.split("[")[1].rstrip("]") for line in needed.stdout.splitlines()
                         if "(NEEDED)" in line]
            print("%-50s %14.2f %12d %s" % (program, statistics.median(startups[program]) * 1000,
                                           memory, " ".join(libraries)))


if __name__ == "__main__":
    main()
