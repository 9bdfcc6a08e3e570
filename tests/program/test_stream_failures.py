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
import tempfile
import threading
import time

import pytest

import processes
from expected import BANNER, EOF_AT_N, EOF_AT_R, READ_BLOCK, full_pass, passes, read_failure, \
    with_crlf, write_failure
# The model of the whole dialogue, which also says where it stops reading.
from session_model import expected_output

# Long enough to fill several of the program's output blocks.
MANY = 4 * READ_BLOCK // len(full_pass(25, 9))
MANY_PASSES = b"25 9 n\n" * MANY + b"75 20 y\n"
MANY_PASSES_OUTPUT = BANNER + passes(*[(25, 9)] * MANY, (75, 20))

FULL = write_failure("No space left on device")
CLOSED = write_failure("Bad file descriptor")

# A program that stops at once on a failed write has ended long before
# this; one that keeps reading endless input never ends.
ENDLESS_LIMIT = 30

WINE_HAS_NO_SIGXFSZ = ("under Wine SIGXFSZ at its default ends Wine's process, which the Windows "
                       "program cannot change; natively the program ignores it")


@pytest.fixture(scope="session")
def line_ends(windows):
    """The output as the program writes it: CR LF line endings on Windows."""
    return with_crlf if windows else (lambda text: text)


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
        output, error = processes.communicate_or_kill(process, timeout=ENDLESS_LIMIT)
    except subprocess.TimeoutExpired:
        raise AssertionError("still running %d s into an endless input: it went on reading "
                             "after the failure (killed)" % ENDLESS_LIMIT) from None
    finally:
        writer.join(processes.REAP_LIMIT)
    return process, output, error


def run_failing(command, redirections, stdin_data, message):
    """Runs the program with the shell's `redirections` applied; returns its
    standard output after checking the status and the one line of error.
    stdin_data None: standard input never ends."""
    shell = ["sh", "-c", 'exec "$@" ' + redirections, "sh"] + command
    if stdin_data is None:
        process, output, error = run_on_endless_input(shell)
        status = process.returncode
    else:
        result = processes.run(shell, stdin_data)
        status, output, error = result.returncode, result.stdout, result.stderr
    what = "endless input" if stdin_data is None else "input %r" % stdin_data
    assert status == 1, "%s, %s: exit status %d, expected 1" % (what, redirections, status)
    assert error.replace(b"\r\n", b"\n") == message, \
        "%s, %s: standard error %r, expected %r" % (what, redirections, error, message)
    return output


def test_standard_input_a_directory(program, windows):
    """Standard input a directory: the read fails, status 1, the C runtime's
    words for it (Windows': "Invalid argument")."""
    output = run_failing(program, "</", b"",
                         read_failure("Invalid argument" if windows else "Is a directory"))
    # Waiting at the first prompt when the read failed; a fresh line after it.
    assert output.endswith(EOF_AT_R) or output.endswith(with_crlf(EOF_AT_R)), \
        "standard output ends %r, expected %r" % (output[-40:], EOF_AT_R)


@pytest.mark.parametrize("redirection, stdin_data, message", [
    pytest.param(">/dev/full", b"25 9 y", FULL, id="full disk, short input"),
    pytest.param(">/dev/full", b"25 9", FULL, id="full disk, input ends"),
    pytest.param(">&-", b"25 9 y", CLOSED, id="closed standard output, short input"),
    pytest.param(">/dev/full", None, FULL, id="full disk, endless input"),
    pytest.param(">&-", None, CLOSED, id="closed standard output, endless input"),
])
def test_unwritable_output(program, windows, redirection, stdin_data, message):
    if windows and stdin_data is None:
        # Wine takes a write to /dev/full or to a closed descriptor without
        # an error while the program runs (Windows has neither).
        pytest.skip("under Wine a write to %s fails only at the program's end" % redirection)
    run_failing(program, redirection, stdin_data, message)


def test_a_pipe_whose_reader_has_gone(program, windows):
    """Standard output a pipe whose reader has gone: ended by SIGPIPE (141 in
    a shell), nothing on standard error."""
    if windows:
        pytest.skip("Windows has no SIGPIPE: on Linux it is checked")
    read_end, write_end = os.pipe()
    os.close(read_end)
    try:
        process, _, error = run_on_endless_input(program, stdout=write_end)
    finally:
        os.close(write_end)
    assert process.returncode == -signal.SIGPIPE, \
        "exit status %d, not ended by SIGPIPE" % process.returncode
    assert error == b"", "standard error: %r" % error


