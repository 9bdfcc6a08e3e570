#!/usr/bin/env python3
"""Whole-process batch benchmark: the program against the plain stdio
yardstick, and against a plain copy of its own output, on the same generated
input.

usage: batch_benchmark.py PROGRAM YARDSTICK [--passes N] [--runs K] [--seed S] [--starts M]
       (--help gives the defaults)

It generates N passes (mixed realistic entries, the last answer y), checks that
both write the same bytes and keeps that output in a file, then runs, K times
in turn, the program and the yardstick (input from the file, output to
/dev/null) and `cat` of the kept output to /dev/null: the floor, what merely
copying the bytes the program writes costs. It prints passes per second,
output MB/s, peak memory, the time from start to the first prompt on a
pseudo-terminal, and the median of the paired ratios: yardstick : program
and program : copy; last, the same as a dated row of the table in
docs/performance.md, ready to paste there.
"""
import argparse
import datetime
import hashlib
import os
import platform
import random
import select
import statistics
import subprocess
import sys
import tempfile
import time

# The first prompt, as the checks expect it (tests/support/expected.py).
sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from expected import R_PROMPT  # noqa: E402


def generate(path, passes, seed):
    rand = random.Random(seed)

    def r_entry():
        kind = rand.random()
        if kind < 0.5:
            return str(rand.randint(1, 100))
        if kind < 0.75:
            return "%d.%d" % (rand.randint(0, 99), rand.randint(0, 9))
        if kind < 0.95:
            return "%d.%02d" % (rand.randint(0, 99), rand.randint(0, 99))
        return rand.choice(["1e2", "-5", ".5", "100", "2.5e1", "0"])

    def n_entry():
        kind = rand.random()
        if kind < 0.8:
            return str(rand.randint(1, 500))
        if kind < 0.95:
            return "%d.%d" % (rand.randint(1, 999), rand.randint(0, 9))
        return rand.choice(["1e3", "0", "-1", "12345678"])

    answers = ["n"] * 6 + ["no", "N", "x"]
    with open(path, "w") as out:
        for i in range(passes):
            answer = "y" if i == passes - 1 else rand.choice(answers)
            if rand.random() < 0.3:
                out.write("%s %s %s\n" % (r_entry(), n_entry(), answer))
            else:
                out.write("%s\n%s\n%s\n" % (r_entry(), n_entry(), answer))


def digest(command, input_path, output_path):
    """SHA-256 and size of what `command` writes; the bytes stay in output_path."""
    with open(input_path, "rb") as stdin, open(output_path, "w+b") as stdout:
        subprocess.run(command, stdin=stdin, stdout=stdout, check=True)
        stdout.seek(0)
        sha = hashlib.sha256()
        size = 0
        while chunk := stdout.read(1 << 20):
            sha.update(chunk)
            size += len(chunk)
        return sha.hexdigest(), size


def timed_run(command, input_path):
    """Wall time in seconds."""
    with open(input_path, "rb") as stdin:
        start = time.perf_counter()
        status = subprocess.run(command, stdin=stdin, stdout=subprocess.DEVNULL).returncode
        elapsed = time.perf_counter() - start
    if status != 0:
        raise SystemExit("%s exited with %d" % (command[0], status))
    return elapsed


def peak_memory(command, input_path):
    """Peak resident memory in KiB, through GNU time: a child forked from
    this Python process would report Python's own size as its peak."""
    if not os.path.exists("/usr/bin/time"):
        raise SystemExit("GNU time is missing: scripts/install-packages bench")
    with open(input_path, "rb") as stdin, tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + command,
                       stdin=stdin, stdout=subprocess.DEVNULL, check=True)
        return int(report.read().split()[-1])


