"""The final key wait, in a real pseudo-terminal: no echo, one key without
Enter (Ctrl-C and multi-byte keys included, also when their bytes arrive a
little apart) taken whole, the terminal's settings restored in every case,
signals the parent blocked or ignored left so, signals whose default changes
nothing (a window resize) left alone, a wait also when only standard output
is redirected or when the terminal is not the controlling one, and no wait
at all when standard input is a pipe. A key typed ahead, before the wait
begins, ends it at once; several keys typed at once are all taken. Stopped
and continued by a shell's job control in every order, the program never
touches the terminal in the background. A hang-up ends the wait as the end
of the input; a read error is reported (status 1); a non-blocking
terminal's "try again" is waited on. At the prompts before it, Ctrl-D ends
the input (status 0, no key wait) and Ctrl-C ends the program as the signal
does.

Each case is a row of a table below: a new key, signal or job-control
session is one more row. The terminals are made by tests/support/terminal.py.
Under Wine (--windows) the Windows program's console is checked with a few
keys and a pipe; the rest, the Linux program's terminal and signals, is
listed as skipped.
"""
import fcntl
import os
import select
import shutil
import signal
import subprocess
import sys
import termios
import time

import pytest

import processes
import terminal
from expected import BAD, EXIT_QUESTION, R_PROMPT, read_failure
from terminal import AFTER_THE_END, AT_ONCE, SOON, WINE_CONSOLE, signal_name

# The exit question's last line (a terminal turns its line break into CR LF).
PROMPT = EXIT_QUESTION.rsplit(b"\n", 1)[-1]
# Wine's console draws blanks as cursor movements: the exit question's text
# after its last blanks, "(y or n) :".
WINDOWS_PROMPT = PROMPT.rstrip(b" ").rsplit(b"  ", 1)[-1]
READ_ERROR = read_failure("Input/output error").replace(b"\n", b"\r\n")

# The program takes the bytes that follow a key's first byte within 50 ms of
# each other; the cases type them 10 ms apart, and count a try only when the
# gaps really stayed below this (a loaded machine can hold this process back).
LONGEST_GAP = 0.04
TRIES = 3

LINUX_ONLY = ("the Linux program's terminal, signals and job control: under Wine the Windows "
              "program's console is checked by the rows marked for it; natively this is checked")


@pytest.fixture(autouse=True)
def alone_or_together(request, tmp_path_factory):
    """The cases marked `alone` time what they type, and nothing else may
    hold the typist back: such a case holds the run's lock exclusively,
    every other case holds it shared. Under pytest-xdist (-n) an alone case
    therefore waits until no other case of the run is going on, and keeps
    the others waiting until it is done (the lock is a file in the run's
    temporary folder, shared by its workers)."""
    base = tmp_path_factory.getbasetemp()
    if os.environ.get("PYTEST_XDIST_WORKER"):
        base = base.parent  # the run's, above each worker's own
    with open(base / "key_wait.lock", "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX if request.node.get_closest_marker("alone")
                    else fcntl.LOCK_SH)
        yield


@pytest.fixture
def linux(windows):
    """For the cases of the Linux program only (see linux_only)."""
    if windows:
        pytest.skip(LINUX_ONLY)


# Under Wine (run with --dist loadgroup) the cases that it skips are one
# group, given to one worker: each case that waits for Wine's console then
# has a worker of its own from the start, rather than one after another on a
# worker given two neighbouring rows. Natively (--dist load) the group means
# nothing.
LINUX_GROUP = pytest.mark.xdist_group("the Linux program only")


def linux_only(case):
    """A case of the Linux program only: skipped under Wine."""
    return LINUX_GROUP(pytest.mark.usefixtures("linux")(case))


@pytest.fixture
def not_emulated(emulated):
    """For the cases that qemu-user cannot run."""
    if emulated:
        pytest.skip("under qemu-user these host signals are the emulator's C library's, not "
                    "the program's; natively it is checked")


def wait_for_the_key_wait(term, windows):
    """The dialogue answered ("25", "9", "y"), the program in its key wait."""
    if windows:
        term.wait_until(term.in_key_mode, WINE_CONSOLE, "the console host's terminal mode")
        term.read_for(0.3)
        term.type(b"25\r9\ry\r")
        term.wait_until(lambda: WINDOWS_PROMPT in term.output and
                        b"y\r" in term.output.rsplit(WINDOWS_PROMPT, 1)[1],
                        60, "the exit question and the echo of y")
        term.read_for(1.0)
    else:
        term.type(b"25\n9\ny\n")
        term.wait_for_text(PROMPT, SOON, "the exit question")
        term.wait_until(term.in_key_mode, AT_ONCE, "the key wait's terminal mode")
        # Time to reach the wait itself (a key typed before it would be taken
        # too, but then this would check keys typed ahead).
        term.read_for(0.1)
    assert term.status() is None, "ended without waiting for a key"


def at_the_key_wait(term, windows=False):
    """`term` (a new Terminal) once its program waits for the key; closed
    if it never gets there."""
    try:
        wait_for_the_key_wait(term, windows)
    except BaseException:
        term.close()
        raise
    return term


