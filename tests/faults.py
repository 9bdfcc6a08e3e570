#!/usr/bin/env python3
"""Standard streams that fail or take writes in part. When standard input
cannot be read (it is a directory) or standard output cannot be written (a
full disk, a closed descriptor, a file-size limit reached in the middle of a
write), the program stops at once, says why on standard error in one line,
word for word, and exits with status 1, whether the input is short or
endless; what it reported as written is in the file, byte for byte. Writes
taken in part, or interrupted by a signal before any byte, are carried on
until the whole output is out. A read error is a read error wherever it
comes, also on the read that looks for the end of the final answer word.
Standard input or output a non-blocking pipe (O_NONBLOCK) is waited on, not
failed: the same bytes, without a busy loop. On Linux, a pipe whose reader has
gone ends it through SIGPIPE.
"""
import os
import resource
import signal
import subprocess
import tempfile
import threading
import time

import checks
from expected import BANNER, EOF_AT_R, READ_BLOCK, full_pass, passes, read_failure, with_crlf, \
    write_failure
from generated_sessions import expected_output

# Long enough to fill several of the program's output blocks.
MANY = 4 * READ_BLOCK // len(full_pass(25, 9))
MANY_PASSES = b"25 9 n\n" * MANY + b"75 20 y\n"
MANY_PASSES_OUTPUT = BANNER + passes(*[(25, 9)] * MANY, (75, 20))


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
        output, error = checks.communicate_or_kill(process)
    else:
        output, error = checks.communicate_or_kill(process, stdin_data=stdin_data)
    status = process.returncode
    assert status == 1, "exit status %d" % status
    assert error.replace(b"\r\n", b"\n") == message, \
        "standard error %r, expected %r" % (error, message)
    return output


def unreadable_input(command, reason):
    output = run_failing(command, "</", None, read_failure(reason))
    # Waiting at the first prompt when the read failed; a fresh line after it.
    assert output.endswith(EOF_AT_R) or output.endswith(with_crlf(EOF_AT_R)), \
        "standard output ends %r" % output[-40:]


def reader_gone(command):
    """Standard output a pipe whose reader has gone: ended by SIGPIPE (141 in
    a shell), nothing on standard error."""
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    process.stdout.close()
    threading.Thread(target=endless_input, args=(process.stdin,), daemon=True).start()
    _, error = checks.communicate_or_kill(process)
    assert process.returncode == -signal.SIGPIPE, \
        "exit status %d, not ended by SIGPIPE" % process.returncode
    assert error == b"", "standard error: %r" % error


def planned(library, **plans):
    """The environment that makes the program's reads and writes follow
    `plans` (READ=..., WRITE=...; tests/io_plan.cpp)."""
    return dict(os.environ, LD_PRELOAD=library, ASAN_OPTIONS="verify_asan_link_order=0",
                **{"PERCENTILE_%s_PLAN" % way: plan for way, plan in plans.items()})


def planned_writes(command, library, plan, expected_status, expected_error):
    """Standard output a pipe whose writes follow `plan`; the whole output
    must come out (status 0), or as much as the plan let through before the
    failure it names."""
    environment = planned(library, WRITE=plan)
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


def read_error_at_every_read(command, library, data):
    """The input `data` read a byte at a time, the read after the first k
    bytes failing (EIO), for every k: the output of the dialogue on those k
    bytes, a line break, the message, status 1. Also where the k bytes end
    in the final answer word, whose end the failed read was looking for."""
    for k in range(len(data) + 1):
        result = checks.run(command, data, env=planned(library, READ="1," * k + "eio"))
        output, _ = expected_output(data[:k])
        expected = output if output.endswith(b"\n") else output + b"\n"
        try:
            assert result.returncode == 1, "exit status %d" % result.returncode
            assert result.stderr == read_failure("Input/output error"), \
                "standard error %r" % result.stderr
            difference = checks.first_difference(result.stdout, expected)
            assert not difference, difference
        except AssertionError as error:
            raise AssertionError("input %r, the read after %d bytes failing: %s" % (
                data, k, error)) from None
    return "%d reads" % (len(data) + 1)


