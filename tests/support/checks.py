"""The one harness of the checks: arguments, running a command with a time
limit, the first difference of two outputs, and the runner that prints a
line for each check and a closing count.

A check passes by returning (perhaps a detail to print), fails by raising
any exception, and is skipped by raising Skip with the reason, which its
line and the closing count show. A script's exit status: 1 when any check
failed; SKIPPED (77) when none failed and none passed, all skipped, so that
a script that checked nothing is never taken for one that passed; 0
otherwise. A script whose checks can all be skipped is registered in CTest
with SKIP_RETURN_CODE 77, which shows it as skipped;
without that property CTest counts the status as a failure."""
import argparse
import os
import signal
import subprocess
import sys
import sysconfig
import tempfile
import threading
import time
import traceback

# A command that takes longer than this has hung: the one limit of the
# checks, generous for a loaded machine or an emulator.
TIME_LIMIT = 120

# After SIGKILL a process group is gone at once; a process outside it that
# inherited the pipes (one that made a session of its own) could hold them
# open for ever: the harness stops waiting for them after this.
REAP_LIMIT = 10

# The exit status of a script all of whose checks were skipped.
SKIPPED = 77


class Skip(Exception):
    """Raised by a check that cannot be made here; `reason` says why."""

    def __init__(self, reason):
        super().__init__(reason)


def skipped(reason):
    """A check that is never made here, for `reason`: listed as skipped."""
    def check():
        raise Skip(reason)
    return check


def arguments(doc, add_options=None, positionals=None):
    """Parses the script's options (added by `add_options(parser)`) and its
    positional arguments; `doc`, the script's docstring, is its help.
    Without `positionals` they are the command that runs the program (e.g.
    "wine64 percentile.exe"), which takes the rest of the line, as
    `command`; otherwise `positionals` lists (NAME, help) pairs, one
    argument each, found under the name in lower case."""
    parser = argparse.ArgumentParser(description=doc,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    if add_options:
        add_options(parser)
    if positionals is None:
        parser.add_argument("command", nargs=argparse.REMAINDER, help="runs the program")
    else:
        for name, help_text in positionals:
            parser.add_argument(name.lower(), metavar=name, help=help_text)
    parsed = parser.parse_args()
    if positionals is None and not parsed.command:
        parser.error("no command to run the program")
    return parsed


def reason(error):
    """Why a check failed: an assertion's own message; for anything else the
    exception's type and message, and the script's line it came from."""
    if isinstance(error, AssertionError) and str(error):
        return str(error)
    frames = traceback.extract_tb(error.__traceback__)
    # The deepest line of a check script, rather than of this harness or of
    # Python's library that raised.
    library = sysconfig.get_paths()["stdlib"]
    ours = [frame for frame in frames
            if os.path.abspath(frame.filename) != os.path.abspath(__file__)
            and not os.path.abspath(frame.filename).startswith(library + os.sep)]
    frame = (ours or frames or [None])[-1]
    message = type(error).__name__ + (": %s" % error if str(error) else "")
    if frame is None:
        return message
    return "%s (%s line %d)" % (message, os.path.basename(frame.filename), frame.lineno)


def run_checks(checks):
    """checks: (name, callable) pairs, run in the order given; prints "ok",
    "FAIL" with the reason, or "skip" with the reason for each, then the
    count, and exits with the status described at the top. With
    CHECKS_FAIL_FAST=1 in the environment (scripts/plant-faults sets it) the
    first failure ends the run."""
    passed = failed = skipped = 0
    try:
        for name, check in checks:
            try:
                detail = check()
            except Skip as why:
                skipped += 1
                print("skip %s: %s" % (name, why))
            except KeyboardInterrupt:
                raise
            except BaseException as error:  # whatever it is, the check failed
                failed += 1
                print("FAIL %s: %s" % (name, reason(error)))
                if os.environ.get("CHECKS_FAIL_FAST") == "1":
                    break
            else:
                passed += 1
                print("ok   %s%s" % (name, " (%s)" % detail if detail else ""))
            sys.stdout.flush()
    finally:
        # Also when interrupted: what was seen so far.
        print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
        sys.stdout.flush()
    sys.exit(1 if failed else SKIPPED if skipped and not passed else 0)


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
        raise Skip("GNU time is missing (scripts/install-packages tests)")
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


def expect_output(result, expected):
    """Status 0, nothing on standard error, exactly `expected` on standard output."""
    problems = []
    if result.returncode != 0:
        problems.append("exit status %d" % result.returncode)
    if result.stderr:
        problems.append("standard error %r" % result.stderr[:200])
    difference = first_difference(result.stdout, expected)
    if difference:
        problems.append(difference)
    assert not problems, "\n  ".join(problems)