def ends_on_the_key(term, key, windows=False):
    """`key` typed during the wait (already typed when None): the program
    ends, status 0, writing nothing more, and leaves the terminal clean."""
    before = len(term.output)
    if key is not None:
        term.type(key)
    status = term.wait(WINE_CONSOLE if windows else AT_ONCE, "the key")
    term.read_for(AFTER_THE_END)
    assert status == 0, "exit status %d" % status
    after = term.output[before:]
    if windows:  # the console host may still move the cursor
        assert not key.isalpha() or key not in after, "echoed the key: %r" % after
    else:
        assert after == b"", "wrote after the key: %r" % after
    term.check_left_clean()


# ---- Keys ----

def key(name, typed, under_wine=False):
    """A row of KEYS; `under_wine`: also checked at Wine's console."""
    return pytest.param(typed, under_wine, id=name, marks=() if under_wine else LINUX_GROUP)


KEYS = [
    key("a letter, no Enter needed", b"k", under_wine=True),
    key("Ctrl-C counts as a key", b"\x03", under_wine=True),
    key("Enter", b"\r", under_wine=True),
    key("the space bar", b" "),
    key("Escape alone", b"\x1b"),
    # Whether an arrow's second code was taken cannot be seen under Wine: a
    # code left unread stays inside Wine's console, not on the terminal.
    key("an arrow key", b"\x1b[A", under_wine=True),
    key("a function key", b"\x1b[15~"),
    key("a two-byte character", "é".encode()),
    key("several keys at once", b"abc", under_wine=True),
    key("Ctrl-D", b"\x04", under_wine=True),
    key("Ctrl-Z", b"\x1a"),
    key("Ctrl-\\", b"\x1c"),
    key("Ctrl-S", b"\x13"),
    key("Ctrl-V", b"\x16"),
    key("Backspace", b"\x7f"),
]


@pytest.mark.parametrize("typed, under_wine", KEYS)
def test_a_key_ends_the_wait(program, windows, typed, under_wine):
    if windows and not under_wine:
        pytest.skip("under Wine's console only the keys marked for it are checked; natively "
                    "every key is")
    with at_the_key_wait(terminal.start(program), windows) as term:
        ends_on_the_key(term, typed, windows)


@linux_only
@pytest.mark.alone
@pytest.mark.parametrize("typed", [
    pytest.param(b"\x1b[A", id="an arrow key whose bytes arrive apart, taken whole"),
    pytest.param(b"\x1b[15~", id="a function key whose bytes arrive apart, taken whole"),
])
def test_a_key_typed_apart_is_taken_whole(program, typed):
    """The key's bytes typed 10 ms apart, as over a slow link."""
    for _ in range(TRIES):
        with at_the_key_wait(terminal.start(program)) as term:
            typed_at = []
            for byte in typed:
                term.type(bytes([byte]))
                typed_at.append(time.monotonic())
                time.sleep(0.01)
            if max(b - a for a, b in zip(typed_at, typed_at[1:])) > LONGEST_GAP:
                continue  # held back: this try tells nothing
            ends_on_the_key(term, None)
            return
    pytest.fail("the bytes could not be typed within %d ms of each other in %d tries: the "
                "machine is too busy for this check" % (LONGEST_GAP * 1000, TRIES))


@pytest.mark.parametrize("typed, under_wine", [
    key("a key typed ahead ends the wait as it begins", b"k", under_wine=True),
    key("several keys typed ahead", b"abc\x1b[A"),
])
def test_keys_typed_ahead(program, windows, typed, under_wine):
    """Keys typed right behind the final answer, before the program has
    reached the key wait: they end the wait as soon as it begins."""
    if windows and not under_wine:
        pytest.skip(LINUX_ONLY)
    with terminal.start(program) as term:
        if windows:
            term.wait_until(term.in_key_mode, WINE_CONSOLE, "the console host's terminal mode")
            term.read_for(0.3)
            term.type(b"25\r9\ry\r" + typed)
        else:
            term.wait_for_text(R_PROMPT, SOON, "the first prompt")
            term.type(b"25\n9\ny\n" + typed)
        status = term.wait(WINE_CONSOLE if windows else AT_ONCE, "the final answer and the key")
        term.read_for(AFTER_THE_END)
        assert status == 0, "exit status %d" % status
        if windows:
            return
        assert term.output.endswith(PROMPT), "output ends %r" % term.output[-40:]
        term.check_left_clean()


# ---- Job control ----

# What a step of a session must lead to (see test_job_control).
def stopped(number):
    return ("stopped", number)


def ended(status):
    return ("ended", status)


WAITING = ("waiting", None)  # in the key mode, waiting for the key
TOOK = ("took", 0)  # the job shell has the terminal
SET = ("set", None)  # the terminal's settings changed by this process
TSTP, TTIN, TTOU = signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU
STOP, CONT = signal.SIGSTOP, signal.SIGCONT