# Past the first full output block, inside the write of the second.
INSIDE_A_WRITE = READ_BLOCK + READ_BLOCK // 16
BELOW_THE_BANNER = 10


@pytest.mark.parametrize("limit, ignored, errors_too", [
    pytest.param(INSIDE_A_WRITE, False, False, id="a file-size limit reached inside a write, "
                 "the part written, then the failure, SIGXFSZ at its default"),
    pytest.param(BELOW_THE_BANNER, False, False,
                 id="a file-size limit below the banner, SIGXFSZ at its default"),
    pytest.param(INSIDE_A_WRITE, True, False, id="a file-size limit reached inside a write, "
                 "the part written, then the failure, SIGXFSZ ignored"),
    pytest.param(BELOW_THE_BANNER, True, False,
                 id="a file-size limit below the banner, SIGXFSZ ignored"),
    pytest.param(INSIDE_A_WRITE, False, True,
                 id="a file-size limit that standard error meets too, SIGXFSZ at its default"),
])
def test_file_size_limit(program, windows, line_ends, limit, ignored, errors_too):
    """Standard output a file that may grow to `limit` bytes, SIGXFSZ at its
    default as a shell starts a program, or `ignored` by the parent: the
    write that crosses the limit is taken in part, the next one fails with
    EFBIG. The file holds exactly the first `limit` bytes. Wine's C runtime
    words EFBIG "Invalid argument". `errors_too`: standard error goes to the
    same file, where the message too meets the limit: status 1 all the same.
    Under Wine the limit applies to the program's process alone: the
    wineserver was started before (the wine fixture)."""
    if windows and not ignored:
        pytest.skip(WINE_HAS_NO_SIGXFSZ)
    expected = line_ends(MANY_PASSES_OUTPUT)
    # What the row stands for: the limit inside the second block's write, or
    # inside the banner, the first.
    assert (READ_BLOCK < limit < min(2 * READ_BLOCK, len(expected)) if limit == INSIDE_A_WRITE
            else limit < len(BANNER)), "a limit of %d bytes is not where the row says" % limit

    def in_the_child():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN if ignored else signal.SIG_DFL)

    with tempfile.TemporaryFile() as file:
        process = subprocess.Popen(program, stdin=subprocess.PIPE, stdout=file,
                                   stderr=file if errors_too else subprocess.PIPE,
                                   preexec_fn=in_the_child)
        _, error = processes.communicate_or_kill(process, stdin_data=MANY_PASSES)
        file.seek(0)
        written = file.read()
    assert process.returncode == 1, "exit status %d%s, expected 1" % (
        process.returncode, " (SIGXFSZ)" if process.returncode == -signal.SIGXFSZ else "")
    if not errors_too:
        message = write_failure("Invalid argument" if windows else "File too large")
        assert error.replace(b"\r\n", b"\n") == message, \
            "standard error %r, expected %r" % (error, message)
    difference = processes.first_difference(written, expected[:limit], what="the file")
    assert not difference, "input %s: not the first %d bytes of the dialogue: %s" % (
        processes.shown(MANY_PASSES), limit, difference)


# A peer this late leaves a program that loops on "try again" busy for that
# long; one that waits uses next to no processor time meanwhile.
LATE = 1.0


