#!/usr/bin/env python3
"""Standard streams that fail or take writes in part. When standard input
cannot be read (it is a directory) or standard output cannot be written (a
full disk, a closed descriptor, a file-size limit reached in the middle of a
write), the program stops at once, says why on standard error in one line,
word for word, and exits with status 1, whether the input is short or
endless; what it reported as written is in the file, byte for byte. Writes
taken in part, or interrupted by a signal before any byte, are carried on
until the whole output is out. On Linux, a pipe whose reader has gone ends it
through SIGPIPE.
"""
import os
import resource
import signal
import subprocess
import tempfile
import threading

import checks
from expected import BAD, BANNER, full_pass, passes, read_failure, with_crlf, write_failure

# Long enough to fill several of the program's 64 KiB output blocks.
MANY_PASSES = b"25 9 n\n" * 3000 + b"75 20 y\n"
MANY_PASSES_OUTPUT = BANNER + passes(*[("2.50", BAD)] * 3000) + full_pass("15.75", BAD)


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
        output, error = checks.communicate_or_kill(process, 60)
    else:
        output, error = checks.communicate_or_kill(process, 60, stdin_data)
    status = process.returncode
    assert status == 1, "exit status %d" % status
    assert error.replace(b"\r\n", b"\n") == message, \
        "standard error %r, expected %r" % (error, message)
    return output


def unreadable_input(command, reason):
    output = run_failing(command, "</", None, read_failure(reason))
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
    _, error = checks.communicate_or_kill(process, 60)
    assert process.returncode == -signal.SIGPIPE, \
        "exit status %d, not ended by SIGPIPE" % process.returncode
    assert error == b"", "standard error: %r" % error


def planned_writes(command, library, plan, expected_status, expected_error):
    """Standard output a pipe whose writes follow `plan` (tests/write_plan.cpp);
    the whole output must come out (status 0), or as much as the plan let
    through before the failure it names."""
    environment = dict(os.environ, LD_PRELOAD=library, PERCENTILE_WRITE_PLAN=plan,
                       ASAN_OPTIONS="verify_asan_link_order=0")
    result = checks.run(command, MANY_PASSES, env=environment)
    if expected_status == 0:
        checks.expect_output(result, MANY_PASSES_OUTPUT)
    else:
        assert result.returncode == expected_status, "exit status %d" % result.returncode
        assert result.stderr == expected_error, "standard error %r" % result.stderr
        assert MANY_PASSES_OUTPUT.startswith(result.stdout), \
            "what was written is not the start of the dialogue: %s" % checks.first_difference(
                result.stdout, MANY_PASSES_OUTPUT[:len(result.stdout)])
    return "%d bytes written" % len(result.stdout)


def file_size_limit(command, limit, reason, windows):
    """Standard output a file that may grow to `limit` bytes, SIGXFSZ
    ignored: the write that crosses the limit is taken in part, the next one
    fails with EFBIG. The file holds exactly the first `limit` bytes.
    `reason`: the C runtime's words for EFBIG (Wine's runtime says "Invalid
    argument"), and its output has CR LF line endings."""
    def in_the_child():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

    with tempfile.TemporaryFile() as file:
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=file,
                                   stderr=subprocess.PIPE, preexec_fn=in_the_child)
        _, error = checks.communicate_or_kill(process, 60, MANY_PASSES)
        file.seek(0)
        written = file.read()
    assert process.returncode == 1, "exit status %d" % process.returncode
    assert error.replace(b"\r\n", b"\n") == write_failure(reason), "standard error %r" % error
    expected = (with_crlf(MANY_PASSES_OUTPUT) if windows else MANY_PASSES_OUTPUT)[:limit]
    assert written == expected, "the file does not hold the first %d bytes: %s" % (
        limit, checks.first_difference(written, expected))


def main():
    def options(parser):
        parser.add_argument("--windows", action="store_true",
                            help="the C runtime's reason for the unreadable input is "
                                 "\"Invalid argument\", and there is no SIGPIPE")
        parser.add_argument("--write-plan", metavar="LIBRARY",
                            help="tests/write_plan.cpp built: check partial and "
                                 "interrupted writes through it (native Linux)")
    args = checks.arguments(__doc__, options)
    command = args.command
    full = write_failure("No space left on device")
    closed = write_failure("Bad file descriptor")
    cases = [
        ("standard input a directory",
         lambda: unreadable_input(command, "Invalid argument" if args.windows else "Is a directory")),
        ("full disk, short input", lambda: run_failing(command, ">/dev/full", b"25 9 y", full)),
        ("full disk, input ends", lambda: run_failing(command, ">/dev/full", b"25 9", full)),
        ("full disk, endless input",
         lambda: run_failing(command, ">/dev/full", None, full, endless=True)),
        ("closed standard output, short input",
         lambda: run_failing(command, ">&-", b"25 9 y", closed)),
        ("closed standard output, endless input",
         lambda: run_failing(command, ">&-", None, closed, endless=True)),
    ]
    if not args.windows:
        cases += [("a pipe whose reader has gone", lambda: reader_gone(command))]
    # Under Wine, the limit applies to the program's process alone: the
    # wineserver was started before (the wine fixture).
    too_large = "Invalid argument" if args.windows else "File too large"
    cases += [
        ("a file-size limit reached inside a write, the part written, then the failure",
         lambda: file_size_limit(command, 70_000, too_large, args.windows)),
        ("a file-size limit below the banner",
         lambda: file_size_limit(command, 10, too_large, args.windows)),
    ]
    if args.write_plan:
        plan = args.write_plan
        cases += [
            ("every write taken whole", lambda: planted(plan, "1000000", 0, b"")),
            ("writes taken in part, the rest on the next calls",
             lambda: planted(plan, "7,1,4096", 0, b"")),
            ("writes interrupted by a signal before any byte",
             lambda: planted(plan, "eintr,eintr,100", 0, b"")),
            ("a write taken in part, then a failure",
             lambda: planted(plan, "50,enospc", 1, full)),
            ("a failure at the first write", lambda: planted(plan, "enospc", 1, full)),
        ]

    def planted(library, plan, status, error):
        return planned_writes(command, library, plan, status, error)

    checks.run_checks(cases)


if __name__ == "__main__":
    main()