def editor_modes(settings):
    """An editor's settings, its own: no echo, no line mode, no signal keys,
    and (unlike the program's key mode) control characters echoed as ^X."""
    changed = [list(item) if isinstance(item, list) else item for item in settings]
    changed[3] = (changed[3] & ~(termios.ECHO | termios.ICANON | termios.ISIG)) | termios.ECHOCTL
    changed[6][termios.VMIN] = 1
    return changed


def session(name, steps, blocked=(), ignored=(), shell=()):
    """A row of JOB_SESSIONS: the program started by the job shell
    (terminal.JobShell), with `blocked` and `ignored` signals, under
    `shell` (words before the program's), its dialogue answered; then each
    step in turn: (what is done, what it must lead to). What is done is a
    signal sent to the program, an order to the job shell ("fg", "bg",
    "take"), "key", a key typed, or a change of the terminal's settings
    made here: "shell's settings", those from before the program put back,
    as bash does when a job stops; "editor's settings", an editor's own
    (editor_modes), as a program of the group that took the terminal sets
    them. It leads to stopped(SIGNAL), WAITING, TOOK, SET or
    ended(STATUS)."""
    return pytest.param(steps, blocked, ignored, list(shell), id=name)


JOB_SESSIONS = [
    session("SIGTSTP during the wait restores the terminal while stopped, then the wait goes on",
            [(TSTP, stopped(TSTP)), ("fg", WAITING), ("key", ended(0))]),
    session("SIGTSTP, then continued in the background: stopped again by SIGTTOU",
            [(TSTP, stopped(TSTP)), ("bg", stopped(TTOU)), ("fg", WAITING), ("key", ended(0))]),
    session("SIGTSTP, then continued in the background twice: the wait ends there",
            [(TSTP, stopped(TSTP)), ("bg", stopped(TTOU)), ("bg", ended(0))]),
    session("SIGTSTP, fg, SIGTSTP again, fg",
            [(TSTP, stopped(TSTP)), ("fg", WAITING), (TSTP, stopped(TSTP)), ("fg", WAITING),
             ("key", ended(0))]),
    session("SIGTTIN, fg", [(TTIN, stopped(TTIN)), ("fg", WAITING), ("key", ended(0))]),
    session("SIGTTOU, fg", [(TTOU, stopped(TTOU)), ("fg", WAITING), ("key", ended(0))]),
    session("SIGTTOU blocked: SIGTSTP, bg stops by SIGTTIN, fg",
            [(TSTP, stopped(TSTP)), ("bg", stopped(TTIN)), ("fg", WAITING), ("key", ended(0))],
            blocked=[TTOU]),
    session("SIGTTOU ignored: SIGTSTP, bg stops by SIGTTIN, fg",
            [(TSTP, stopped(TSTP)), ("bg", stopped(TTIN)), ("fg", WAITING), ("key", ended(0))],
            ignored=[TTOU]),
    session("SIGTTOU ignored: SIGTSTP, bg, bg again ends the wait",
            [(TSTP, stopped(TSTP)), ("bg", stopped(TTIN)), ("bg", ended(0))], ignored=[TTOU]),
    session("SIGTTOU and SIGTTIN ignored: SIGTSTP, bg ends the wait",
            [(TSTP, stopped(TSTP)), ("bg", ended(0))], ignored=[TTOU, TTIN]),
    session("SIGTTOU and SIGTTIN blocked: SIGTSTP, bg ends the wait",
            [(TSTP, stopped(TSTP)), ("bg", ended(0))], blocked=[TTOU, TTIN]),
    session("started by a shell as one of its commands (sh -c), not its own process group, the "
            "program waits", [("key", ended(0))], shell=["sh", "-c", '"$@"; exit', "sh"]),
    session("a read error during the wait (the terminal taken by another process group, SIGTTIN "
            "ignored) is reported: status 1", [("take", TOOK), ("key", ended(1))],
            ignored=[TTIN]),
    session("the terminal taken by another process group during the wait: a key typed there "
            "stops the program by SIGTTIN, and fg gives it that key",
            [("take", TOOK), ("key", stopped(TTIN)), ("fg", ended(0))]),
    session("the terminal taken by another process group, which sets its own modes: a key "
            "typed there stops the program with those modes untouched, fg gives it the key",
            [("take", TOOK), ("editor's settings", SET), ("key", stopped(TTIN)),
             ("fg", ended(0))]),
    session("SIGTTOU ignored (the terminal then lets anyone write its settings): the terminal "
            "taken, its own modes set, a key stops the program with those modes untouched",
            [("take", TOOK), ("editor's settings", SET), ("key", stopped(TTIN)),
             ("fg", ended(0))], ignored=[TTOU]),
    session("SIGSTOP, the shell's settings put back, fg: the wait in the key mode again",
            [(STOP, stopped(STOP)), ("shell's settings", SET), ("fg", WAITING),
             ("key", ended(0))]),
    session("SIGCONT blocked: SIGSTOP, the shell's settings put back, fg: the key mode again",
            [(STOP, stopped(STOP)), ("shell's settings", SET), ("fg", WAITING),
             ("key", ended(0))], blocked=[CONT]),
    session("SIGSTOP, the shell's settings put back, bg: stopped by SIGTTOU, fg",
            [(STOP, stopped(STOP)), ("shell's settings", SET), ("bg", stopped(TTOU)),
             ("fg", WAITING), ("key", ended(0))]),
]


