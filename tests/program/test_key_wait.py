#!/usr/bin/env python3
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
"""
import concurrent.futures
import fcntl
import os
import resource
import select
import signal
import struct
import subprocess
import sys
import termios
import time
import tty

# The harness and the expected texts, shared with the other checks.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import checks  # noqa: E402
from expected import BAD, EXIT_QUESTION, R_PROMPT, read_failure

# The exit question's last line (a terminal turns its line break into CR LF).
PROMPT = EXIT_QUESTION.rsplit(b"\n", 1)[-1]
# The limits of the waits for a state of the program, below the harness's
# one (checks.TIME_LIMIT): each is far above what the state takes
# (milliseconds natively, a fraction of a second under an emulator, a second
# or two under Wine), and short enough that a program that hangs fails its
# check soon: a planted fault often makes it hang.
WINE_CONSOLE = 60  # Wine's console host starting, the slowest
SOON = 20  # the first prompt, the exit question
AT_ONCE = 4  # what follows a key, a signal or an order at once
# After the program has ended, what it wrote and what it left unread are
# already in the terminal's queues: a short look takes them.
AFTER_THE_END = 0.05
# Wine's console draws blanks as cursor movements: the exit question's text
# after its last blanks, "(y or n) :".
WINDOWS_PROMPT = PROMPT.rstrip(b" ").rsplit(b"  ", 1)[-1]


class Terminal:
    """A pseudo-terminal with the program started on it as its session's
    controlling terminal, as a shell would."""

    def __init__(self, command, blocked_signals=(), ignored_signals=(), stdout=None,
                 job_control=False, controlling=True, nonblocking=False, typed_ahead=b"",
                 env=None):
        """`controlling`: False leaves the session without a controlling
        terminal, the pseudo-terminal only its standard streams.
        `nonblocking`: the terminal's open file made non-blocking
        (O_NONBLOCK), as a parent may leave it. `typed_ahead`: typed before
        the program starts."""
        self.master, self.slave = os.openpty()
        if nonblocking:
            os.set_blocking(self.slave, False)
        if typed_ahead:
            os.write(self.master, typed_ahead)
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        self.settings = termios.tcgetattr(self.slave)
        self.output = b""

        def in_the_child():
            if controlling:
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            # As a shell starts a program, whatever this script inherited (a
            # shell's background job ignores SIGINT and SIGQUIT).
            signal.pthread_sigmask(signal.SIG_SETMASK, [])
            for number in (signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGHUP):
                signal.signal(number, signal.SIG_DFL)
            signal.pthread_sigmask(signal.SIG_BLOCK, blocked_signals)
            for number in ignored_signals:
                signal.signal(number, signal.SIG_IGN)
            # The signals that dump core by default are sent on purpose.
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

        pass_fds = ()
        if job_control:
            self.events, events_end = os.pipe()
            orders_end, self.orders = os.pipe()
            pass_fds = (events_end, orders_end)
            command = [sys.executable, "-c", JOB_SHELL, str(events_end), str(orders_end)] + command
        self.process = subprocess.Popen(
            command, stdin=self.slave, stdout=self.slave if stdout is None else stdout,
            stderr=self.slave, start_new_session=True, preexec_fn=in_the_child, pass_fds=pass_fds,
            env=env)
        if job_control:
            os.close(events_end)
            os.close(orders_end)
            self.program = int(self.event("started"))

    def event(self, kind, seconds=AT_ONCE):
        """The job shell's next report, which must be of `kind`; its value."""
        ready, _, _ = select.select([self.events], [], [], seconds)
        assert ready, "no %r from the job shell within %d s" % (kind, seconds)
        line = b""
        while not line.endswith(b"\n"):
            byte = os.read(self.events, 1)
            assert byte, "the job shell ended before %r" % kind
            line += byte
        got, value = line.decode().split()
        assert got == kind, "the program %s (%s), expected %s" % (got, value, kind)
        return value

    def type(self, data):
        os.write(self.master, data)

    def order(self, order):
        """An order to the job shell: "fg", "bg" or "take"."""
        os.write(self.orders, order.encode() + b"\n")

    def hang_up(self):
        """Closes the terminal's other side, as closing its window does: the
        terminal hangs up."""
        os.close(self.master)
        self.master = None

    def read_for(self, seconds):
        deadline = time.monotonic() + seconds
        while (left := deadline - time.monotonic()) > 0:
            ready, _, _ = select.select([self.master], [], [], left)
            if not ready:
                break
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                break
            if not chunk:
                break
            self.output += chunk

    def wait_until(self, condition, seconds, what):
        deadline = time.monotonic() + seconds
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for " + what)
            if self.process.poll() is not None:
                self.read_for(0.1)
                if condition():
                    break
                raise AssertionError("the program ended (status %d) before %s" % (
                    self.process.returncode, what))
            self.read_for(0.02)

    def in_key_mode(self):
        lflag = termios.tcgetattr(self.slave)[3]
        return not lflag & (termios.ECHO | termios.ICANON)

    def pending_input(self):
        """Bytes typed but left unread on the terminal."""
        saved = termios.tcgetattr(self.slave)
        tty.setraw(self.slave, termios.TCSANOW)  # keeps what is queued
        data = b""
        while select.select([self.slave], [], [], AFTER_THE_END)[0]:
            data += os.read(self.slave, 1024)
        termios.tcsetattr(self.slave, termios.TCSANOW, saved)
        return data

    def close(self):
        if hasattr(self, "program"):
            try:
                os.kill(self.program, signal.SIGKILL)
            except ProcessLookupError:
                pass
            os.close(self.events)
            os.close(self.orders)
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.master is not None:
            os.close(self.master)
        os.close(self.slave)


