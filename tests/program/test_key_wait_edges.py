"""The edges of reading: a read error inside an entry is reported before
anything is printed from the entry; the key wait's failures reported (a
wait that fails, a read error at the key or in a key's trailing bytes), a
SIGXFSZ that the parent ignored left ignored. Under a real interactive
bash, in a pseudo-terminal: a window closed during the wait ends the
program by SIGHUP every time (ignored, the end of the input); stopped by
SIGSTOP and continued in the foreground, the wait is in the key mode again.
A key typed while another process group holds the terminal and has set its
own modes leaves those modes alone; given the terminal again, the program
takes the key in the key mode.

The pseudo-terminal, the job shell and the expected texts are those of
key_wait.py and expected.py, imported.
"""
import os
import signal
import subprocess
import sys
import termios
import time

import pytest

import key_wait
from expected import BANNER, EOF_AT_N, EOF_AT_R, full_pass, read_failure
from key_wait import AT_ONCE, PROMPT, SOON, Terminal, check_restored
from processes import first_difference, run


def planned(io_plan, **plans):
    """The environment that loads the plan (io_plan.cpp) with these plans:
    READ, WAIT."""
    environment = dict(os.environ, LD_PRELOAD=io_plan)
    # A sanitizer's runtime would rather come first than the plan.
    environment["ASAN_OPTIONS"] = ":".join(
        filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    for name, plan in plans.items():
        environment["PERCENTILE_%s_PLAN" % name] = plan
    return environment


EIO = read_failure("Input/output error")


@pytest.mark.parametrize("data, read_plan, expected", [
    pytest.param(b"25 95 y", "4,eio", BANNER + EOF_AT_N, id="inside the digits of n"),
    pytest.param(b"75 -1 n", "4,eio", BANNER + EOF_AT_N, id="after the sign of n"),
    pytest.param(b"25 9 y", "2,eio", BANNER + EOF_AT_R, id="at the end of the digits of r"),
    pytest.param(b"2.5 9 y", "2,eio", BANNER + EOF_AT_R, id="after the point of r"),
    pytest.param(b"25e2 9 y", "3,eio", BANNER + EOF_AT_R, id="after the e of r"),
    pytest.param(b"25 9 no", "6,eio", BANNER + full_pass(25, 9) + b"\n",
                 id="inside the answer word n"),
    pytest.param(b"25 9 n 75 20 y", "6,eio", BANNER + full_pass(25, 9) + b"\n",
                 id="at the end of the answer word n"),
    pytest.param(b"25 9 yes", "6,eio", BANNER + full_pass(25, 9) + b"\n",
                 id="inside the final answer word"),
])
def test_read_error_inside_an_entry(program, io_plan, data, read_plan, expected):
    """The input on a pipe, the read after `read_plan`'s bytes failing: the
    output of the entries that ended before, a line break, the read error,
    status 1; nothing printed from the entry the failed read was inside."""
    result = run(program, data, env=planned(io_plan, READ=read_plan))
    difference = first_difference(result.stdout, expected)
    assert not difference, "input %r, plan %s: %s" % (data, read_plan, difference)
    assert (result.returncode, result.stderr) == (1, EIO), \
        "input %r, plan %s: status %d, standard error %r" % (
            data, read_plan, result.returncode, result.stderr)


# The answers typed ahead reach the program one line a read (the terminal's
# line mode): three reads, then the key wait's.
ANSWERS = b"25\n9\ny\n"
DIALOGUE_READS = "64,64,64,"


@pytest.mark.parametrize("plans, key, reason", [
    pytest.param({"WAIT": "enomem"}, None, "Cannot allocate memory",
                 id="the wait for the key fails"),
    pytest.param({"READ": DIALOGUE_READS + "eio"}, b"k", "Input/output error",
                 id="a read error at the key in the foreground"),
    pytest.param({"READ": DIALOGUE_READS + "1,eio"}, b"\x1b[A", "Input/output error",
                 id="a read error in an arrow's trailing bytes"),
])
def test_key_wait_failure_reported(program, io_plan, plans, key, reason):
    """The key wait meets a failure: reported as a read error (status 1),
    the terminal's settings put back, no endless retry."""
    term = Terminal(program, typed_ahead=ANSWERS, env=planned(io_plan, **plans))
    try:
        term.wait_until(lambda: term.output.endswith(PROMPT) or term.process.poll() is not None,
                        SOON, "the exit question")
        if key is not None:
            term.wait_until(term.in_key_mode, AT_ONCE, "the key wait's terminal mode")
            term.read_for(0.1)
            term.type(key)
        try:
            status = term.process.wait(timeout=AT_ONCE)
        except subprocess.TimeoutExpired:
            raise AssertionError("still running %d s after the failure" % AT_ONCE) from None
        term.read_for(key_wait.AFTER_THE_END)
        assert status == 1, "exit status %d, the terminal shows %r" % (status, term.output[-80:])
        message = read_failure(reason).replace(b"\n", b"\r\n")
        assert term.output.endswith(message), "the terminal shows %r" % term.output[-80:]
        check_restored(term)
    finally:
        term.close()


def test_sigxfsz_ignored_by_the_parent_stays_ignored(program):
    """SIGXFSZ, which the program ignores for its writes, is the parent's
    again for the key wait: ignored there, it ends nothing."""
    key_wait.signal_without_effect(program, signal.SIGXFSZ, "ignored")


def test_sigxfsz_at_its_default_ends_the_wait(program):
    key_wait.signal_during_the_wait(program, signal.SIGXFSZ)


# An interactive bash in a pseudo-terminal, with job control, as a user's
# terminal window runs it.
BASH = ["bash", "--norc", "--noprofile", "-i"]
SHELL_PROMPT = b"ready$ "


def start_bash(program):
    if len(program) > 1:
        pytest.skip("under an emulator the program's process is the emulator's: natively it "
                    "is checked")
    environment = dict(os.environ, PS1=SHELL_PROMPT.decode(), TERM="dumb")
    if not os.path.exists("/bin/bash"):
        pytest.skip("no bash here to run the program under")
    term = Terminal(BASH, env=environment)
    term.wait_until(lambda: term.output.endswith(SHELL_PROMPT), SOON, "bash's prompt")
    return term


def descendant(root, program):
    """The process id of the descendant of `root` that runs `program`, or None."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry, "rb") as stat:
                    fields = stat.read().rsplit(b")", 1)[1].split()
                with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                    words = cmdline.read().split(b"\0")
            except OSError:
                continue
            children.setdefault(int(fields[1]), []).append((int(entry), words[0]))
    waiting = [root]
    while waiting:
        for pid, first in children.get(waiting.pop(), []):
            if first == program.encode():
                return pid
            waiting.append(pid)
    return None


def run_in_bash(term, command_line, program):
    """Types `command_line`, answers the dialogue and waits for the key
    wait; the program's process id."""
    term.type(command_line.encode() + b"\n")
    term.wait_until(lambda: term.output.endswith(key_wait.R_PROMPT), SOON, "the first prompt")
    term.type(b"25\n9\ny\n")
    term.wait_until(lambda: term.output.endswith(PROMPT), SOON, "the exit question")
    term.wait_until(term.in_key_mode, AT_ONCE, "the key wait's terminal mode")
    term.read_for(0.1)
    pid = descendant(term.process.pid, program)
    assert pid is not None, "the program is not among bash's descendants"
    return pid


# Started by bash in place of the program, runs it and writes its exit
# status (as Python's subprocess gives it) to a file: the program is bash's
# job as any command is, and its end is seen after bash has gone. Ignoring
# SIGHUP only once the program runs, it outlives the hang-up itself.
STATUS_KEEPER = r"""
import signal, subprocess, sys
child = subprocess.Popen(sys.argv[2:])
signal.signal(signal.SIGHUP, signal.SIG_IGN)
status = child.wait()
with open(sys.argv[1], "w") as out:
    out.write(str(status))
"""


@pytest.mark.parametrize("sighup, expected", [
    pytest.param("", -signal.SIGHUP, id="SIGHUP at its default: ended by SIGHUP"),
    pytest.param("trap '' HUP; ", 0, id="SIGHUP ignored: the end of the input, status 0"),
])
@pytest.mark.parametrize("trial", range(3))
def test_window_closed_during_the_wait(program, tmp_path, sighup, expected, trial):
    """The terminal's window closed (the pseudo-terminal's other side)
    under an interactive bash during the key wait: the program ends the same
    way every time."""
    term = start_bash(program)
    status_file = tmp_path / "status"
    try:
        run_in_bash(term, "%s%s -c '%s' %s %s" % (
            sighup, sys.executable, STATUS_KEEPER, status_file, program[-1]), program[-1])
        term.hang_up()
        deadline = time.monotonic() + AT_ONCE
        while not status_file.exists() or not status_file.read_text():
            assert time.monotonic() < deadline, "still running %d s after the hang-up" % AT_ONCE
            time.sleep(0.01)
        status = int(status_file.read_text())
        assert status == expected, "exit status %d, expected %d" % (status, expected)
    finally:
        term.close()


@pytest.mark.parametrize("stop", [
    pytest.param(signal.SIGSTOP, id="SIGSTOP"),
    pytest.param(signal.SIGTSTP, id="SIGTSTP"),
])
@pytest.mark.parametrize("background", [
    pytest.param(False, id="fg"),
    pytest.param(True, id="bg stops it again, then fg"),
])
def test_stopped_then_fg_in_bash_waits_in_key_mode(program, stop, background):
    """Stopped during the wait (bash then puts its own settings on the
    terminal) and continued by fg: the wait is in the key mode again, and a
    key ends it, the terminal as it was. Continued by bg first, it stops
    again (by SIGTTOU) rather than touch the terminal there."""
    term = start_bash(program)
    try:
        before = termios.tcgetattr(term.slave)
        pid = run_in_bash(term, " ".join(program), program[-1])
        os.kill(pid, stop)
        term.wait_until(lambda: term.output.endswith(SHELL_PROMPT), AT_ONCE,
                        "bash's prompt after the stop")
        if background:
            term.type(b"bg\n")
            term.wait_until(lambda: term.output.endswith(SHELL_PROMPT), AT_ONCE, "bash's prompt")
            term.read_for(0.2)
            term.type(b"\n")
            term.wait_until(lambda: b"Stopped" in term.output.rsplit(b"bg\r\n", 1)[-1], AT_ONCE,
                            "bash's word of a stop in the background")
            term.wait_until(lambda: term.output.endswith(SHELL_PROMPT), AT_ONCE, "bash's prompt")
            assert termios.tcgetattr(term.slave) == before, \
                "the terminal touched from the background"
        term.type(b"fg\n")
        term.wait_until(term.in_key_mode, AT_ONCE, "the key mode taken up again after fg")
        term.read_for(0.1)
        term.type(b"k")
        term.wait_until(lambda: term.output.endswith(SHELL_PROMPT), AT_ONCE,
                        "bash's prompt after the key")
        term.type(b"echo status=$?\n")
        term.wait_until(lambda: b"status=" in term.output.rsplit(b"echo", 1)[-1] and
                        term.output.endswith(SHELL_PROMPT), AT_ONCE, "the status")
        assert b"status=0" in term.output.rsplit(b"echo", 1)[-1], \
            "the terminal shows %r" % term.output[-80:]
        assert termios.tcgetattr(term.slave) == before, "terminal settings not restored"
    finally:
        term.close()


def editor_modes(settings):
    """An editor's settings: no echo, no line mode, no signal keys."""
    changed = [list(item) if isinstance(item, list) else item for item in settings]
    changed[3] &= ~(termios.ECHO | termios.ICANON | termios.ISIG)
    changed[6][termios.VMIN] = 1
    return changed


@pytest.mark.parametrize("ignored", [
    pytest.param((), id="SIGTTOU at its default"),
    # The terminal then lets anyone write its settings: only the program's
    # own look at who holds it guards them.
    pytest.param((signal.SIGTTOU,), id="SIGTTOU ignored"),
])
def test_key_in_the_background_leaves_the_other_groups_modes(program, ignored):
    """Another process group takes the terminal during the wait and sets its
    own modes; a key typed there stops the program by SIGTTIN with those
    modes untouched; fg gives the program the terminal again, and it takes
    the key in the key mode, then puts back the settings it found."""
    term = Terminal(program, ignored_signals=ignored, job_control=True)
    try:
        key_wait.wait_for_the_key_wait(term, False)
        term.order("take")
        term.event("took")
        others = editor_modes(termios.tcgetattr(term.slave))
        others[3] |= termios.ECHOCTL  # apart from the program's own key mode too
        termios.tcsetattr(term.slave, termios.TCSANOW, others)
        term.type(b"k")
        got = int(term.event("stopped"))
        assert got == signal.SIGTTIN, "stopped by %s" % key_wait.signal_name(got)
        assert termios.tcgetattr(term.slave) == others, \
            "the other process group's settings written over from the background"
        term.order("fg")
        status = int(term.event("ended"))
        assert status == 0, "exit status %d" % status
        key_wait.check_left_clean(term)
    finally:
        term.close()


@pytest.mark.parametrize("blocked", [
    pytest.param((), id="SIGCONT at its default"),
    pytest.param((signal.SIGCONT,), id="SIGCONT blocked by the parent"),
])
def test_sigstop_then_fg_after_the_shell_put_its_settings_back(program, blocked):
    """SIGSTOP during the wait, the shell's own settings put back on the
    terminal while the program is stopped (as bash does), then fg: the wait
    is in the key mode again, whatever the parent did with SIGCONT."""
    term = Terminal(program, blocked_signals=blocked, job_control=True)
    try:
        key_wait.wait_for_the_key_wait(term, False)
        os.kill(term.program, signal.SIGSTOP)
        got = int(term.event("stopped"))
        assert got == signal.SIGSTOP, "stopped by %s" % key_wait.signal_name(got)
        termios.tcsetattr(term.slave, termios.TCSANOW, term.settings)
        term.order("fg")
        term.wait_until(term.in_key_mode, AT_ONCE, "the key mode taken up again after fg")
        term.type(b"k")
        status = int(term.event("ended"))
        assert status == 0, "exit status %d" % status
        key_wait.check_left_clean(term)
    finally:
        term.close()
