#!/usr/bin/env python3
"""Standard streams that fail or take writes in part. When standard input
cannot be read (it is a directory) or standard output cannot be written (a
full disk, a closed descriptor, a file-size limit reached in the middle of a
write, with SIGXFSZ at its default as a shell leaves it), the program stops
at once, says why on standard error in one line, word for word, and exits
with status 1, whether the input is short or endless; what it reported as
written is in the file, byte for byte. Writes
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
import sys
import tempfile
import threading
import time

# The harness and the expected texts, shared with the other checks.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import checks  # noqa: E402
from expected import BANNER, EOF_AT_R, READ_BLOCK, full_pass, passes, read_failure, with_crlf, \
    write_failure
from generated_sessions import expected_output

# Long enough to fill several of the program's output blocks.
MANY = 4 * READ_BLOCK // len(full_pass(25, 9))
MANY_PASSES = b"25 9 n\n" * MANY + b"75 20 y\n"
MANY_PASSES_OUTPUT = BANNER + passes(*[(25, 9)] * MANY, (75, 20))


# A program that stops at once on a failed write has ended long before
# this; one that keeps reading endless input never ends.
ENDLESS_LIMIT = 30


def endless_input(descriptor):
    """Writes passes to `descriptor` until no one reads them any more, then
    closes it."""
    block = b"25 9 n\n" * 10000
    try:
        while True:
            os.write(descriptor, block)
    except OSError:  # EPIPE: the program has gone
        pass
    finally:
        os.close(descriptor)


def run_on_endless_input(command, stdout=subprocess.PIPE):
    """Runs `command` (in a session of its own) with standard input a pipe
    that a writer keeps full for ever: it must end by itself within
    ENDLESS_LIMIT seconds. The finished process, its output and error."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen(command, stdin=read_end, stdout=stdout,
                               stderr=subprocess.PIPE, start_new_session=True)
    os.close(read_end)
    writer = threading.Thread(target=endless_input, args=(write_end,), daemon=True)
    writer.start()
    try:
        output, error = checks.communicate_or_kill(process, timeout=ENDLESS_LIMIT)
    except subprocess.TimeoutExpired:
        raise AssertionError("still running %d s into an endless input: it went on reading "
                             "after the failure (killed)" % ENDLESS_LIMIT) from None
    finally:
        writer.join(checks.REAP_LIMIT)
    return process, output, error


def run_failing(command, redirections, stdin_data, message, endless=False):
    """Runs the program with the shell's `redirections` applied; returns its
    standard output after checking the status and the one line of error.
    `endless`: standard input never ends (stdin_data unused)."""
    shell = ["sh", "-c", 'exec "$@" ' + redirections, "sh"] + command
    if endless:
        process, output, error = run_on_endless_input(shell)
    else:
        process = subprocess.Popen(shell, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, start_new_session=True)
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
    read_end, write_end = os.pipe()
    os.close(read_end)
    try:
        process, _, error = run_on_endless_input(command, stdout=write_end)
    finally:
        os.close(write_end)
    assert process.returncode == -signal.SIGPIPE, \
        "exit status %d, not ended by SIGPIPE" % process.returncode
    assert error == b"", "standard error: %r" % error


def planned(library, **plans):
    """The environment that makes the program's reads and writes follow
    `plans` (READ=..., WRITE=...; tests/program/io_plan.cpp)."""
    return dict(os.environ, LD_PRELOAD=library, ASAN_OPTIONS="verify_asan_link_order=0",
                **{"PERCENTILE_%s_PLAN" % way: plan for way, plan in plans.items()})


def planned_writes(command, library, plan, expected_status, expected_error, written=None):
    """Standard output a pipe whose writes follow `plan`; the whole output
    must come out (status 0), or exactly the first `written` bytes that the
    plan let through before the failure it names."""
    environment = planned(library, WRITE=plan)
    result = checks.run(command, MANY_PASSES, env=environment)
    if expected_status == 0:
        checks.expect_output(result, MANY_PASSES_OUTPUT)
    else:
        assert result.returncode == expected_status, "exit status %d" % result.returncode
        assert result.stderr == expected_error, "standard error %r" % result.stderr
        difference = checks.first_difference(result.stdout, MANY_PASSES_OUTPUT[:written])
        assert not difference, "not the first %d bytes of the dialogue, as the plan let " \
            "through: %s" % (written, difference)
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
    short = b"25 9 n 75 20 y\n"
    # Read whole at the first read (under READ_BLOCK), its output more than
    # the READ_BLOCK that the program collects before it writes: the write
    # that fails is not the one before a read, and the final y is still
    # unused.
    block = b"25 9 n\n" * (READ_BLOCK // 2 // len(b"25 9 n\n")) + b"75 20 y\nthe rest\n"
    assert len(block) < READ_BLOCK < len(full_pass(25, 9)) * (len(block) // len(b"25 9 n\n"))
    for how, data, plans, redirection, reads_stopped_at in (
            ("a read error after 4 bytes", short, {"READ": "4,eio"}, "", 4),
            # The banner is written before the first read, and fails.
            ("a full disk", short, {}, ">/dev/full", 0),
            ("a write error in the middle of the input read", block,
             {"WRITE": "1000000,enospc"}, "", len(block))):
        with tempfile.TemporaryFile() as file:
            file.write(data)
            file.seek(0)
            result = checks.run(["sh", "-c", 'exec "$@" ' + redirection, "sh"] + command,
                                stdin=file, env=planned(library, **plans))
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


def file_size_limit(command, limit, reason, windows, ignored, errors_too=False):
    """Standard output a file that may grow to `limit` bytes, SIGXFSZ at its
    default as a shell starts a program, or `ignored` by the parent: the
    write that crosses the limit is taken in part, the next one fails with
    EFBIG. The file holds exactly the first `limit` bytes. `reason`: the C
    runtime's words for EFBIG (Wine's runtime says "Invalid argument"), and
    its output has CR LF line endings. `errors_too`: standard error goes to
    the same file, where the message too meets the limit: status 1 all the
    same."""
    def in_the_child():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN if ignored else signal.SIG_DFL)

    with tempfile.TemporaryFile() as file:
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=file,
                                   stderr=file if errors_too else subprocess.PIPE,
                                   preexec_fn=in_the_child)
        _, error = checks.communicate_or_kill(process, stdin_data=MANY_PASSES)
        file.seek(0)
        written = file.read()
    assert process.returncode == 1, "exit status %d%s" % (
        process.returncode, " (SIGXFSZ)" if process.returncode == -signal.SIGXFSZ else "")
    if not errors_too:
        assert error.replace(b"\r\n", b"\n") == write_failure(reason), \
            "standard error %r" % error
    expected = (with_crlf(MANY_PASSES_OUTPUT) if windows else MANY_PASSES_OUTPUT)[:limit]
    assert written == expected, "the file does not hold the first %d bytes: %s" % (
        limit, checks.first_difference(written, expected))


