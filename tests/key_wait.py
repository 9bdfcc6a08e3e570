#!/usr/bin/env python3
"""The final key wait, in a real pseudo-terminal: no echo, one key without
Enter (Ctrl-C and multi-byte keys included) taken whole, the terminal's
settings restored in every case, and no wait at all when standard input is a
pipe.

usage: key_wait.py [--windows-console] COMMAND...

--windows-console: COMMAND runs the Windows program under Wine, whose console
host puts the terminal in raw mode a moment after the start and echoes the
entries itself; the checks then wait for that mode before typing.
"""
import fcntl
import os
import select
import signal
import struct
import subprocess
import sys
import termios
import time
import tty

from checks import run_checks

PROMPT = b"(y or n) : "
# Wine's console draws the prompt's trailing blank as a cursor movement.
WINDOWS_PROMPT = b"(y or n) :"


class Terminal:
    """A pseudo-terminal with the program started on it as its session's
    controlling terminal, as a shell would."""

    def __init__(self, command, blocked_signals=()):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        self.settings = termios.tcgetattr(self.slave)
        self.output = b""

        def in_the_child():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            signal.pthread_sigmask(signal.SIG_BLOCK, blocked_signals)

        self.process = subprocess.Popen(
            command, stdin=self.slave, stdout=self.slave, stderr=self.slave,
            start_new_session=True, preexec_fn=in_the_child)

    def type(self, data):
        os.write(self.master, data)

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
            self.read_for(0.02)

    def in_key_mode(self):
        lflag = termios.tcgetattr(self.slave)[3]
        return not lflag & (termios.ECHO | termios.ICANON)

    def pending_input(self):
        """Bytes typed but left unread on the terminal."""
        saved = termios.tcgetattr(self.slave)
        tty.setraw(self.slave, termios.TCSANOW)  # keeps what is queued
        data = b""
        while select.select([self.slave], [], [], 0.2)[0]:
            data += os.read(self.slave, 1024)
        termios.tcsetattr(self.slave, termios.TCSANOW, saved)
        return data

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)
        os.close(self.slave)


def reach_key_wait(command, windows, blocked_signals=()):
    term = Terminal(command, blocked_signals)
    try:
        wait_for_the_key_wait(term, windows)
    except BaseException:
        term.close()
        raise
    return term


def wait_for_the_key_wait(term, windows):
    if windows:
        term.wait_until(term.in_key_mode, 60, "the console host's terminal mode")
        term.read_for(0.3)
        term.type(b"25\r9\ry\r")
        term.wait_until(lambda: WINDOWS_PROMPT in term.output and
                        b"y\r" in term.output.rsplit(WINDOWS_PROMPT, 1)[1],
                        60, "the exit question and the echo of y")
        term.read_for(1.0)
    else:
        term.type(b"25\n9\ny\n")
        term.wait_until(lambda: term.output.endswith(PROMPT), 20, "the exit question")
        term.wait_until(term.in_key_mode, 20, "the key wait's terminal mode")
        term.read_for(0.3)
    assert term.process.poll() is None, "ended without waiting for a key"


def check_restored(term):
    assert termios.tcgetattr(term.slave) == term.settings, "terminal settings not restored"


def key_ends_the_wait(command, key, windows=False):
    term = reach_key_wait(command, windows)
    try:
        before = len(term.output)
        term.type(key)
        status = term.process.wait(timeout=10)
        term.read_for(0.2)
        assert status == 0, "exit status %d" % status
        after = term.output[before:]
        if windows:  # the console host may still move the cursor
            assert not key.isalpha() or key not in after, "echoed the key: %r" % after
        else:
            assert after == b"", "wrote after the key: %r" % after
        check_restored(term)
        left = term.pending_input()
        assert left == b"", "left for the shell: %r" % left
    finally:
        term.close()


def signal_during_the_wait(command, number):
    term = reach_key_wait(command, False)
    try:
        term.process.send_signal(number)
        status = term.process.wait(timeout=10)
        assert status == -number, "exit status %d, not killed by signal %d" % (status, number)
        check_restored(term)
    finally:
        term.close()


def blocked_signal_stays_blocked(command, number):
    """A signal that the parent blocked is not delivered during the wait, nor
    after it: the program ends normally on the key."""
    term = reach_key_wait(command, False, blocked_signals={number})
    try:
        term.process.send_signal(number)
        term.read_for(0.5)
        assert term.process.poll() is None, "ended by signal %d, which was blocked" % number
        term.type(b"k")
        status = term.process.wait(timeout=10)
        assert status == 0, "exit status %d" % status
        check_restored(term)
    finally:
        term.close()


def no_wait_on_a_pipe(command):
    run = subprocess.run(command, input=b"25 9 y\n", capture_output=True, timeout=60)
    assert run.returncode == 0, "exit status %d" % run.returncode
    assert run.stdout.endswith(PROMPT)


def main():
    command = sys.argv[1:]
    windows = bool(command) and command[0] == "--windows-console"
    if windows:
        command = command[1:]
    if not command:
        sys.exit(__doc__)
    if windows:
        checks = [
            ("a letter, no Enter needed", lambda: key_ends_the_wait(command, b"k", True)),
            ("Enter", lambda: key_ends_the_wait(command, b"\r", True)),
            ("an arrow key, taken whole", lambda: key_ends_the_wait(command, b"\x1b[A", True)),
            ("Ctrl-C counts as a key", lambda: key_ends_the_wait(command, b"\x03", True)),
            ("no wait when standard input is a pipe", lambda: no_wait_on_a_pipe(command)),
        ]
        run_checks(checks)
        return
    checks = [
        ("a letter, no Enter needed", lambda: key_ends_the_wait(command, b"k")),
        ("Enter", lambda: key_ends_the_wait(command, b"\r")),
        ("an arrow key, taken whole", lambda: key_ends_the_wait(command, b"\x1b[A")),
        ("a function key, taken whole", lambda: key_ends_the_wait(command, b"\x1b[15~")),
        ("a two-byte character", lambda: key_ends_the_wait(command, "é".encode())),
        ("Ctrl-C counts as a key", lambda: key_ends_the_wait(command, b"\x03")),
        ("Ctrl-Z counts as a key", lambda: key_ends_the_wait(command, b"\x1a")),
        ("Ctrl-\\ counts as a key", lambda: key_ends_the_wait(command, b"\x1c")),
        ("SIGTERM restores the terminal",
         lambda: signal_during_the_wait(command, signal.SIGTERM)),
        ("SIGHUP restores the terminal",
         lambda: signal_during_the_wait(command, signal.SIGHUP)),
        ("SIGTERM blocked by the parent stays blocked",
         lambda: blocked_signal_stays_blocked(command, signal.SIGTERM)),
        ("no wait when standard input is a pipe", lambda: no_wait_on_a_pipe(command)),
    ]
    run_checks(checks)


if __name__ == "__main__":
    main()