def startup_time(command):
    """Seconds from the start until the first prompt shows on a pseudo-terminal."""
    master, slave = os.openpty()
    try:
        start = time.perf_counter()
        process = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave)
        seen = b""
        while R_PROMPT not in seen:
            ready, _, _ = select.select([master], [], [], 10)
            if not ready:
                raise SystemExit("%s showed no prompt" % command[0])
            seen += os.read(master, 4096)
        elapsed = time.perf_counter() - start
        process.kill()
        process.wait()
        return elapsed
    finally:
        os.close(master)
        os.close(slave)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0],
                                     formatter_class=argparse.ArgumentDefaultsHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("yardstick")
    parser.add_argument("--passes", type=int, default=1_000_000, help="passes of generated input")
    parser.add_argument("--runs", type=int, default=11, help="runs of each program, taking turns")
    parser.add_argument("--seed", type=int, default=2026, help="seed of the generated input")
    parser.add_argument("--starts", type=int, default=20,
                        help="starts on a pseudo-terminal for the time to the first prompt")
    args = parser.parse_args()
    program, yardstick = [args.program], [args.yardstick]

    with tempfile.TemporaryDirectory() as folder:
        input_path = os.path.join(folder, "passes.txt")
        generate(input_path, args.passes, args.seed)
        print("input: %d passes, %.1f MB" % (args.passes, os.path.getsize(input_path) / 1e6))

        output_path = os.path.join(folder, "output.txt")
        yardstick_digest, yardstick_size = digest(yardstick, input_path, output_path)
        program_digest, output_size = digest(program, input_path, output_path)
        if program_digest != yardstick_digest:
            raise SystemExit("outputs differ (%d and %d bytes)" % (output_size, yardstick_size))
        print("output: %.1f MB, identical byte for byte" % (output_size / 1e6))

        # The copy reads the kept output as its input: `cat FILE` with the
        # file on standard input costs the same, and times the same way.
        commands = (("program", program, input_path), ("yardstick", yardstick, input_path),
                    ("copy", ["cat"], output_path))
        times = {name: [] for name, _, _ in commands}
        for _ in range(args.runs):
            for name, command, source in commands:
                times[name].append(timed_run(command, source))
        memory = {"program": peak_memory(program, input_path),
                  "yardstick": peak_memory(yardstick, input_path)}

    startups = {name: statistics.median(startup_time(command) for _ in range(args.starts))
                for name, command in (("program", program), ("yardstick", yardstick))}

    print("%-10s %12s %14s %10s %12s %14s" % (
        "", "median s", "passes/s", "MB/s out", "peak KiB", "start-up ms"))
    for name in ("program", "yardstick", "copy"):
        median = statistics.median(times[name])
        print("%-10s %12.3f %14.0f %10.1f %12s %14s" % (
            name, median, args.passes / median, output_size / 1e6 / median,
            memory.get(name, "n/a"),
            "%.2f" % (startups[name] * 1000) if name in startups else "n/a"))
    speed = [y / p for p, y in zip(times["program"], times["yardstick"])]
    floor = [p / c for p, c in zip(times["program"], times["copy"])]
    print("speed ratio yardstick : program = %.2f : 1 (median of %d paired runs)" % (
        statistics.median(speed), len(speed)))
    print("program : copy of its output = %.2f : 1 (median of %d paired runs)" % (
        statistics.median(floor), len(floor)))
    print()
    print("The row for docs/performance.md:")
    print("| %s | %s | %s | %.3f s | %.1f : 1 | %.2f : 1 | %.2f MiB | %.1f ms |" % (
        datetime.date.today().isoformat(), machine(), passes_text(args.passes),
        statistics.median(times["program"]), statistics.median(speed),
        statistics.median(floor), memory["program"] / 1024, startups["program"] * 1000))


def machine():
    """The machine in a few words: cores, architecture, system."""
    try:
        with open("/etc/debian_version") as file:
            system = "Debian " + file.read().strip()
    except OSError:
        system = platform.system()
    return "%d cores, %s, %s" % (os.cpu_count(), platform.machine(), system)


def passes_text(passes):
    exponent = len(str(passes)) - 1
    return "10^%d" % exponent if passes == 10 ** exponent else str(passes)


if __name__ == "__main__":
    main()