def file_left_where_reading_stopped(command, library):
    """A file on standard input, the program stopped by a read error or a
    write error: nothing is handed back, the file is left where the reads
    stopped (the same open file, so its offset is the program's)."""
    data = b"25 9 n 75 20 y\n"
    for how, plan, redirection, reads_stopped_at in (
            ("a read error after 4 bytes", "4,eio", "", 4),
            # The banner is written before the first read, and fails.
            ("a full disk", "", ">/dev/full", 0)):
        with tempfile.TemporaryFile() as file:
            file.write(data)
            file.seek(0)
            result = checks.run(["sh", "-c", 'exec "$@" ' + redirection, "sh"] + command,
                                stdin=file, env=planned(library, READ=plan))
            offset = os.lseek(file.fileno(), 0, os.SEEK_CUR)
        assert result.returncode == 1, "%s: exit status %d" % (how, result.returncode)
        assert offset == reads_stopped_at, "%s: the file left at byte %d, not %d" % (
            how, offset, reads_stopped_at)


# A peer this late leaves a program that loops on "try again" busy for that
# long; one that waits uses next to no processor time meanwhile.
LATE = 1.0


def expect_asleep(usage):
    seconds = usage.ru_utime + usage.ru_stime
    assert seconds < LATE / 2, ("%.2f s of processor time while the other end was %.1f s "
                                "late: a busy loop" % (seconds, LATE))


def non_blocking_input(command, windows):
    """Standard input a non-blocking pipe whose writer comes late and writes
    in pieces: the whole dialogue, status 0, the program asleep meanwhile."""
    read_end, write_end = os.pipe()
    os.set_blocking(read_end, False)
    process = subprocess.Popen(command, stdin=read_end, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    os.close(read_end)

    def late_writer():
        time.sleep(LATE)
        for piece in (b"25 9 n\n75 ", b"20", b" y\n"):
            os.write(write_end, piece)
            time.sleep(0.1)
        os.close(write_end)

    threading.Thread(target=late_writer, daemon=True).start()
    result, usage = checks.finish_measured(process)
    expected = BANNER + passes((25, 9), (75, 20))
    checks.expect_output(result, with_crlf(expected) if windows else expected)
    if not windows:  # Wine's own start-up takes processor time
        expect_asleep(usage)


def non_blocking_output(command, windows):
    """Standard output a non-blocking pipe whose reader comes late and reads
    slowly: the whole dialogue, status 0, the program asleep meanwhile."""
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=write_end,
                               stderr=subprocess.PIPE)
    os.close(write_end)
    threading.Thread(target=lambda: (process.stdin.write(MANY_PASSES), process.stdin.close()),
                     daemon=True).start()
    time.sleep(LATE)
    result, usage = checks.finish_measured(process, output_pipe=read_end, slow_reader=True)
    os.close(read_end)
    checks.expect_output(result, with_crlf(MANY_PASSES_OUTPUT) if windows else MANY_PASSES_OUTPUT)
    if not windows:
        expect_asleep(usage)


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
        _, error = checks.communicate_or_kill(process, stdin_data=MANY_PASSES)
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
        parser.add_argument("--io-plan", metavar="LIBRARY",
                            help="tests/io_plan.cpp built: check partial, interrupted and "
                                 "failing reads and writes through it (native Linux)")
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
    cases += [
        ("standard input a non-blocking pipe, its writer late",
         lambda: non_blocking_input(command, args.windows)),
        ("standard output a non-blocking pipe, its reader late and slow",
         lambda: non_blocking_output(command, args.windows)),
    ]
    if args.io_plan:
        plan = args.io_plan
        cases += [
            ("every write taken whole", lambda: planted(plan, "1000000", 0, b"")),
            ("writes taken in part, the rest on the next calls",
             lambda: planted(plan, "7,1,4096", 0, b"")),
            ("writes interrupted by a signal before any byte",
             lambda: planted(plan, "eintr,eintr,100", 0, b"")),
            ("a write taken in part, then a failure",
             lambda: planted(plan, "50,enospc", 1, full)),
            ("a failure at the first write", lambda: planted(plan, "enospc", 1, full)),
            # A write that takes nothing and reports no error makes no
            # progress: the program stops, naming a full device as the reason.
            ("a write that takes no byte", lambda: planted(plan, "100,0", 1, full)),
            ("a file left where the reads stopped, after a read or a write error",
             lambda: file_left_where_reading_stopped(command, plan)),
        ] + [("a read error at every read of %r" % data,
              lambda data=data: read_error_at_every_read(command, plan, data))
             for data in (b"25 9 y", b"25 9 yes", b"25 9 n 1 2 y")]

    def planted(library, plan, status, error):
        return planned_writes(command, library, plan, status, error)

    checks.run_checks(cases)


if __name__ == "__main__":
    main()