# A shell's job control, reduced to what the stop checks need: the program in
# a process group of its own, given the terminal, with this shell (its
# parent, in the same session) waiting for it. Without such a parent its
# process group would be orphaned, and the system discards the stop signals
# sent to such a group. It reports on one pipe ("started PID", "stopped
# SIGNAL", "took 0", "ended STATUS") and takes the terminal back when the
# program stops; on the other it takes orders, one a line: "fg" or "bg"
# continue the stopped program in the foreground or the background, "take"
# takes the terminal from the running program. The program starts as a shell
# starts it: SIGPIPE and SIGXFSZ at their defaults (Python ignores them),
# SIGTTOU as this shell was given it, what was blocked or ignored kept.
JOB_SHELL = r"""
import os, signal, sys, threading
events, orders, command = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
def say(kind, value=0):
    os.write(events, b"%s %d\n" % (kind, value))
given = signal.getsignal(signal.SIGTTOU)
signal.signal(signal.SIGTTOU, signal.SIG_IGN)
program = os.fork()
if program == 0:
    os.setpgid(0, 0)
    os.tcsetpgrp(0, os.getpid())
    for number in (signal.SIGPIPE, signal.SIGXFSZ):
        signal.signal(number, signal.SIG_DFL)
    signal.signal(signal.SIGTTOU, given)
    os.execvp(command[0], command)
try:
    os.setpgid(program, program)
except OSError:
    pass  # the program has done it, and started
os.tcsetpgrp(0, program)
say(b"started", program)
def watch():
    while True:
        _, status = os.waitpid(program, os.WUNTRACED)
        if not os.WIFSTOPPED(status):
            say(b"ended", os.waitstatus_to_exitcode(status))
            os._exit(0)
        os.tcsetpgrp(0, os.getpgrp())
        say(b"stopped", os.WSTOPSIG(status))
watcher = threading.Thread(target=watch, daemon=True)
watcher.start()
with os.fdopen(orders, "rb") as lines:
    for order in lines:
        if order == b"take\n":
            os.tcsetpgrp(0, os.getpgrp())
            say(b"took")
            continue
        if order == b"fg\n":
            os.tcsetpgrp(0, program)
        try:
            os.killpg(program, signal.SIGCONT)
        except ProcessLookupError:
            pass  # ended meanwhile
watcher.join()
"""


def reach_key_wait(command, windows, blocked_signals=(), ignored_signals=(), **options):
    term = Terminal(command, blocked_signals, ignored_signals, **options)
    try:
        wait_for_the_key_wait(term, windows)
    except BaseException:
        term.close()
        raise
    return term


def wait_for_the_key_wait(term, windows):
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
        term.wait_until(lambda: term.output.endswith(PROMPT), SOON, "the exit question")
        term.wait_until(term.in_key_mode, AT_ONCE, "the key wait's terminal mode")
        # Time to reach the wait itself (a key typed before it would be taken
        # too, but then this would check keys typed ahead).
        term.read_for(0.1)
    assert term.process.poll() is None, "ended without waiting for a key"


