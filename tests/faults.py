#!/usr/bin/env python3
"""Standard streams that fail: when standard input cannot be read (it is a
directory) or standard output cannot be written (a full disk, a closed
descriptor), the program stops at once, says why on standard error in one
line, and exits with status 1, whether the input is short or endless.

usage: faults.py COMMAND...   (COMMAND runs the program, e.g.
       "wine64 percentile.exe")
"""
import subprocess
import sys
import threading

from checks import communicate_or_kill, run_checks


def endless_input(pipe):
    try:
        while True:
            pipe.write(b"25 9 n\n" * 10000)
    except (BrokenPipeError, ValueError, OSError):
        pass


def run_failing(command, redirections, stdin_data, problem, endless=False):
    """Runs the program with the shell's `redirections` applied; returns its
    standard output after checking the status and the one line of error."""
    shell = ["sh", "-c", 'exec "$@" ' + redirections, "sh"] + command
    process = subprocess.Popen(shell, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    if endless:
        threading.Thread(target=endless_input, args=(process.stdin,), daemon=True).start()
        output, error = communicate_or_kill(process, 60)
    else:
        output, error = communicate_or_kill(process, 60, stdin_data)
    status = process.returncode
    assert status == 1, "exit status %d" % status
    lines = error.decode(errors="replace").splitlines()
    prefix = "percentile: %s: " % problem
    assert (len(lines) == 1 and lines[0].startswith(prefix) and
            len(lines[0]) > len(prefix)), "standard error: %r" % error
    return output


def unreadable_input(command):
    output = run_failing(command, "</", None, "cannot read standard input")
    # Waiting at the first prompt when the read failed; a fresh line after it.
    assert output.endswith(b"input r = \n") or output.endswith(b"input r = \r\n"), \
        "standard output ends %r" % output[-40:]


def main():
    command = sys.argv[1:]
    if not command:
        sys.exit(__doc__)
    cannot_write = "cannot write to standard output"
    checks = [
        ("standard input a directory", lambda: unreadable_input(command)),
        ("full disk, short input",
         lambda: run_failing(command, ">/dev/full", b"25 9 y", cannot_write)),
        ("full disk, input ends",
         lambda: run_failing(command, ">/dev/full", b"25 9", cannot_write)),
        ("full disk, endless input",
         lambda: run_failing(command, ">/dev/full", None, cannot_write, endless=True)),
        ("closed standard output, short input",
         lambda: run_failing(command, ">&-", b"25 9 y", cannot_write)),
        ("closed standard output, endless input",
         lambda: run_failing(command, ">&-", None, cannot_write, endless=True)),
    ]
    run_checks(checks)


if __name__ == "__main__":
    main()