def non_blocking_input(program):
    """Standard input a non-blocking pipe whose writer comes late and writes
    in pieces. The run, the program's resources, its input and the output
    expected."""
    pieces = (b"25 9 n\n75 ", b"20", b" y\n")
    read_end, write_end = os.pipe()
    os.set_blocking(read_end, False)
    process = subprocess.Popen(program, stdin=read_end, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    os.close(read_end)

    def late_writer():
        time.sleep(LATE)
        for piece in pieces:
            os.write(write_end, piece)
            time.sleep(0.1)
        os.close(write_end)

    threading.Thread(target=late_writer, daemon=True).start()
    result, usage = processes.finish_measured(process)
    return result, usage, b"".join(pieces), BANNER + passes((25, 9), (75, 20))


def non_blocking_output(program):
    """Standard output a non-blocking pipe whose reader comes late and reads
    slowly. The run, the program's resources, its input and the output
    expected."""
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    process = subprocess.Popen(program, stdin=subprocess.PIPE, stdout=write_end,
                               stderr=subprocess.PIPE)
    os.close(write_end)
    threading.Thread(target=lambda: (process.stdin.write(MANY_PASSES), process.stdin.close()),
                     daemon=True).start()
    time.sleep(LATE)
    try:
        result, usage = processes.finish_measured(process, output_pipe=read_end, slow_reader=True)
    finally:
        os.close(read_end)
    return result, usage, MANY_PASSES, MANY_PASSES_OUTPUT


NON_BLOCKING = [
    pytest.param(non_blocking_input, id="standard input a non-blocking pipe, its writer late"),
    pytest.param(non_blocking_output,
                 id="standard output a non-blocking pipe, its reader late and slow"),
]


@pytest.mark.parametrize("run", NON_BLOCKING)
def test_non_blocking(program, line_ends, run):
    """The whole dialogue, status 0."""
    result, _, stdin, expected = run(program)
    processes.expect_output(result, line_ends(expected), stdin)


@pytest.mark.parametrize("run", NON_BLOCKING)
def test_no_busy_loop_while_a_non_blocking_peer_is_late(program, windows, line_ends, run):
    """The program asleep while the other end is late: its own processor time."""
    if windows:
        pytest.skip("under Wine its own start-up takes processor time; natively the program's "
                    "processor time is measured")
    result, usage, stdin, expected = run(program)
    processes.expect_output(result, line_ends(expected), stdin)
    seconds = usage.ru_utime + usage.ru_stime
    assert seconds < LATE / 2, ("%.2f s of processor time while the other end was %.1f s "
                                "late: a busy loop" % (seconds, LATE))


# ---- Reads and writes that follow a plan (tests/program/io_plan.cpp) ----

def planned(library, **plans):
    """The environment that makes the program's reads and writes follow
    `plans` (READ=..., WRITE=...; tests/program/io_plan.cpp)."""
    return dict(os.environ, LD_PRELOAD=library, ASAN_OPTIONS="verify_asan_link_order=0",
                **{"PERCENTILE_%s_PLAN" % way: plan for way, plan in plans.items()})


@pytest.mark.parametrize("plan, status, error, written", [
    pytest.param("1000000", 0, b"", None, id="every write taken whole"),
    pytest.param("7,1,4096", 0, b"", None, id="writes taken in part, the rest on the next calls"),
    pytest.param("eintr,eintr,100", 0, b"", None,
                 id="writes interrupted by a signal before any byte"),
    pytest.param("50,enospc", 1, FULL, 50, id="a write taken in part, then a failure"),
    pytest.param("enospc", 1, FULL, 0, id="a failure at the first write"),
    # A write that takes nothing and reports no error makes no progress: the
    # program stops, naming a full device as the reason.
    pytest.param("100,0", 1, FULL, 100, id="a write that takes no byte"),
])
def test_planned_writes(program, io_plan, plan, status, error, written):
    """Standard output a pipe whose writes follow `plan`; the whole output
    must come out (status 0), or exactly the first `written` bytes that the
    plan let through before the failure it names."""
    # The output must need several writes of the program's blocks.
    assert len(MANY_PASSES_OUTPUT) > 2 * READ_BLOCK
    result = processes.run(program, MANY_PASSES, env=planned(io_plan, WRITE=plan))
    if status == 0:
        processes.expect_output(result, MANY_PASSES_OUTPUT, MANY_PASSES)
        return
    assert result.returncode == status, "writes %s: exit status %d, expected %d" % (
        plan, result.returncode, status)
    assert result.stderr == error, "writes %s: standard error %r, expected %r" % (
        plan, result.stderr, error)
    difference = processes.first_difference(result.stdout, MANY_PASSES_OUTPUT[:written])
    assert not difference, "writes %s, input %s: not the first %d bytes of the dialogue, as the " \
        "plan let through: %s" % (plan, processes.shown(MANY_PASSES), written, difference)


# Read whole at the first read (under READ_BLOCK), its output more than the
# READ_BLOCK that the program collects before it writes: the write that
# fails is not the one before a read, and the final y is still unused.
BLOCK = b"25 9 n\n" * (READ_BLOCK // 2 // len(b"25 9 n\n")) + b"75 20 y\nthe rest\n"


@pytest.mark.parametrize("data, plans, redirection, reads_stopped_at", [
    pytest.param(b"25 9 n 75 20 y\n", {"READ": "4,eio"}, "", 4,
                 id="a file left where the reads stopped, after a read error after 4 bytes"),
    # The banner is written before the first read, and fails.
    pytest.param(b"25 9 n 75 20 y\n", {}, ">/dev/full", 0,
                 id="a file left where the reads stopped, after a write error on a full disk"),
    pytest.param(BLOCK, {"WRITE": "1000000,enospc"}, "", len(BLOCK),
                 id="a file left where the reads stopped, after a write error in the middle "
                    "of the input read"),
])
def test_file_left_where_reading_stopped(program, io_plan, data, plans, redirection,
                                         reads_stopped_at):
    """A file on standard input, the program stopped by a read error or a
    write error: nothing is handed back, the file is left where the reads
    stopped (the same open file, so its offset is the program's)."""
    if data == BLOCK:
        assert len(BLOCK) < READ_BLOCK < len(full_pass(25, 9)) * (
            len(BLOCK) // len(b"25 9 n\n")), "the input is not read whole by the first read, " \
            "or its output fits in one block"
    with tempfile.TemporaryFile() as file:
        file.write(data)
        file.seek(0)
        result = processes.run(["sh", "-c", 'exec "$@" ' + redirection, "sh"] + program,
                               stdin=file, env=planned(io_plan, **plans))
        offset = os.lseek(file.fileno(), 0, os.SEEK_CUR)
    assert result.returncode == 1, "exit status %d, expected 1" % result.returncode
    assert offset == reads_stopped_at, "input %r: the file left at byte %d, not %d" % (
        data[:40], offset, reads_stopped_at)


READ_ERROR_INPUTS = (b"25 9 y", b"25 9 yes", b"25 9 n 1 2 y")


def expect_read_error(result, expected, where):
    """A run ended by a failed read (EIO): status 1, the read error's
    message, `expected` on standard output; `where` says what was run."""
    assert result.returncode == 1, "%s: exit status %d, expected 1" % (where, result.returncode)
    assert result.stderr == read_failure("Input/output error"), \
        "%s: standard error %r" % (where, result.stderr)
    difference = processes.first_difference(result.stdout, expected)
    assert not difference, "%s: %s" % (where, difference)


@pytest.mark.parametrize("data, k", [
    pytest.param(data, k, id="a read error at every read of %r, after %d bytes" % (
        data.decode(), k)) for data in READ_ERROR_INPUTS for k in range(len(data) + 1)])
def test_read_error(program, io_plan, data, k):
    """The input `data` (entries apart by whitespace) read a byte at a time,
    the read after the first k bytes failing (EIO): the output of the
    dialogue on the entries that those k bytes end, a line break, the
    message, status 1. An entry the k bytes cut (a number, the answer word)
    gives nothing: its end, whose search the failed read was, is not known."""
    result = processes.run(program, data, env=planned(io_plan, READ="1," * k + "eio"))
    ended = data[:k]
    while ended and not ended[-1:].isspace():
        ended = ended[:-1]
    output, _ = expected_output(ended)
    expected = output if output.endswith(b"\n") else output + b"\n"
    where = "input %r, the read after %d bytes failing" % (data, k)
    expect_read_error(result, expected, where)


@pytest.mark.parametrize("data, plan, expected", [
    pytest.param(b"25 95 y", "4,eio", BANNER + EOF_AT_N,
                 id="a read error inside the digits of n prints nothing from n"),
    pytest.param(b"75 -1 n", "4,eio", BANNER + EOF_AT_N,
                 id="a read error after the sign of n prints nothing from n"),
    pytest.param(b"25 9 y", "2,eio", BANNER + EOF_AT_R,
                 id="a read error after the digits of r, its end unknown, prints nothing from r"),
    pytest.param(b"2.5 9 y", "2,eio", BANNER + EOF_AT_R,
                 id="a read error after the point of r prints nothing from r"),
    pytest.param(b"25e2 9 y", "3,eio", BANNER + EOF_AT_R,
                 id="a read error after the e of r prints nothing from r"),
    pytest.param(b"25 9 no", "6,eio", BANNER + full_pass(25, 9) + b"\n",
                 id="a read error inside the answer word n starts no pass"),
    pytest.param(b"25 9 n 75 20 y", "6,eio", BANNER + full_pass(25, 9) + b"\n",
                 id="a read error after the answer word n, its end unknown, starts no pass"),
])
def test_read_error_inside_an_entry(program, io_plan, data, plan, expected):
    """The input on a pipe, read in the blocks of `plan`, the next read
    failing (EIO) inside an entry: the output of the entries that ended
    before, a line break, the read error, status 1."""
    result = processes.run(program, data, env=planned(io_plan, READ=plan))
    where = "input %r, reads %s" % (data, plan)
    expect_read_error(result, expected, where)