def check_restored(term):
    assert termios.tcgetattr(term.slave) == term.settings, "terminal settings not restored"


def check_left_clean(term):
    """After the program ended on a key: the terminal as it was, and nothing
    typed left over for the shell."""
    check_restored(term)
    left = term.pending_input()
    assert left == b"", "left for the shell: %r" % left


# The program takes the bytes that follow a key's first byte within 50 ms of
# each other; the checks type them 10 ms apart, and count a try only when the
# gaps really stayed below this (a loaded machine can hold this script back).
LONGEST_GAP = 0.04


def key_ends_the_wait(command, key, windows=False, apart=False, **options):
    """`apart`: the key's bytes are typed 10 ms apart, as over a slow link.
    `options`: how the terminal is made (see Terminal)."""
    for _ in range(3):
        if key_ends_the_wait_once(command, key, windows, apart, options):
            return None
    raise AssertionError("the bytes could not be typed within %d ms of each other in three "
                         "tries: the machine is too busy for this check" % (LONGEST_GAP * 1000))


def key_ends_the_wait_once(command, key, windows, apart, options):
    """False when the bytes typed apart were held back too long to tell."""
    term = reach_key_wait(command, windows, **options)
    try:
        before = len(term.output)
        if apart:
            typed_at = []
            for byte in key:
                term.type(bytes([byte]))
                typed_at.append(time.monotonic())
                time.sleep(0.01)
            if max(b - a for a, b in zip(typed_at, typed_at[1:])) > LONGEST_GAP:
                return False
        else:
            term.type(key)
        status = term.process.wait(timeout=WINE_CONSOLE if windows else AT_ONCE)
        term.read_for(AFTER_THE_END)
        assert status == 0, "exit status %d" % status
        after = term.output[before:]
        if windows:  # the console host may still move the cursor
            assert not key.isalpha() or key not in after, "echoed the key: %r" % after
        else:
            assert after == b"", "wrote after the key: %r" % after
        check_left_clean(term)
        return True
    finally:
        term.close()


def typed_ahead(command, key, windows=False):
    """`key` typed right behind the final answer, before the program has
    reached the key wait: it ends the wait as soon as it begins."""
    term = Terminal(command)
    try:
        if windows:
            term.wait_until(term.in_key_mode, WINE_CONSOLE, "the console host's terminal mode")
            term.read_for(0.3)
            term.type(b"25\r9\ry\r" + key)
        else:
            term.wait_until(lambda: term.output.endswith(R_PROMPT), SOON, "the first prompt")
            term.type(b"25\n9\ny\n" + key)
        status = term.process.wait(timeout=WINE_CONSOLE if windows else AT_ONCE)
        term.read_for(AFTER_THE_END)
        assert status == 0, "exit status %d" % status
        if windows:
            return
        assert term.output.endswith(PROMPT), "output ends %r" % term.output[-40:]
        check_left_clean(term)
    finally:
        term.close()


def signal_during_the_wait(command, number):
    term = reach_key_wait(command, False)
    try:
        term.process.send_signal(number)
        status = term.process.wait(timeout=AT_ONCE)
        assert status == -number, "exit status %d, not killed by signal %d" % (status, number)
        check_restored(term)
    finally:
        term.close()


# The signals that end a program by default and that it can catch: POSIX's,
# Linux's own two, and a sample of the real-time ones.
ENDING_SIGNALS = [
    signal.SIGABRT, signal.SIGALRM, signal.SIGBUS, signal.SIGFPE, signal.SIGHUP, signal.SIGILL,
    signal.SIGINT, signal.SIGPIPE, signal.SIGPOLL, signal.SIGPROF, signal.SIGQUIT, signal.SIGSEGV,
    signal.SIGSYS, signal.SIGTERM, signal.SIGTRAP, signal.SIGUSR1, signal.SIGUSR2,
    signal.SIGVTALRM, signal.SIGXCPU, signal.SIGXFSZ, signal.SIGSTKFLT, signal.SIGPWR,
    signal.SIGRTMIN, signal.SIGRTMIN + 1, (signal.SIGRTMIN + signal.SIGRTMAX) // 2,
    signal.SIGRTMAX - 1, signal.SIGRTMAX]
