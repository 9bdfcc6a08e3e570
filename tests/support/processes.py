"""What the checks need of processes and pytest does not give: a command run
with a time limit and killed with everything it started, a killed process
reaped, the resources and the peak memory of one process, and the first
difference of two outputs."""
import os
import signal
import subprocess
import tempfile
import threading
import time

import pytest

# A command that takes longer than this has hung: the one limit of the
# checks, generous for a loaded machine or an emulator.
TIME_LIMIT = 120

# After SIGKILL a process group is gone at once; a process outside it that
# inherited the pipes (one that made a session of its own) could hold them
# open for ever: the harness stops waiting for them after this.
REAP_LIMIT = 10


def kill(process):
    """SIGKILL to `process` and, when it leads a process group of its own
    (started with start_new_session=True), to that whole group: what it
    started would otherwise outlive it and keep its pipes open."""
    if process.returncode is not None:
        return  # reaped: its number may belong to another process by now
    try:
        group = os.getpgid(process.pid)  # also of a process that has ended, not yet reaped
    except ProcessLookupError:
        return
    if group == process.pid and group != os.getpgrp():
        try:
            os.killpg(group, signal.SIGKILL)
        except ProcessLookupError:
            pass
    else:
        process.kill()


def reap(process):
    """Waits for a killed process and drains its pipes (for REAP_LIMIT at
    most: then they are closed)."""
    try:
        process.communicate(timeout=REAP_LIMIT)
    except subprocess.TimeoutExpired:
        for pipe in (process.stdin, process.stdout, process.stderr):
            if pipe:
                pipe.close()
        process.wait()


def communicate_or_kill(process, timeout=TIME_LIMIT, stdin_data=None):
    """process.communicate(), but a process still running after `timeout`
    seconds (or when the wait is interrupted) is killed, with its process
    group if it leads one (see kill), and reaped before the exception goes
    up."""
    try:
        return process.communicate(stdin_data, timeout=timeout)
    except BaseException:
        kill(process)
        reap(process)
        raise


# Popen options by which a caller says how the process starts: its own
# session or group, or code of its own run in the child (which may make one).
SESSION_OPTIONS = {"start_new_session", "process_group", "preexec_fn"}


def run(command, stdin_data=b"", timeout=TIME_LIMIT, **popen_options):
    """Runs `command` to its end with `stdin_data` on a pipe (unless
    popen_options give stdin), capturing standard output and error. Unless
    popen_options say how it starts, it starts in a session of its own, so
    that at the time limit whatever it started is killed with it."""
    if "stdin" not in popen_options:
        popen_options["stdin"] = subprocess.PIPE
    else:
        stdin_data = None
    if not SESSION_OPTIONS & popen_options.keys():
        popen_options["start_new_session"] = True
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               **popen_options)
    stdout, stderr = communicate_or_kill(process, timeout, stdin_data)
    return subprocess.CompletedProcess(command, process.returncode, stdout, stderr)


def finish_measured(process, stdin_data=None, output_pipe=None, slow_reader=False):
    """Feeds `stdin_data` (unless None) to `process`, reads what it writes
    to `output_pipe` (a descriptor; its standard output unless given) and to
    standard error, reaps it with wait4 and returns the whole run and the
    resources that the process itself used (resource.struct_rusage), such
    as its processor time: not that of every child reaped so far, as
    RUSAGE_CHILDREN would give (for its peak memory, see
    run_with_peak_memory). `slow_reader`: the output is read a little at a
    time, so that a pipe fills up. Killed at the harness's time limit."""
    watchdog = threading.Timer(TIME_LIMIT, kill, (process,))
    watchdog.start()
    try:
        if stdin_data is not None:
            def feed():
                try:
                    process.stdin.write(stdin_data)
                    process.stdin.close()
                except (BrokenPipeError, ValueError):
                    pass  # it stopped reading: what it wrote says why
            threading.Thread(target=feed, daemon=True).start()
        errors = []
        reader = threading.Thread(target=lambda: errors.append(process.stderr.read()))
        reader.start()
        output = b""
        while chunk := os.read(output_pipe if output_pipe is not None else
                               process.stdout.fileno(), 4096 if slow_reader else 1 << 20):
            output += chunk
            if slow_reader:
                time.sleep(0.001)
        reader.join()
        _, status, usage = os.wait4(process.pid, 0)
    finally:
        watchdog.cancel()
    process.returncode = os.waitstatus_to_exitcode(status)
    return subprocess.CompletedProcess(process.args, process.returncode, output, errors[0]), usage


# GNU time, which reports the peak memory of the program it starts.
GNU_TIME = "/usr/bin/time"


def run_with_peak_memory(command, stdin_data=b"", **popen_options):
    """run(), and the program's own peak resident memory in KiB. Not from
    this script's wait4: a process keeps across exec the peak of the memory
    it had before, and a child forked from this script starts with all of
    its memory; GNU time forks the program from a process of its own, small
    size. Skipped where GNU time is missing."""
    if not os.path.exists(GNU_TIME):
        pytest.skip("GNU time is missing (scripts/install-packages tests)")
    with tempfile.NamedTemporaryFile("r") as report:
        result = run([GNU_TIME, "-q", "-f", "%M", "-o", report.name] + command, stdin_data,
                     **popen_options)
        peak = int(report.read().split()[-1])
    return subprocess.CompletedProcess(command, result.returncode, result.stdout,
                                       result.stderr), peak


def first_difference(got, expected, before=60, after=40, what="output"):
    """Where two outputs (or other bytes, named by `what`) part, with some
    bytes either side of it; "" when they are the same."""
    if got == expected:
        return ""
    at = next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b),
              min(len(got), len(expected)))
    return "%s differs at byte %d of %d (expected %d):\n  got      %r\n  expected %r" % (
        what, at, len(got), len(expected), got[max(0, at - before):at + after],
        expected[max(0, at - before):at + after])


def shown(data, limit=200):
    """Bytes for a message: all of a short input, the start of a long one."""
    return repr(data) if len(data) <= limit else "%r... (%d bytes)" % (data[:limit], len(data))


def expect_output(result, expected, stdin=None):
    """Status 0, nothing on standard error, exactly `expected` on standard
    output; the message starts with the input `stdin`, when given."""
    problems = []
    if result.returncode != 0:
        problems.append("exit status %d" % result.returncode)
    if result.stderr:
        problems.append("standard error %r" % result.stderr[:200])
    difference = first_difference(result.stdout, expected)
    if difference:
        problems.append(difference)
    if problems and stdin is not None:
        problems.insert(0, "input %s:" % shown(stdin))
    assert not problems, "\n  ".join(problems)
