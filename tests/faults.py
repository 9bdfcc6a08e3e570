#!/usr/bin/env python3
"""Standard streams that fail: when standard input cannot be read (it is a
directory) or standard output cannot be written (a full disk, a closed
descriptor), the program stops at once, says why on standard error in one
line, word for word, and exits with status 1, whether the input is short or
endless. On Linux, a pipe whose reader has gone ends it through SIGPIPE.

usage: faults.py [--windows] COMMAND...   (COMMAND runs the program, e.g.
       "wine64 percentile.exe"; --windows: the C runtime's reason for the
       unreadable input is "Invalid argument", and there is no SIGPIPE)
"""
import signal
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


def run_failing(command, redirections, stdin_data, message, endless=False):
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
    expected = (message + "\n").encode()
    assert error.replace(b"\r\n", b"\n") == expected, \
        "standard error %r, expected %r" % (error, expected)
    return output


def unreadable_input(command, reason):
    output = run_failing(command, "</", None, "percentile: cannot read standard input: " + reason)
    # Waiting at the first prompt when the read failed; a fresh line after it.
    assert output.endswith(b"input r = \n") or output.endswith(b"input r = \r\n"), \
        "standard output ends %r" % output[-40:]


def reader_gone(command):
    """Standard output a pipe whose reader has gone: ended by SIGPIPE (141 in
    a shell), nothing on standard error."""
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    process.stdout.close()
    threading.Thread(target=endless_input, args=(process.stdin,), daemon=True).start()
    _, error = communicate_or_kill(process, 60)
    assert process.returncode == -signal.SIGPIPE, \
        "exit status %d, not ended by SIGPIPE" % process.returncode
    assert error == b"", "standard error: %r" % error


def main():
    command = sys.argv[1:]
    windows = bool(command) and command[0] == "--windows"
    if windows:
        command = command[1:]
    if not command:
        sys.exit(__doc__)
    full = "percentile: cannot write to standard output: No space left on device"
    closed = "percentile: cannot write to standard output: Bad file descriptor"
    checks = [
        ("standard input a directory",
         lambda: unreadable_input(command, "Invalid argument" if windows else "Is a directory")),
        ("full disk, short input", lambda: run_failing(command, ">/dev/full", b"25 9 y", full)),
        ("full disk, input ends", lambda: run_failing(command, ">/dev/full", b"25 9", full)),
        ("full disk, endless input",
         lambda: run_failing(command, ">/dev/full", None, full, endless=True)),
        ("closed standard output, short input",
         lambda: run_failing(command, ">&-", b"25 9 y", closed)),
        ("closed standard output, endless input",
         lambda: run_failing(command, ">&-", None, closed, endless=True)),
    ]
    if not windows:
        checks.append(("a pipe whose reader has gone", lambda: reader_gone(command)))
    run_checks(checks)


if __name__ == "__main__":
    main()