# The kernel's real-time signals start at 32; the C library keeps those below
# its SIGRTMIN for its threads (glibc: 32 and 33), and refuses them to
# sigaction.
C_LIBRARY_SIGNALS = range(32, signal.SIGRTMIN)
# How many checks of a table run at once (see at_once): they mostly wait.
CHECKS_AT_ONCE = 10
# What qemu-user does not pass on to the program it runs.
QEMU_OWN_SIGNALS = [signal.SIGRTMIN, signal.SIGRTMIN + 1]



def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return "SIGRTMIN+%d" % (number - signal.SIGRTMIN)


def at_once(cases, workers=CHECKS_AT_ONCE):
    """Runs the (name, check) pairs several at once, each on a terminal of
    its own (the checks mostly wait): fails naming each that failed, with
    its reason."""
    def one(case):
        name, check = case
        try:
            check()
            return None
        except Exception as error:  # reported below, with the others
            return "%s: %s" % (name, error)

    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        failures = [failure for failure in pool.map(one, cases) if failure]
    assert not failures, "\n  ".join(failures)
    return "%d checks" % len(cases)


def signal_just_after_a_key(command):
    """SIGTERM sent 10 ms after a key, while the program waits for the key's
    trailing bytes: the key has been taken, and the signal still ends the
    program once the terminal is restored (a signal caught then is not
    lost). Tried again, up to three times, when this script was held back
    past the 50 ms that the program waits for trailing bytes."""
    for _ in range(3):
        term = reach_key_wait(command, False)
        try:
            term.type(b"k")
            typed = time.monotonic()
            time.sleep(0.01)
            term.process.send_signal(signal.SIGTERM)
            if time.monotonic() - typed > LONGEST_GAP:
                continue
            status = term.process.wait(timeout=AT_ONCE)
            assert status == -signal.SIGTERM, \
                "exit status %d, not killed by SIGTERM: the signal was lost" % status
            check_left_clean(term)
            return None
        finally:
            term.close()
    raise AssertionError("the signal could not be sent within %d ms of the key in three "
                         "tries: the machine is too busy for this check" % (LONGEST_GAP * 1000))


# What a step of a job-control session must lead to (see job_session).
def stopped(number):
    return ("stopped", number)


def ended(status):
    return ("ended", status)


WAITING = ("waiting", None)  # in the key mode, waiting for the key
TOOK = ("took", 0)  # the job shell has the terminal
READ_ERROR = read_failure("Input/output error").replace(b"\n", b"\r\n")


def job_session(command, steps, blocked_signals=(), ignored_signals=()):
    """The program started by the job shell, its dialogue answered, and then
    each step in turn: (what is done, what it must lead to). What is done is
    a signal sent to the program, an order to the job shell ("fg", "bg",
    "take") or "key", a key typed; it leads to stopped(SIGNAL), WAITING,
    TOOK or ended(STATUS). Whenever the program is stopped or has ended, the
    terminal's settings are as they were before it: it never leaves them
    changed while stopped, nor touches them in the background. Ended with
    status 1, it has said why: a read error."""
    term = Terminal(command, blocked_signals, ignored_signals, job_control=True)
    done = []
    try:
        wait_for_the_key_wait(term, False)
        for action, (kind, value) in steps:
            done.append(action if isinstance(action, str) else signal_name(action))
            try:
                if action == "key":
                    term.type(b"k")
                elif isinstance(action, str):
                    term.order(action)
                else:
                    os.kill(term.program, action)
                if kind == "waiting":
                    term.wait_until(term.in_key_mode, AT_ONCE, "the key mode taken up again")
                    continue
                got = int(term.event(kind))
                if kind == "stopped":
                    assert got == value, "stopped by %s" % signal_name(got)
                elif kind == "ended":
                    assert got == value, "exit status %d" % got
                if kind != "took":
                    check_restored(term)
                if kind == "ended" and value == 1:
                    term.read_for(AFTER_THE_END)
                    assert term.output.endswith(READ_ERROR), \
                        "the terminal shows %r, not the read error" % term.output[-80:]
                elif kind == "ended" and action == "key":
                    check_left_clean(term)
            except AssertionError as error:
                changed = termios.tcgetattr(term.slave) != term.settings
                raise AssertionError("after %s: %s%s" % (
                    ", ".join(done), error,
                    " (the terminal's settings changed)" if changed else "")) from None
    finally:
        term.close()


