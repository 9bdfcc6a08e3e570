"""The program at a real pseudo-terminal, for the checks of its key wait.

Most terminals are made by pexpect: the program started on a new
pseudo-terminal as its session's controlling terminal, as a shell would
(start()). pexpect cannot make the few others (start_own()): a terminal
that is standard input but not the controlling one, standard output
elsewhere, a terminal whose open file is non-blocking, or keys typed before
the program starts. Both kinds are the same Terminal to a check: what the
program wrote (output), keys typed (type), its terminal's settings
(in_key_mode, restored), what it left unread (pending_input), its end
(wait). JobShell adds a shell's job control.
"""
import fcntl
import io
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

import pexpect
import pexpect.fdpexpect
import ptyprocess

import processes

# The limits of the waits for a state of the program, below the one of a
# command (processes.TIME_LIMIT): each is far above what the state takes
# (milliseconds natively, a fraction of a second under an emulator, a
# second or two under Wine), and short enough that a program that hangs
# fails its check soon: a planted fault often makes it hang.
WINE_CONSOLE = 60  # Wine's console host starting, the slowest
SOON = 20  # the first prompt, the exit question
AT_ONCE = 4  # what follows a key, a signal or an order at once
# After the program has ended, what it wrote and what it left unread are
# already in the terminal's queues: a short look takes them.
AFTER_THE_END = 0.05

ROWS, COLUMNS = 24, 80
# Linux's kernel-private TIOCGPTPEER: the other side of a pseudo-terminal,
# opened from its master (pexpect keeps only the master).
TIOCGPTPEER = 0x5441


def fresh_settings():
    """A new pseudo-terminal's settings: those of every terminal made here
    before the program changes them."""
    master, slave = os.openpty()
    try:
        return termios.tcgetattr(slave)
    finally:
        os.close(master)
        os.close(slave)


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return "SIGRTMIN+%d" % (number - signal.SIGRTMIN)