@linux_only
@pytest.mark.parametrize("steps, blocked, ignored, shell", JOB_SESSIONS)
def test_job_control(program, steps, blocked, ignored, shell):
    """Whenever the program is stopped or has ended, the terminal's settings
    are as they were before it: it never leaves them changed while stopped
    (but by SIGSTOP, which it cannot see: the shell puts its own settings
    back then); once another process group took the terminal from it
    ("take"), they are as that group found or set them, until "fg": the
    program never touches them in the background. Ended with status 1, it
    has said why: a read error."""
    with terminal.JobShell(shell + program, blocked, ignored) as job:
        term = job.terminal
        original = term.settings
        wait_for_the_key_wait(term, False)
        done = []
        for action, (kind, value) in steps:
            done.append(action if isinstance(action, str) else signal_name(action))
            if action == "fg":
                term.settings = original
            try:
                if action == "key":
                    term.type(b"k")
                elif action == "shell's settings":
                    termios.tcsetattr(term.slave, termios.TCSANOW, original)
                elif action == "editor's settings":
                    term.settings = editor_modes(termios.tcgetattr(term.slave))
                    termios.tcsetattr(term.slave, termios.TCSANOW, term.settings)
                elif isinstance(action, str):
                    job.order(action)
                else:
                    job.signal(action)
                if kind == "waiting":
                    term.wait_until(term.in_key_mode, AT_ONCE, "the key mode taken up again")
                    continue
                if kind == "set":
                    continue
                got = int(job.event(kind))
                if kind == "took":
                    term.settings = termios.tcgetattr(term.slave)
                if kind == "stopped":
                    assert got == value, "stopped by %s" % signal_name(got)
                elif kind == "ended":
                    assert got == value, "exit status %d" % got
                if kind != "took" and (kind, value) != stopped(STOP):
                    term.check_restored()
                if kind == "ended" and value == 1:
                    term.read_for(AFTER_THE_END)
                    assert term.output.endswith(READ_ERROR), \
                        "the terminal shows %r, not the read error" % term.output[-80:]
                elif kind == "ended" and action == "key":
                    term.check_left_clean()
            except AssertionError as error:
                changed = term.changed_settings()
                raise AssertionError("after %s: %s%s" % (
                    ", ".join(done), error,
                    " (the terminal's %s changed)" % ", ".join(changed) if changed else "")) \
                    from None


# ---- Signals ----

def kept(name, number, how=None):
    """A row of SIGNALS_WITHOUT_EFFECT; `how`: "blocked" or "ignored" by
    the parent, "resized" (SIGWINCH sent by the terminal), or None (sent)."""
    return pytest.param(number, how, id=name)


SIGNALS_WITHOUT_EFFECT = [
    kept("a window resize leaves the wait going on", signal.SIGWINCH, "resized"),
    kept("a stop signal that the system discards leaves the wait going on", signal.SIGTSTP),
    kept("SIGTERM blocked", signal.SIGTERM, "blocked"),
    kept("SIGTERM ignored", signal.SIGTERM, "ignored"),
    kept("SIGINT blocked", signal.SIGINT, "blocked"),
    kept("SIGHUP ignored", signal.SIGHUP, "ignored"),
    # The program ignores SIGXFSZ for its writes, and gives it back for the wait.
    kept("SIGXFSZ ignored", signal.SIGXFSZ, "ignored"),
    kept("SIGWINCH", signal.SIGWINCH),
    kept("SIGCHLD", signal.SIGCHLD),
    kept("SIGURG", signal.SIGURG),
    kept("SIGCONT", signal.SIGCONT),
]


@linux_only
@pytest.mark.parametrize("number, how", SIGNALS_WITHOUT_EFFECT)
def test_a_signal_changes_nothing(program, number, how):
    """`number` sent during the wait ends nothing, and the wait ends on a key
    as usual: the parent blocked or ignored it; its default action neither
    ends nor stops a program (SIGWINCH, also sent by the terminal when its
    window is resized); or, for a stop signal, no shell can continue the
    program (its process group is orphaned), so the system discards the
    stop."""
    term = terminal.start(program, blocked_signals={number} if how == "blocked" else (),
                          ignored_signals={number} if how == "ignored" else ())
    with at_the_key_wait(term):
        if how == "resized":
            term.resize(30, 100)
        else:
            term.send_signal(number)
        term.read_for(0.3)
        assert term.status() is None, "the wait ended on %s%s" % (
            signal_name(number), ", which was %s" % how if how else "")
        term.wait_until(term.in_key_mode, AT_ONCE, "the key mode, kept or taken up again")
        ends_on_the_key(term, b"k")