def signal_without_effect(command, number, how=None):
    """`number` sent during the wait ends nothing, and the wait ends on a key
    as usual: the parent blocked or ignored it (`how`); its default action
    neither ends nor stops a program (SIGWINCH, also sent by the terminal
    when its window is resized: `how` "resized"); or, for a stop signal, no
    shell can continue the program (its process group is orphaned), so the
    system discards the stop."""
    term = reach_key_wait(command, False,
                          blocked_signals={number} if how == "blocked" else (),
                          ignored_signals={number} if how == "ignored" else ())
    try:
        if how == "resized":
            fcntl.ioctl(term.master, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
        else:
            term.process.send_signal(number)
        term.read_for(0.3)
        assert term.process.poll() is None, "the wait ended on %s%s" % (
            signal_name(number), ", which was %s" % how if how else "")
        term.wait_until(term.in_key_mode, AT_ONCE, "the key mode, kept or taken up again")
        term.type(b"k")
        status = term.process.wait(timeout=AT_ONCE)
        assert status == 0, "exit status %d" % status
        check_left_clean(term)
    finally:
        term.close()


def wait_with_output_redirected(command):
    """Standard input a terminal, standard output a pipe: the program still
    waits for a key at the terminal, and writes the whole dialogue to the pipe."""
    read_end, write_end = os.pipe()
    term = Terminal(command, stdout=write_end)
    os.close(write_end)
    try:
        term.type(b"25\n9\ny\n")
        term.wait_until(term.in_key_mode, AT_ONCE, "the key wait's terminal mode")
        assert term.process.poll() is None, "ended without waiting for a key"
        term.type(b"k")
        status = term.process.wait(timeout=AT_ONCE)
        assert status == 0, "exit status %d" % status
        check_restored(term)
        written = b""
        while chunk := os.read(read_end, 65536):
            written += chunk
        assert written.endswith(b"\n" + BAD + EXIT_QUESTION), \
            "standard output ends %r" % written[-60:]
    finally:
        os.close(read_end)
        term.close()


def ctrl_d_at_a_prompt(command):
    """Ctrl-D at the first prompt ends the input: a line break, status 0, no
    key wait."""
    term = Terminal(command)
    try:
        term.wait_until(lambda: term.output.endswith(R_PROMPT), SOON, "the first prompt")
        term.type(b"\x04")
        status = term.process.wait(timeout=AT_ONCE)
        term.read_for(AFTER_THE_END)
        assert status == 0, "exit status %d" % status
        assert term.output.endswith(R_PROMPT + b"\r\n"), "output ends %r" % term.output[-30:]
        check_restored(term)
    finally:
        term.close()


def ctrl_c_at_a_prompt(command):
    """Ctrl-C at a prompt ends the program as SIGINT does (130 in a shell)."""
    term = Terminal(command)
    try:
        term.wait_until(lambda: term.output.endswith(R_PROMPT), SOON, "the first prompt")
        term.type(b"25\n\x03")
        status = term.process.wait(timeout=AT_ONCE)
        assert status == -signal.SIGINT, "exit status %d, not ended by SIGINT" % status
    finally:
        term.close()


def no_wait_on_a_pipe(command, windows=False):
    """Standard input a pipe that stays open after the answers (its writer
    does not close it): the program ends on the final answer. One that
    waited for a key there would wait for ever: once the exit question is
    out, it must end at once."""
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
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
        checks.kill(process)
        process.wait()
        for pipe in (process.stdin, process.stdout, process.stderr):
            pipe.close()


def hang_up(command, sighup, after_a_key=False):
    """The terminal hangs up during the wait (its window closed). SIGHUP at
    its default (`sighup`) ends the program; ignored, the hang-up is the end
    of the input: the wait ends, status 0, rather than spin on reads of no
    byte. `after_a_key`: the hang-up comes while the program takes a key's
    trailing bytes (when this script is not held back)."""
    term = reach_key_wait(command, False,
                          ignored_signals={signal.SIGHUP} if sighup == "ignored" else ())
    try:
        if after_a_key:
            term.type(b"k")
            time.sleep(0.01)
        term.hang_up()
        try:
            status = term.process.wait(timeout=AT_ONCE)
        except subprocess.TimeoutExpired:
            raise AssertionError("still running %d s after the hang-up" % AT_ONCE) from None
        expected = -signal.SIGHUP if sighup == "default" else 0
        assert status == expected, "exit status %d, expected %d" % (status, expected)
    finally:
        term.close()


def kept_by_the_c_library(command, number):
    """A signal that the C library keeps for itself (glibc: 32 and 33, below
    SIGRTMIN) cannot be caught: as the user's guide says, it ends the
    program at once, like SIGKILL, the terminal left as the wait set it."""
    term = reach_key_wait(command, False)
    try:
        term.process.send_signal(number)
        status = term.process.wait(timeout=AT_ONCE)
        assert status == -number, "exit status %d, not killed by signal %d" % (status, number)
        assert term.in_key_mode(), "the terminal's settings put back: the guide says otherwise"
    finally:
        term.close()


def try_again_at_the_key(command, io_plan):
    """Standard input a terminal that the parent made non-blocking, whose
    reads at the key answer "try again" three times first (tests/program/io_plan.cpp,
    loaded with LD_PRELOAD; the answers typed ahead, so that the dialogue
    reads one line a read): the wait goes on, and takes the key."""
    environment = dict(os.environ, LD_PRELOAD=io_plan, PERCENTILE_READ_PLAN=(
        "64,64,64,eagain,eagain,eagain"))
    # A sanitizer's runtime would rather come first than the plan.
    environment["ASAN_OPTIONS"] = ":".join(
        filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    term = Terminal(command, nonblocking=True, typed_ahead=b"25\n9\ny\n", env=environment)
    try:
        term.wait_until(lambda: term.output.endswith(PROMPT), SOON, "the exit question")
        term.wait_until(term.in_key_mode, AT_ONCE, "the key wait's terminal mode")
        term.read_for(0.1)
        assert term.process.poll() is None, "ended without waiting for a key"
        term.type(b"k")
        status = term.process.wait(timeout=AT_ONCE)
        term.read_for(AFTER_THE_END)
        assert status == 0, "exit status %d, the terminal shows %r" % (status, term.output[-80:])
        check_left_clean(term)
    finally:
        term.close()


def main():
    def options(parser):
        parser.add_argument(
            "--windows-console", action="store_true",
            help="COMMAND runs the Windows program under Wine, whose console host puts the "
                 "terminal in raw mode a moment after the start and echoes the entries itself; "
                 "the checks then wait for that mode before typing")
        parser.add_argument(
            "--emulated", action="store_true",
            help="COMMAND runs the program under qemu-user, which keeps the host's first two "
                 "real-time signals for itself: those are listed as skipped")
        parser.add_argument(
            "--io-plan", metavar="LIBRARY",
            help="tests/program/io_plan.cpp built as a library that LD_PRELOAD can load into the "
                 "program: with it, a read at the key answers \"try again\"; without it, "
                 "that check is listed as skipped")
    args = checks.arguments(__doc__, options)
    command = args.command
    if args.windows_console:
        def wine_key(typed):
            return lambda: key_ends_the_wait(command, typed, True)

        # Each check waits seconds for Wine's console: all of them at once.
        # Whether an arrow's second code was taken cannot be seen here: a code
        # left unread stays inside Wine's console, not on the pseudo-terminal
        # (natively, "an arrow key" of the keys' table sees it).
        checks.run_checks([
            ("a letter, a key typed ahead, Enter, an arrow, Ctrl-C, Ctrl-D, several keys at "
             "once: each ends the wait", lambda: at_once([
                 ("a letter, no Enter needed", wine_key(b"k")),
                 ("a key typed ahead ends the wait as it begins",
                  lambda: typed_ahead(command, b"k", True)),
                 ("Enter", wine_key(b"\r")), ("an arrow key", wine_key(b"\x1b[A")),
                 ("Ctrl-C", wine_key(b"\x03")), ("Ctrl-D", wine_key(b"\x04")),
                 ("several keys at once", wine_key(b"abc"))], workers=7)),
            ("no wait when standard input is a pipe, kept open",
             lambda: no_wait_on_a_pipe(command, True)),
        ])
        return

    def key(typed):
        return lambda: key_ends_the_wait(command, typed)

    def signal_during(number):
        return lambda: signal_during_the_wait(command, number)

    left_to_the_emulator = QEMU_OWN_SIGNALS if args.emulated else []

    def signal_kept(number, how=None):
        return lambda: signal_without_effect(command, number, how)

    def session(steps, blocked=(), ignored=()):
        return lambda: job_session(command, steps, blocked, ignored)

    tstp, ttin, ttou = signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU
    # A check that cannot be made here is listed apart, as skipped, rather
    # than as a row of a table.
    not_here = []
    try_again = []
    try_again_name = "a read at the key that a non-blocking terminal answers \"try again\" is " \
                     "waited on"
    if args.io_plan:
        try_again = [(try_again_name, lambda: try_again_at_the_key(command, args.io_plan))]
    else:
        not_here.append((try_again_name, checks.skipped(
            "the plan of reads (tests/program/io_plan.cpp) is loaded only into a native program: "
            "natively it is checked")))

    if args.emulated:
        kept_signals = checks.skipped("under qemu-user these host signals are the emulator's "
                                      "C library's, not the program's; natively it is checked")
    else:
        kept_signals = lambda: at_once([  # noqa: E731
            (str(number), lambda number=number: kept_by_the_c_library(command, number))
            for number in C_LIBRARY_SIGNALS])

    # A few quick checks and those that time what they type first, each alone
    # (nothing else may hold the typist back), then tables of the others, each
    # several at once: a fault in the key wait is then found within seconds
    # (scripts/plant-faults stops at the first failure).
    checks.run_checks([
        ("a letter, no Enter needed", key(b"k")),
        ("Ctrl-C counts as a key", key(b"\x03")),
        ("an arrow key whose bytes arrive apart, taken whole",
         lambda: key_ends_the_wait(command, b"\x1b[A", apart=True)),
        ("a function key whose bytes arrive apart, taken whole",
         lambda: key_ends_the_wait(command, b"\x1b[15~", apart=True)),
        ("a signal that comes as a key's bytes are taken still ends the program",
         lambda: signal_just_after_a_key(command)),
        ("stops and continues in every order, SIGTTOU or SIGTTIN blocked or ignored: the "
         "terminal as it was while stopped, never touched in the background", lambda: at_once([
             ("SIGTSTP during the wait restores the terminal while stopped, then the wait goes "
              "on", session([(tstp, stopped(tstp)), ("fg", WAITING), ("key", ended(0))])),
             ("SIGTSTP, then continued in the background: stopped again by SIGTTOU",
              session([(tstp, stopped(tstp)), ("bg", stopped(ttou)), ("fg", WAITING),
                       ("key", ended(0))])),
             ("SIGTSTP, then continued in the background twice: the wait ends there",
              session([(tstp, stopped(tstp)), ("bg", stopped(ttou)), ("bg", ended(0))])),
             ("SIGTSTP, fg, SIGTSTP again, fg", session([
                 (tstp, stopped(tstp)), ("fg", WAITING), (tstp, stopped(tstp)),
                 ("fg", WAITING), ("key", ended(0))])),
             ("SIGTTIN, fg", session([(ttin, stopped(ttin)), ("fg", WAITING),
                                       ("key", ended(0))])),
             ("SIGTTOU, fg", session([(ttou, stopped(ttou)), ("fg", WAITING),
                                       ("key", ended(0))])),
             ("SIGTTOU blocked: SIGTSTP, bg stops by SIGTTIN, fg", session(
                 [(tstp, stopped(tstp)), ("bg", stopped(ttin)), ("fg", WAITING),
                  ("key", ended(0))], blocked=[ttou])),
             ("SIGTTOU ignored: SIGTSTP, bg stops by SIGTTIN, fg", session(
                 [(tstp, stopped(tstp)), ("bg", stopped(ttin)), ("fg", WAITING),
                  ("key", ended(0))], ignored=[ttou])),
             ("SIGTTOU ignored: SIGTSTP, bg, bg again ends the wait", session(
                 [(tstp, stopped(tstp)), ("bg", stopped(ttin)), ("bg", ended(0))],
                 ignored=[ttou])),
             ("SIGTTOU and SIGTTIN ignored: SIGTSTP, bg ends the wait", session(
                 [(tstp, stopped(tstp)), ("bg", ended(0))], ignored=[ttou, ttin])),
             ("SIGTTOU and SIGTTIN blocked: SIGTSTP, bg ends the wait", session(
                 [(tstp, stopped(tstp)), ("bg", ended(0))], blocked=[ttou, ttin])),
             ("started by a shell as one of its commands (sh -c), not its own process group, "
              "the program waits", lambda: job_session(
                  ["sh", "-c", '"$@"; exit', "sh"] + command, [("key", ended(0))])),
             ("a read error during the wait (the terminal taken by another process group, "
              "SIGTTIN ignored) is reported: status 1",
              session([("take", TOOK), ("key", ended(1))], ignored=[ttin])),
             ("the terminal taken by another process group during the wait: a key typed "
              "there stops the program by SIGTTIN, and fg gives it that key",
              session([("take", TOOK), ("key", stopped(ttin)), ("fg", ended(0))]))])),
        ("standard input and output: a pipe, a redirection, a terminal not controlling, a "
         "hang-up, a non-blocking terminal; the prompts before the wait", lambda: at_once([
             ("no wait when standard input is a pipe, kept open",
              lambda: no_wait_on_a_pipe(command)),
             ("a wait with standard output redirected",
              lambda: wait_with_output_redirected(command)),
             ("a wait at a terminal that is standard input but not the controlling one",
              lambda: key_ends_the_wait(command, b"k", controlling=False)),
             ("a hang-up during the wait, SIGHUP ignored, is the end of the input: status 0",
              lambda: hang_up(command, "ignored")),
             ("a hang-up right after a key, SIGHUP ignored",
              lambda: hang_up(command, "ignored", after_a_key=True)),
             ("a hang-up, SIGHUP at its default, ends the program",
              lambda: hang_up(command, "default")),
             ("a key typed ahead ends the wait as it begins", lambda: typed_ahead(command, b"k")),
             ("Ctrl-D at a prompt ends the input", lambda: ctrl_d_at_a_prompt(command)),
             ("Ctrl-C at a prompt ends the program", lambda: ctrl_c_at_a_prompt(command))]
            + try_again)),
        ("signals that must change nothing: blocked or ignored by the parent, or ones whose "
         "default neither ends nor stops a program", lambda: at_once([
            ("a window resize leaves the wait going on",
             signal_kept(signal.SIGWINCH, "resized")),
            ("a stop signal that the system discards leaves the wait going on",
             signal_kept(signal.SIGTSTP)),
            ("SIGTERM blocked", signal_kept(signal.SIGTERM, "blocked")),
            ("SIGTERM ignored", signal_kept(signal.SIGTERM, "ignored")),
            ("SIGINT blocked", signal_kept(signal.SIGINT, "blocked")),
            ("SIGHUP ignored", signal_kept(signal.SIGHUP, "ignored")),
            ("SIGWINCH", signal_kept(signal.SIGWINCH)), ("SIGCHLD", signal_kept(signal.SIGCHLD)),
            ("SIGURG", signal_kept(signal.SIGURG)), ("SIGCONT", signal_kept(signal.SIGCONT))])),
        ("SIGINT during the wait restores the terminal", signal_during(signal.SIGINT)),
        ("every other key ends the wait, taken whole", lambda: at_once([
            ("Enter", key(b"\r")), ("the space bar", key(b" ")), ("Escape alone", key(b"\x1b")),
            ("an arrow key", key(b"\x1b[A")), ("a function key", key(b"\x1b[15~")),
            ("a two-byte character", key("é".encode())),
            ("several keys at once", key(b"abc")),
            ("several keys typed ahead", lambda: typed_ahead(command, b"abc\x1b[A")),
            ("Ctrl-D", key(b"\x04")), ("Ctrl-Z", key(b"\x1a")), ("Ctrl-\\", key(b"\x1c")),
            ("Ctrl-S", key(b"\x13")), ("Ctrl-V", key(b"\x16")), ("Backspace", key(b"\x7f"))])),
        ("the signals that the C library keeps for itself end the program at once, the "
         "terminal left as the wait set it", kept_signals),
    ] + not_here + [
        ("%s during the wait restores the terminal, then ends the program" % signal_name(number),
          checks.skipped("qemu-user keeps this host signal for itself and does not pass it on; "
                         "natively it is checked"))
         for number in left_to_the_emulator
    ] + [("every other signal that ends a program restores the terminal first, then ends it",
          lambda: at_once([(signal_name(number), signal_during(number))
                           for number in ENDING_SIGNALS
                           if number != signal.SIGINT and number not in left_to_the_emulator]))])


if __name__ == "__main__":
    main()