def as_a_shell_starts(blocked_signals=(), ignored_signals=()):
    """What runs in the child before the program: the signals as a shell
    leaves them to a command, whatever this process inherited (a shell's
    background job ignores SIGINT and SIGQUIT; Python ignores SIGPIPE and
    SIGXFSZ), then blocked or ignored what the case says; no core dumps
    (the signals that dump core are sent on purpose)."""
    def in_the_child():
        signal.pthread_sigmask(signal.SIG_SETMASK, [])
        for number in (signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGHUP,
                       signal.SIGPIPE, signal.SIGXFSZ):
            signal.signal(number, signal.SIG_DFL)
        signal.pthread_sigmask(signal.SIG_BLOCK, blocked_signals)
        for number in ignored_signals:
            signal.signal(number, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    return in_the_child


class _Spawn(pexpect.spawn):
    """pexpect.spawn, with descriptors passed on to the child (its
    PtyProcess can; pexpect.spawn does not ask it to)."""

    def __init__(self, command, pass_fds=(), **options):
        self._pass_fds = pass_fds
        super().__init__(command[0], command[1:], **options)

    def _spawnpty(self, args, **options):
        return ptyprocess.PtyProcess.spawn(args, pass_fds=self._pass_fds, **options)


class Terminal:
    """A pseudo-terminal with the program on it (see start, start_own)."""

    def __init__(self, reader, master, slave, settings):
        self.reader, self.master, self.slave, self.settings = reader, master, slave, settings
        self._output = io.BytesIO()
        reader.logfile_read = self._output  # every byte read, by any means

    @property
    def output(self):
        """All that the terminal has shown so far."""
        return self._output.getvalue()

    # What the kinds of terminals do differently.
    def status(self):
        """None while the program runs; then its exit status, minus the
        signal's number when a signal ended it (as subprocess gives it)."""
        raise NotImplementedError

    def send_signal(self, number):
        raise NotImplementedError

    def _kill(self):
        raise NotImplementedError

    def type(self, data):
        os.write(self.master, data)

    def resize(self, rows, columns):
        """As the window is resized: the terminal sends SIGWINCH."""
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def read_for(self, seconds):
        """Takes what the terminal shows for `seconds`, or until it shows
        nothing more for that long."""
        deadline = time.monotonic() + seconds
        while (left := deadline - time.monotonic()) > 0:
            try:
                self.reader.read_nonblocking(4096, timeout=left)
            except pexpect.TIMEOUT:
                return
            except pexpect.EOF:
                # Nothing there now, and the process that pexpect started has
                # ended: what it started may still write.
                time.sleep(min(left, 0.01))

    def wait_until(self, condition, seconds, what):
        deadline = time.monotonic() + seconds
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError("timed out after %g s waiting for %s; the terminal shows "
                                     "%r" % (seconds, what, self.output[-80:]))
            if self.status() is not None:
                self.read_for(0.1)
                if condition():
                    break
                raise AssertionError("the program ended (status %d) before %s; the terminal "
                                     "shows %r" % (self.status(), what, self.output[-80:]))
            self.read_for(0.02)

    def wait_for_text(self, text, seconds, what):
        """Until the terminal's output ends with `text`."""
        self.wait_until(lambda: self.output.endswith(text), seconds, what)

    def wait(self, seconds, after="the last step"):
        """The program's exit status, once it has ended: it must within
        `seconds` (`after`: what should have ended it)."""
        deadline = time.monotonic() + seconds
        while (status := self.status()) is None:
            if time.monotonic() > deadline:
                raise AssertionError("still running %g s after %s" % (seconds, after))
            time.sleep(0.005)
        return status

    def in_key_mode(self):
        lflag = termios.tcgetattr(self.slave)[3]
        return not lflag & (termios.ECHO | termios.ICANON)

    def changed_settings(self):
        """The terminal's settings that differ from those it had before the
        program, as readable names; empty when none does."""
        now = termios.tcgetattr(self.slave)
        names = ("input flags", "output flags", "control flags", "local flags", "input speed",
                 "output speed", "control characters")
        return [name for name, was, is_now in zip(names, self.settings, now) if was != is_now]

    def check_restored(self):
        changed = self.changed_settings()
        assert not changed, "terminal settings not restored: %s changed" % ", ".join(changed)

    def pending_input(self):
        """Bytes typed but left unread on the terminal."""
        saved = termios.tcgetattr(self.slave)
        tty.setraw(self.slave, termios.TCSANOW)  # keeps what is queued
        data = b""
        while select.select([self.slave], [], [], AFTER_THE_END)[0]:
            data += os.read(self.slave, 1024)
        termios.tcsetattr(self.slave, termios.TCSANOW, saved)
        return data

    def check_left_clean(self):
        """After the program ended on a key: the terminal as it was, and
        nothing typed left over for the shell."""
        self.check_restored()
        left = self.pending_input()
        assert left == b"", "left for the shell: %r" % left

    def close(self):
        if self.status() is None:
            self._kill()
        os.close(self.slave)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


class _Spawned(Terminal):
    """Made by pexpect, the controlling terminal of the program's session."""

    def __init__(self, child, settings):
        slave = fcntl.ioctl(child.child_fd, TIOCGPTPEER, os.O_RDWR | os.O_NOCTTY)
        os.set_inheritable(slave, False)
        super().__init__(child, child.child_fd, slave, settings)
        self.child = child
        child.ptyproc.delayafterclose = 0

    def status(self):
        if self.child.isalive():
            return None
        if self.child.signalstatus is not None:
            return -self.child.signalstatus
        return self.child.exitstatus

    def send_signal(self, number):
        os.kill(self.child.pid, number)

    def hang_up(self):
        """Closes the terminal's other side, as closing its window does: the
        terminal hangs up. (pexpect's own close would also end the program.)"""
        self.child.ptyproc.fileobj.close()

    def _kill(self):
        try:
            os.killpg(self.child.pid, signal.SIGKILL)  # it leads its own session
        except ProcessLookupError:
            pass
        self.child.wait()

    def close(self):
        super().close()
        self.child.close()


class _Own(Terminal):
    """Made here: a Popen on a pseudo-terminal from os.openpty()."""

    def __init__(self, process, master, slave, settings):
        super().__init__(pexpect.fdpexpect.fdspawn(master), master, slave, settings)
        self.process = process

    def status(self):
        return self.process.poll()

    def send_signal(self, number):
        self.process.send_signal(number)

    def _kill(self):
        processes.kill(self.process)
        self.process.wait()

    def close(self):
        super().close()
        os.close(self.master)


def start(command, blocked_signals=(), ignored_signals=(), env=None, pass_fds=()):
    """The program started by pexpect on a new pseudo-terminal, its
    session's controlling terminal, as a shell starts it."""
    settings = fresh_settings()
    child = _Spawn(command, pass_fds=pass_fds, env=env, dimensions=(ROWS, COLUMNS),
                   timeout=processes.TIME_LIMIT,
                   preexec_fn=as_a_shell_starts(blocked_signals, ignored_signals))
    child.delaybeforesend = None  # keys typed when said, not 50 ms later
    return _Spawned(child, settings)


def start_own(command, stdout=None, controlling=True, nonblocking=False, typed_ahead=b"",
              env=None):
    """The program on a pseudo-terminal made here, for what pexpect cannot
    make: `stdout` elsewhere than the terminal; `controlling` False, the
    session without a controlling terminal, the pseudo-terminal only its
    standard streams; `nonblocking`, the terminal's open file made
    non-blocking (O_NONBLOCK), as a parent may leave it; `typed_ahead`,
    typed before the program starts."""
    master, slave = os.openpty()
    if nonblocking:
        os.set_blocking(slave, False)
    if typed_ahead:
        os.write(master, typed_ahead)
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    settings = termios.tcgetattr(slave)
    shell_like = as_a_shell_starts()

    def in_the_child():
        if controlling:
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        shell_like()

    process = subprocess.Popen(
        command, stdin=slave, stdout=slave if stdout is None else stdout, stderr=slave,
        start_new_session=True, preexec_fn=in_the_child, env=env)
    return _Own(process, master, slave, settings)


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


class JobShell:
    """The program started under JOB_SHELL on a terminal of pexpect's:
    `terminal` is that Terminal, `program` the program's process number."""

    def __init__(self, command, blocked_signals=(), ignored_signals=()):
        self.events, events_end = os.pipe()
        orders_end, self.orders = os.pipe()
        for end in (events_end, orders_end):
            os.set_inheritable(end, True)  # PtyProcess keeps them open, not across exec
        try:
            self.terminal = start(
                [sys.executable, "-c", JOB_SHELL, str(events_end), str(orders_end)] + command,
                blocked_signals, ignored_signals, pass_fds=(events_end, orders_end))
        except BaseException:
            for end in (self.events, self.orders):
                os.close(end)
            raise
        finally:
            os.close(events_end)
            os.close(orders_end)
        self.program = None
        try:
            self.program = int(self.event("started"))
        except BaseException:
            self.close()
            raise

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

    def order(self, order):
        """An order to the job shell: "fg", "bg" or "take"."""
        os.write(self.orders, order.encode() + b"\n")

    def signal(self, number):
        os.kill(self.program, number)

    def close(self):
        if self.program is not None:
            try:
                os.kill(self.program, signal.SIGKILL)
            except ProcessLookupError:
                pass
        os.close(self.events)
        os.close(self.orders)
        self.terminal.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