# The signals that end a program by default and that it can catch: POSIX's,
# Linux's own two, and a sample of the real-time ones.
ENDING_SIGNALS = [
    signal.SIGABRT, signal.SIGALRM, signal.SIGBUS, signal.SIGFPE, signal.SIGHUP, signal.SIGILL,
    signal.SIGINT, signal.SIGPIPE, signal.SIGPOLL, signal.SIGPROF, signal.SIGQUIT, signal.SIGSEGV,
    signal.SIGSYS, signal.SIGTERM, signal.SIGTRAP, signal.SIGUSR1, signal.SIGUSR2,
    signal.SIGVTALRM, signal.SIGXCPU, signal.SIGXFSZ, signal.SIGSTKFLT, signal.SIGPWR,
    signal.SIGRTMIN, signal.SIGRTMIN + 1, (signal.SIGRTMIN + signal.SIGRTMAX) // 2,
    signal.SIGRTMAX - 1, signal.SIGRTMAX]
# What qemu-user keeps for itself and does not pass on to the program it runs.
QEMU_OWN_SIGNALS = [signal.SIGRTMIN, signal.SIGRTMIN + 1]
# The kernel's real-time signals start at 32; the C library keeps those below
# its SIGRTMIN for its threads (glibc: 32 and 33), and refuses them to
# sigaction.
C_LIBRARY_SIGNALS = range(32, signal.SIGRTMIN)


@linux_only
@pytest.mark.parametrize("number", [pytest.param(number, id=signal_name(number))
                                    for number in ENDING_SIGNALS])
def test_an_ending_signal_restores_the_terminal_first(program, emulated, number):
    """A signal that ends a program, sent during the wait: the terminal
    restored, then the program ended by that very signal."""
    if emulated and number in QEMU_OWN_SIGNALS:
        pytest.skip("qemu-user keeps this host signal for itself and does not pass it on; "
                    "natively it is checked")
    with at_the_key_wait(terminal.start(program)) as term:
        term.send_signal(number)
        status = term.wait(AT_ONCE, signal_name(number))
        assert status == -number, "exit status %d, not killed by %s" % (
            status, signal_name(number))
        term.check_restored()


@linux_only
@pytest.mark.parametrize("number", [pytest.param(number, id="signal %d" % number)
                                    for number in C_LIBRARY_SIGNALS])
def test_a_signal_of_the_c_library_ends_the_program_at_once(program, not_emulated, number):
    """A signal that the C library keeps for itself (glibc: 32 and 33, below
    SIGRTMIN) cannot be caught: as the user's guide says, it ends the
    program at once, like SIGKILL, the terminal left as the wait set it."""
    with at_the_key_wait(terminal.start(program)) as term:
        term.send_signal(number)
        status = term.wait(AT_ONCE, "signal %d" % number)
        assert status == -number, "exit status %d, not killed by signal %d" % (status, number)
        assert term.in_key_mode(), "the terminal's settings put back: the guide says otherwise"


@linux_only
@pytest.mark.alone
def test_a_signal_just_after_a_key_still_ends_the_program(program):
    """SIGTERM sent 10 ms after a key, while the program waits for the key's
    trailing bytes: the key has been taken, and the signal still ends the
    program once the terminal is restored (a signal caught then is not
    lost). Tried again when this process was held back past the 50 ms that
    the program waits for trailing bytes."""
    for _ in range(TRIES):
        with at_the_key_wait(terminal.start(program)) as term:
            term.type(b"k")
            typed = time.monotonic()
            time.sleep(0.01)
            term.send_signal(signal.SIGTERM)
            if time.monotonic() - typed > LONGEST_GAP:
                continue
            status = term.wait(AT_ONCE, "SIGTERM")
            assert status == -signal.SIGTERM, \
                "exit status %d, not killed by SIGTERM: the signal was lost" % status
            term.check_left_clean()
            return
    pytest.fail("the signal could not be sent within %d ms of the key in %d tries: the machine "
                "is too busy for this check" % (LONGEST_GAP * 1000, TRIES))


# ---- Hang-ups ----

@linux_only
@pytest.mark.parametrize("sighup, after_a_key", [
    pytest.param("ignored", False,
                 id="a hang-up during the wait, SIGHUP ignored, is the end of the input: status 0"),
    pytest.param("ignored", True, id="a hang-up right after a key, SIGHUP ignored"),
    pytest.param("default", False, id="a hang-up, SIGHUP at its default, ends the program"),
])
def test_a_hang_up(program, sighup, after_a_key):
    """The terminal hangs up during the wait (its window closed). SIGHUP at
    its default ends the program; ignored, the hang-up is the end of the
    input: the wait ends, status 0, rather than spin on reads of no byte.
    `after_a_key`: the hang-up comes while the program takes a key's
    trailing bytes (when this process is not held back)."""
    term = terminal.start(program,
                          ignored_signals={signal.SIGHUP} if sighup == "ignored" else ())
    with at_the_key_wait(term):
        if after_a_key:
            term.type(b"k")
            time.sleep(0.01)
        term.hang_up()
        status = term.wait(AT_ONCE, "the hang-up")
        expected = -signal.SIGHUP if sighup == "default" else 0
        assert status == expected, "exit status %d, expected %d" % (status, expected)


