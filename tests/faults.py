#!/usr/bin/env python3
"""Standard output that cannot be written: the program stops at once, says
why on standard error in one line, and exits with status 1, whether the input
is short or endless.

usage: faults.py PROGRAM
"""
import subprocess
import sys
import threading

from checks import run_checks


def endless_input(pipe):
    try:
        while True:
            pipe.write(b"25 9 n\n" * 10000)
    except (BrokenPipeError, ValueError, OSError):
        pass


def run_failing(program, stdin_data, stdout_spec, endless=False):
    """Runs the program with a standard output that refuses writes."""
    command = ["sh", "-c", 'exec "$0" ' + stdout_spec, program]
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stderr=subprocess.PIPE)
    if endless:
        feeder = threading.Thread(target=endless_input, args=(process.stdin,), daemon=True)
        feeder.start()
        status = process.wait(timeout=30)
        error = process.stderr.read()
    else:
        _, error = process.communicate(stdin_data, timeout=30)
        status = process.returncode
    assert status == 1, "exit status %d" % status
    lines = error.decode(errors="replace").splitlines()
    assert len(lines) == 1 and lines[0].startswith("percentile: "), "standard error: %r" % error
    return lines[0]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    program = sys.argv[1]
    checks = [
        ("full disk, short input",
         lambda: run_failing(program, b"25 9 y", ">/dev/full")),
        ("full disk, input ends",
         lambda: run_failing(program, b"25 9", ">/dev/full")),
        ("full disk, endless input",
         lambda: run_failing(program, None, ">/dev/full", endless=True)),
        ("closed standard output, short input",
         lambda: run_failing(program, b"25 9 y", ">&-")),
        ("closed standard output, endless input",
         lambda: run_failing(program, None, ">&-", endless=True)),
    ]
    run_checks(checks)

if __name__ == "__main__":
    main()