def main():
    def options(parser):
        parser.add_argument("--windows", action="store_true",
                            help="the C runtime's reason for the unreadable input is "
                                 "\"Invalid argument\", and there is no SIGPIPE")
        parser.add_argument("--io-plan", metavar="LIBRARY",
                            help="tests/program/io_plan.cpp built: check partial, interrupted and "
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
        ("closed standard output, short input",
         lambda: run_failing(command, ">&-", b"25 9 y", closed)),
    ]
    for where, redirection, message in (("full disk", ">/dev/full", full),
                                        ("closed standard output", ">&-", closed)):
        name = "%s, endless input" % where
        if args.windows:
            # Wine takes a write to /dev/full or to a closed descriptor
            # without an error while the program runs (Windows has neither).
            cases.append((name, checks.skipped(
                "under Wine a write to %s fails only at the program's end" % redirection)))
        else:
            cases.append((name, lambda redirection=redirection, message=message: run_failing(
                command, redirection, None, message, endless=True)))
    if not args.windows:
        cases += [("a pipe whose reader has gone", lambda: reader_gone(command))]
    # Under Wine, the limit applies to the program's process alone: the
    # wineserver was started before (the wine fixture).
    too_large = "Invalid argument" if args.windows else "File too large"
    for ignored in (False, True):
        # Past the first full output block, inside the write of the second.
        for where, limit in (("reached inside a write, the part written, then the failure",
                              READ_BLOCK + READ_BLOCK // 16), ("below the banner", 10)):
            name = "a file-size limit %s, SIGXFSZ %s" % (
                where, "ignored" if ignored else "at its default")
            if args.windows and not ignored:
                # Windows has no SIGXFSZ for the program to ignore.
                cases.append((name, checks.skipped(
                    "under Wine SIGXFSZ at its default ends Wine's process, which the Windows "
                    "program cannot change; natively the program ignores it")))
            else:
                cases.append((name, lambda limit=limit, ignored=ignored: file_size_limit(
                    command, limit, too_large, args.windows, ignored)))
    if not args.windows:
        cases.append(("a file-size limit that standard error meets too, SIGXFSZ at its default",
                      lambda: file_size_limit(command, READ_BLOCK + READ_BLOCK // 16, too_large,
                                              False, False, errors_too=True)))
    cases += [
        ("standard input a non-blocking pipe, its writer late",
         lambda: non_blocking_input(command, args.windows)),
        ("standard output a non-blocking pipe, its reader late and slow",
         lambda: non_blocking_output(command, args.windows)),
    ]
    if args.windows:
        cases += [("no busy loop while a non-blocking peer is late", checks.skipped(
            "under Wine its own start-up takes processor time; natively the program's "
            "processor time is measured"))]
    if args.io_plan:
        plan = args.io_plan
        cases += [
            ("every write taken whole", lambda: planted(plan, "1000000", 0, b"")),
            ("writes taken in part, the rest on the next calls",
             lambda: planted(plan, "7,1,4096", 0, b"")),
            ("writes interrupted by a signal before any byte",
             lambda: planted(plan, "eintr,eintr,100", 0, b"")),
            ("a write taken in part, then a failure",
             lambda: planted(plan, "50,enospc", 1, full, 50)),
            ("a failure at the first write", lambda: planted(plan, "enospc", 1, full, 0)),
            # A write that takes nothing and reports no error makes no
            # progress: the program stops, naming a full device as the reason.
            ("a write that takes no byte", lambda: planted(plan, "100,0", 1, full, 100)),
            ("a file left where the reads stopped, after a read or a write error",
             lambda: file_left_where_reading_stopped(command, plan)),
        ] + [("a read error at every read of %r" % data,
              lambda data=data: read_error_at_every_read(command, plan, data))
             for data in (b"25 9 y", b"25 9 yes", b"25 9 n 1 2 y")]

    def planted(library, plan, status, error, written=None):
        return planned_writes(command, library, plan, status, error, written)

    checks.run_checks(cases)


if __name__ == "__main__":
    main()