# ---- Standard input and output ----

def test_no_wait_when_standard_input_is_a_pipe(program, windows):
    """Standard input a pipe that stays open after the answers (its writer
    does not close it): the program ends on the final answer. One that
    waited for a key there would wait for ever: once the exit question is
    out, it must end at once."""
    process = subprocess.Popen(program, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, start_new_session=True)
    try:
        process.stdin.write(b"25 9 y\n")
        process.stdin.flush()
        output = b""
        deadline = time.monotonic() + (WINE_CONSOLE if windows else SOON)
        while not output.endswith(PROMPT):
            left = deadline - time.monotonic()
            assert left > 0 and select.select([process.stdout], [], [], left)[0], \
                "no exit question; standard output %r" % output[-60:]
            chunk = os.read(process.stdout.fileno(), 65536)
            assert chunk, "standard output ends %r" % output[-40:]
            output += chunk
        limit = WINE_CONSOLE if windows else AT_ONCE
        try:
            status = process.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            raise AssertionError("still running %d s after the exit question, its standard "
                                 "input an open pipe: it waits there" % limit) from None
        assert status == 0, "exit status %d" % status
        rest = process.stdout.read()
        assert rest == b"", "wrote after the exit question: %r" % rest[:60]
    finally:
        processes.kill(process)
        process.wait()
        for pipe in (process.stdin, process.stdout, process.stderr):
            pipe.close()


@linux_only
def test_a_wait_with_standard_output_redirected(program):
    """Standard input a terminal, standard output a pipe: the program still
    waits for a key at the terminal, and writes the whole dialogue to the pipe."""
    read_end, write_end = os.pipe()
    try:
        with terminal.start_own(program, stdout=write_end) as term:
            os.close(write_end)
            write_end = None
            term.type(b"25\n9\ny\n")
            term.wait_until(term.in_key_mode, AT_ONCE, "the key wait's terminal mode")
            assert term.status() is None, "ended without waiting for a key"
            term.type(b"k")
            status = term.wait(AT_ONCE, "the key")
            assert status == 0, "exit status %d" % status
            term.check_restored()
            written = b""
            while chunk := os.read(read_end, 65536):
                written += chunk
            assert written.endswith(b"\n" + BAD + EXIT_QUESTION), \
                "standard output ends %r" % written[-60:]
    finally:
        os.close(read_end)
        if write_end is not None:
            os.close(write_end)


@linux_only
def test_a_wait_at_a_terminal_that_is_not_the_controlling_one(program):
    """Standard input a terminal, but not the session's controlling one."""
    with at_the_key_wait(terminal.start_own(program, controlling=False)) as term:
        ends_on_the_key(term, b"k")


