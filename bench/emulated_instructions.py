#!/usr/bin/env python3
"""Instructions per pass of the program and of the stdio yardstick on each
machine, counted by qemu-user: every guest instruction executed is logged
(-singlestep -d exec,nochain), and the count for N passes is taken from the
count for 2N, so that start-up and exit drop out. What a machine's code
costs in its own instructions, whatever the emulation's speed; it does not
weigh them (a 64-bit load-reversed and a 32-bit add count one each).

usage: emulated_instructions.py [--passes N] BUILD_FOLDER...
       (a native build runs under qemu-x86_64, a cross build under the
       emulator it was configured with; each needs PERCENTILE_BENCH=ON, as
       in the presets, for bench/stdio_percentile)
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
from batch_benchmark import generate  # noqa: E402


def emulator_of(build):
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        text = cache.read()
    emulator = re.search(r"^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]+=(.*)$", text, re.MULTILINE)
    if emulator and emulator.group(1):
        return emulator.group(1).split(";")
    if re.search(r"^CMAKE_TOOLCHAIN_FILE:", text, re.MULTILINE):
        raise SystemExit("%s: a cross build without an emulator" % build)
    return ["qemu-x86_64"]


def instructions(command, input_path, folder):
    log = os.path.join(folder, "trace.log")
    with open(input_path, "rb") as stdin:
        subprocess.run(command[:1] + ["-singlestep", "-d", "exec,nochain", "-D", log] +
                       command[1:], stdin=stdin, stdout=subprocess.DEVNULL, check=True)
    count = 0
    with open(log, "rb") as trace:
        for line in trace:
            count += line.startswith(b"Trace ")
    os.remove(log)
    return count


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0],
                                     formatter_class=argparse.ArgumentDefaultsHelpFormatter)
    parser.add_argument("builds", nargs="+")
    parser.add_argument("--passes", type=int, default=1000, help="passes of generated input")
    parser.add_argument("--seed", type=int, default=2026, help="seed of the generated input")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        inputs = []
        for passes in (args.passes, 2 * args.passes):
            path = os.path.join(folder, "%d.txt" % passes)
            generate(path, passes, args.seed)
            inputs.append(path)
        print("%-28s %12s %12s %10s" % ("build", "program", "yardstick", "ratio"))
        for build in args.builds:
            emulator = emulator_of(build)
            per_pass = []
            for program in ("percentile", os.path.join("bench", "stdio_percentile")):
                command = emulator + [os.path.join(build, program)]
                counts = []
                for passes, path in zip((args.passes, 2 * args.passes), inputs):
                    # Each run takes from seconds to a minute or more (every
                    # instruction is logged): say what runs, on standard error.
                    began = time.monotonic()
                    print("  %s: %s, %d passes under %s ..." % (
                        build, os.path.basename(program), passes, os.path.basename(emulator[0])),
                        end="", file=sys.stderr, flush=True)
                    counts.append(instructions(command, path, folder))
                    print(" %.0f s" % (time.monotonic() - began), file=sys.stderr, flush=True)
                few, more = counts
                per_pass.append((more - few) / args.passes)
            print("%-28s %12.0f %12.0f %8.1f:1" % (os.path.basename(os.path.normpath(build)),
                                                     per_pass[0], per_pass[1],
                                                     per_pass[1] / per_pass[0]))


if __name__ == "__main__":
    main()