def planned(io_plan, **plans):
    """The environment that loads the plan (tests/program/io_plan.cpp) with
    `plans`: READ=..., WAIT=... (the pselect() calls of the wait), GET=...
    and SET=... (the tcgetattr() and tcsetattr() calls)."""
    environment = dict(os.environ, LD_PRELOAD=io_plan)
    # A sanitizer's runtime would rather come first than the plan.
    environment["ASAN_OPTIONS"] = ":".join(
        filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    for way, plan in plans.items():
        environment["PERCENTILE_%s_PLAN" % way] = plan
    return environment


# The answers typed ahead reach the program one line a read (the terminal's
# line mode): three reads, then the key wait's.
ANSWERS = b"25\n9\ny\n"
DIALOGUE_READS = "64,64,64,"


@linux_only
def test_try_again_at_the_key_is_waited_on(program, io_plan):
    """Standard input a terminal that the parent made non-blocking, whose
    reads at the key answer "try again" three times first
    (tests/program/io_plan.cpp, loaded with LD_PRELOAD; the answers typed
    ahead, so that the dialogue reads one line a read): the wait goes on,
    and takes the key."""
    environment = planned(io_plan, READ=DIALOGUE_READS + "eagain,eagain,eagain")
    with terminal.start_own(program, nonblocking=True, typed_ahead=ANSWERS,
                            env=environment) as term:
        term.wait_for_text(PROMPT, SOON, "the exit question")
        term.wait_until(term.in_key_mode, AT_ONCE, "the key wait's terminal mode")
        term.read_for(0.1)
        assert term.status() is None, "ended without waiting for a key"
        term.type(b"k")
        status = term.wait(AT_ONCE, "the key")
        term.read_for(AFTER_THE_END)
        assert status == 0, "exit status %d, the terminal shows %r" % (status, term.output[-80:])
        term.check_left_clean()


# ---- The prompts before the wait ----

@linux_only
def test_ctrl_d_at_a_prompt_ends_the_input(program):
    """Ctrl-D at the first prompt ends the input: a line break, status 0, no
    key wait."""
    with terminal.start(program) as term:
        term.wait_for_text(R_PROMPT, SOON, "the first prompt")
        term.type(b"\x04")
        status = term.wait(AT_ONCE, "Ctrl-D")
        term.read_for(AFTER_THE_END)
        assert status == 0, "exit status %d" % status
        assert term.output.endswith(R_PROMPT + b"\r\n"), "output ends %r" % term.output[-30:]
        term.check_restored()


@linux_only
def test_ctrl_c_at_a_prompt_ends_the_program(program):
    """Ctrl-C at a prompt ends the program as SIGINT does (130 in a shell)."""
    with terminal.start(program) as term:
        term.wait_for_text(R_PROMPT, SOON, "the first prompt")
        term.type(b"25\n\x03")
        status = term.wait(AT_ONCE, "Ctrl-C")
        assert status == -signal.SIGINT, "exit status %d, not ended by SIGINT" % status


@linux_only
@pytest.mark.parametrize("plans, key, reason", [
    pytest.param({"WAIT": "enomem"}, None, "Cannot allocate memory",
                 id="the wait for the key failing (ENOMEM) is reported"),
    pytest.param({"READ": DIALOGUE_READS + "eio"}, b"k", "Input/output error",
                 id="a read error at the key in the foreground is reported"),
    pytest.param({"READ": DIALOGUE_READS + "1,eio"}, b"\x1b[A", "Input/output error",
                 id="a read error in an arrow's trailing bytes is reported"),
    pytest.param({"SET": "eio"}, None, "Input/output error",
                 id="the terminal's settings cannot be set: reported"),
    pytest.param({"GET": "enotty"}, None, "Inappropriate ioctl for device",
                 id="the terminal's settings cannot be read: reported"),
    pytest.param({"SET": "einval"}, None, "Invalid argument",
                 id="the terminal's settings refused (EINVAL): reported"),
])
def test_a_failure_at_the_key_is_reported(program, io_plan, plans, key, reason):
    """The key wait meets a failure (planned by tests/program/io_plan.cpp;
    `key` typed, when not None, once the wait is in the key mode): reported
    as a read error, status 1, the terminal's settings put back, and no
    endless retry."""
    with terminal.start_own(program, typed_ahead=ANSWERS, env=planned(io_plan, **plans)) as term:
        term.wait_until(lambda: term.output.endswith(PROMPT) or term.status() is not None, SOON,
                        "the exit question")
        if key is not None:
            term.wait_until(term.in_key_mode, AT_ONCE, "the key wait's terminal mode")
            term.read_for(0.1)
            term.type(key)
        status = term.wait(AT_ONCE, "the failure")
        term.read_for(AFTER_THE_END)
        assert status == 1, "exit status %d, the terminal shows %r" % (status, term.output[-80:])
        message = read_failure(reason).replace(b"\n", b"\r\n")
        assert term.output.endswith(message), "the terminal shows %r" % term.output[-80:]
        term.check_restored()


# ---- Under an interactive bash ----

# An interactive bash in a pseudo-terminal, with job control, as a user's
# terminal window runs it; the program typed as a command.
BASH = ["bash", "--norc", "--noprofile", "-i"]
SHELL_PROMPT = b"ready$ "


@pytest.fixture
def bash(program, emulated):
    """bash at its prompt, on a new terminal; skipped without bash, and
    under an emulator, whose process is the one bash runs."""
    if emulated:
        pytest.skip("under qemu-user bash's job is the emulator: natively it is checked")
    if shutil.which("bash") is None:
        pytest.skip("no bash here to run the program under")
    term = terminal.start(BASH, env=dict(os.environ, PS1=SHELL_PROMPT.decode(), TERM="dumb"))
    # bash runs each job in a process group of its own, which outlives bash
    # when it ends: the jobs' groups, killed whatever the case's outcome (a
    # program that a fault makes spin would otherwise go on for ever).
    term.job_groups = set()
    try:
        with term:
            term.wait_for_text(SHELL_PROMPT, SOON, "bash's prompt")
            # What "as it was" means from now on: bash's settings at its prompt.
            term.settings = termios.tcgetattr(term.slave)
            try:
                yield term
            finally:
                for pid, _ in descendants(term.child.pid):
                    job_group(term, pid)
    finally:
        for group in term.job_groups:
            try:
                os.killpg(group, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass


def job_group(term, pid):
    """Remembers the process group of `pid`, one of bash's jobs (never this
    run's own group), to be killed after the case."""
    try:
        group = os.getpgid(pid)
    except ProcessLookupError:
        return
    if group != os.getpgrp():
        term.job_groups.add(group)


def descendant(root, file):
    """The process number of the descendant of `root` that runs `file`."""
    for pid, first in descendants(root):
        if first == os.fsencode(file):
            return pid
    raise AssertionError("%s is not among bash's descendants" % file)


def descendants(root):
    """(process number, program) of every descendant of `root`."""
    children = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % entry, "rb") as stat:
                parent = int(stat.read().rsplit(b")", 1)[1].split()[1])
            with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                first = cmdline.read().split(b"\0")[0]
        except OSError:
            continue  # ended meanwhile
        children.setdefault(parent, []).append((int(entry), first))
    found, waiting = [], [root]
    while waiting:
        for pid, first in children.get(waiting.pop(), []):
            found.append((pid, first))
            waiting.append(pid)
    return found


def run_in_bash(term, command_line, file):
    """`command_line` typed at bash's prompt, the dialogue answered, the
    program (`file`) in its key wait: its process number."""
    term.type(command_line.encode() + b"\n")
    term.wait_for_text(R_PROMPT, SOON, "the first prompt")
    term.type(b"25\n9\ny\n")
    term.wait_for_text(PROMPT, SOON, "the exit question")
    term.wait_until(term.in_key_mode, AT_ONCE, "the key wait's terminal mode")
    term.read_for(0.1)
    pid = descendant(term.child.pid, file)
    job_group(term, pid)  # a hang-up may end bash before the case ends
    return pid


# Typed at bash's prompt in place of the program: runs the program (its
# arguments) and writes its exit status, as subprocess gives it, to a file
# (the first), which outlives bash. It ignores SIGHUP only once the program
# runs, so that it outlives the hang-up, and the program meets it as any
# command of bash does.
STATUS_KEEPER = r"""
import signal, subprocess, sys
child = subprocess.Popen(sys.argv[2:])
signal.signal(signal.SIGHUP, signal.SIG_IGN)
status = child.wait()
with open(sys.argv[1], "w") as out:
    out.write(str(status))
"""


@linux_only
@pytest.mark.parametrize("sighup, expected", [
    pytest.param("", -signal.SIGHUP, id="SIGHUP at its default: ended by SIGHUP"),
    pytest.param("trap '' HUP; ", 0, id="SIGHUP ignored: the end of the input, status 0"),
])
@pytest.mark.parametrize("trial", [pytest.param(trial, id="try %d" % trial)
                                   for trial in range(1, 4)])
def test_a_window_closed_under_bash(program, bash, tmp_path, sighup, expected, trial):
    """The window closed (the terminal's other side) during the key wait of
    a program that an interactive bash runs: bash, told by the hang-up,
    sends its jobs SIGHUP, and the program sees the hang-up too, in either
    order. It ends the same way every time (tried three times)."""
    status_file = tmp_path / "status"
    run_in_bash(bash, "%s%s -c '%s' %s %s" % (sighup, sys.executable, STATUS_KEEPER, status_file,
                                             program[-1]), program[-1])
    bash.hang_up()
    deadline = time.monotonic() + AT_ONCE
    while not status_file.exists() or not status_file.read_text():
        assert time.monotonic() < deadline, "still running %d s after the hang-up" % AT_ONCE
        time.sleep(0.01)
    status = int(status_file.read_text())
    assert status == expected, "exit status %d, expected %d" % (status, expected)


@linux_only
@pytest.mark.parametrize("stop", [pytest.param(STOP, id="SIGSTOP"),
                                  pytest.param(TSTP, id="SIGTSTP")])
@pytest.mark.parametrize("background", [
    pytest.param(False, id="fg"),
    pytest.param(True, id="bg stops it again, then fg"),
])
def test_stopped_and_continued_by_bash(program, bash, stop, background):
    """Stopped during the wait (bash then puts its own settings on the
    terminal) and continued by fg: the wait is in the key mode again, and a
    key ends it, status 0, the terminal as it was. Continued by bg first,
    it stops again rather than touch the terminal there."""
    pid = run_in_bash(bash, " ".join(program), program[-1])
    os.kill(pid, stop)
    bash.wait_for_text(SHELL_PROMPT, AT_ONCE, "bash's prompt after the stop")
    if background:
        bash.type(b"bg\n")
        bash.wait_for_text(SHELL_PROMPT, AT_ONCE, "bash's prompt after bg")
        bash.read_for(0.2)
        bash.type(b"\n")  # bash tells of a job's stop at its next prompt
        bash.wait_until(lambda: b"Stopped" in bash.output.rsplit(b"bg\r\n", 1)[-1], AT_ONCE,
                        "bash's word of a stop in the background")
        bash.wait_for_text(SHELL_PROMPT, AT_ONCE, "bash's prompt")
        bash.check_restored()
    bash.type(b"fg\n")
    bash.wait_until(bash.in_key_mode, AT_ONCE, "the key mode taken up again after fg")
    bash.read_for(0.1)
    bash.type(b"k")
    bash.wait_for_text(SHELL_PROMPT, AT_ONCE, "bash's prompt after the key")
    bash.type(b"echo status=$?\n")
    bash.wait_until(lambda: b"status=" in bash.output.rsplit(b"echo", 1)[-1]
                    and bash.output.endswith(SHELL_PROMPT), AT_ONCE, "the exit status")
    said = bash.output.rsplit(b"echo", 1)[-1]
    assert b"status=0" in said, "bash says %r" % said
    bash.check_restored()
