#include "key_wait.hpp"

#ifdef _WIN32

#include <conio.h>
#include <io.h>
#include <windows.h>

namespace percentile {

int wait_for_key_press() noexcept {
    // The NUL device passes for a character device too: only a handle that
    // has a console mode is a real console.
    DWORD mode = 0;
    if (!_isatty(0) || !GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(0)), &mode)) {
        return 0;
    }
    const int key = _getch();
    if (key == 0 || key == 0xE0) _getch();  // arrows and function keys come as two codes
    return 0;
}

}  // namespace percentile

#else

#include <poll.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

namespace percentile {
namespace {

// Set by the catcher: the signal caught, and whether the program was
// continued (SIGCONT) since the wait last looked.
volatile std::sig_atomic_t caught_signal = 0;
volatile std::sig_atomic_t continue_seen = 0;

constexpr bool is_stop(int number) noexcept {
    return number == SIGTSTP || number == SIGTTIN || number == SIGTTOU;
}

// Two signals may come in one wait: one that ends the program is kept over
// a stop, which would only delay it.
extern "C" void remember_signal(int number) {
    if (caught_signal == 0 || is_stop(caught_signal)) caught_signal = number;
}

extern "C" void remember_continue(int /*number*/) { continue_seen = 1; }

// Signals that a program cannot catch, or whose default action neither ends
// nor stops it (they are ignored), but for SIGCONT, which the wait catches
// apart (signal_catcher). The key wait catches every other: POSIX's,
// Linux's own (SIGSTKFLT, SIGPWR) and the real-time signals, but for the two
// below SIGRTMIN that the C library keeps for its threads (32 and 33 with
// glibc), whose sigaction() it refuses: the user's guide says what they do.
constexpr std::array signals_left_alone{SIGKILL, SIGSTOP, SIGCHLD, SIGCONT, SIGURG, SIGWINCH};

// While it lives, the signals that would end or stop the program are caught
// only to set a flag, so that the key mode can be undone before the signal
// takes its usual effect. They are blocked but inside wait_readable(),
// which waits with the mask the program started with, SIGCONT let through,
// inside stop(), which lets the stop signal and SIGCONT through, and inside
// with_background_writes_refused(), which lets SIGTTOU through.
// A signal that the parent blocked or ignored is left alone: it stays
// blocked or ignored. SIGCONT is caught whatever the parent did with it: it
// continues the program in any case, and the wait must learn of a stop it
// did not make itself (SIGSTOP), after which a shell may have put its own
// settings on the terminal.
class signal_catcher {
public:
    signal_catcher() noexcept {
        sigprocmask(SIG_SETMASK, nullptr, &original_mask_);
        wait_mask_ = original_mask_;
        sigdelset(&wait_mask_, SIGCONT);
        sigemptyset(&caught_);
        catcher_.sa_handler = remember_signal;  // flags 0, no SA_RESTART: the wait must wake up
        sigfillset(&catcher_.sa_mask);
        for (int number = 1; number <= SIGRTMAX && number < NSIG; ++number) {
            // The C library keeps some signals for itself: it refuses even to
            // tell their action.
            if (sigaction(number, nullptr, &previous_[number]) != 0) continue;
            if (!takes_over(number, previous_[number])) continue;
            if (sigaction(number, &catcher_, nullptr) == 0) sigaddset(&caught_, number);
        }
        struct sigaction continue_catcher = catcher_;
        continue_catcher.sa_handler = remember_continue;
        if (sigaction(SIGCONT, &continue_catcher, nullptr) == 0) sigaddset(&caught_, SIGCONT);
        sigprocmask(SIG_BLOCK, &caught_, nullptr);
        continue_seen = 0;
    }

    ~signal_catcher() {
        for (int number = 1; number < NSIG; ++number) {
            if (catches(number)) sigaction(number, &previous_[number], nullptr);
        }
        // What arrived while blocked is delivered now, with its usual effect.
        sigprocmask(SIG_SETMASK, &original_mask_, nullptr);
    }

    signal_catcher(const signal_catcher&) = delete;
    signal_catcher& operator=(const signal_catcher&) = delete;

    [[nodiscard]] bool catches(int n) const noexcept { return sigismember(&caught_, n) == 1; }

    enum class wait_end { readable, timed_out, interrupted, failed };

    // Waits until `fd` is readable, the timeout passes (a null timeout waits
    // without limit), a signal is caught or the program is continued
    // (interrupted), or the wait itself fails (errno set).
    [[nodiscard]] wait_end wait_readable(int fd, const timespec* timeout) const noexcept {
        for (;;) {
            if (caught_signal != 0 || continue_seen != 0) return wait_end::interrupted;
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(fd, &readable);
            const int ready = pselect(fd + 1, &readable, nullptr, nullptr, timeout, &wait_mask_);
            if (ready > 0) return wait_end::readable;
            if (ready == 0) return wait_end::timed_out;
            if (errno != EINTR) return wait_end::failed;
        }
    }

    // Stops the program as the stop signal `number` does by default, and
    // returns once it is continued (at once where the system discards the
    // stop: a process group without a shell to continue it). The SIGCONT
    // that continues it is taken here: the caller goes on as after any stop.
    void stop(int number) noexcept {
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        sigaction(number, &default_action, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, number);
        sigaddset(&only, SIGCONT);
        std::raise(number);                        // pending: blocked
        sigprocmask(SIG_UNBLOCK, &only, nullptr);  // delivered: the program stops here
        sigprocmask(SIG_BLOCK, &only, nullptr);
        sigaction(number, &catcher_, nullptr);
        continue_seen = 0;
    }

    // Runs `write` (a change of the terminal's settings) with SIGTTOU let
    // through where the wait catches it: the terminal then refuses the change
    // from the background by that signal (the call fails, EINTR), in the same
    // moment as it tells the foreground from the background, rather than
    // make it. Where the parent blocked or ignored SIGTTOU, the terminal
    // takes the change from anyone, and only the caller's look first guards.
    template <typename Write>
    int with_background_writes_refused(Write&& write) const noexcept {
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, SIGTTOU);
        const bool refused = catches(SIGTTOU);
        if (refused) sigprocmask(SIG_UNBLOCK, &only, nullptr);
        const int result = write();
        const int error = errno;
        if (refused) sigprocmask(SIG_BLOCK, &only, nullptr);
        errno = error;
        return result;
    }

private:
    // Whether the wait takes the signal `number` over, `previous` its action
    // when the wait began: not one left alone, nor one that the parent
    // blocked or ignored.
    [[nodiscard]] bool takes_over(int number, const struct sigaction& previous) const noexcept {
        if (std::ranges::count(signals_left_alone, number) != 0) return false;
        if (sigismember(&original_mask_, number) == 1) return false;
        return previous.sa_handler != SIG_IGN;
    }

    struct sigaction catcher_ {};
    struct sigaction previous_[NSIG] {};
    sigset_t caught_{};
    sigset_t original_mask_{};
    sigset_t wait_mask_{};
};

// True when another process group has the terminal: the shell, after the
// program was stopped and continued in the background, or a program the
// shell started since. False also when the terminal cannot tell (it is not
// the program's controlling terminal, which no shell can take from it).
bool in_background(int fd) noexcept {
    const pid_t group = tcgetpgrp(fd);
    return group != -1 && group != getpgrp();
}

// True when the terminal has hung up: its window was closed (the other side
// of a pseudo-terminal closed, a terminal emulator or a multiplexer's
// session ended).
bool hung_up(int fd) noexcept {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, 0) > 0 && (entry.revents & POLLHUP) != 0;
}

// How writing the terminal's settings ended.
enum class write_end { done, background, failed };

// Writes the terminal's settings, never while another process group holds
// the terminal: they would be written over that group's own (an editor's,
// the shell's). Interrupted writes are made again; a failed one leaves
// errno set.
write_end write_settings(const signal_catcher& catcher, int fd, const termios& settings) noexcept {
    for (;;) {
        if (in_background(fd)) return write_end::background;
        const int result = catcher.with_background_writes_refused(
            [&] { return tcsetattr(fd, TCSANOW, &settings); });
        if (result == 0) return write_end::done;
        if (errno != EINTR) return write_end::failed;
        // Refused from the background: that SIGTTOU is the terminal's answer,
        // the look above makes the stop.
        if (caught_signal == SIGTTOU) caught_signal = 0;
    }
}

// Non-canonical input without echo or signal keys, as a scope guard: the
// settings that the wait found (`saved`) are put back at its end, where the
// program's process group still holds the terminal. Set with TCSANOW, which
// discards nothing: a key typed ahead, before the wait began, is there to be
// read and ends the wait at once, as the console's key read on Windows takes
// a key already typed.
class key_mode {
public:
    key_mode(const signal_catcher& catcher, int fd, const termios& saved) noexcept
        : catcher_(catcher), fd_(fd), saved_(saved) {
        termios raw = saved_;
        // Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-V become plain keys.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
        raw.c_iflag &= static_cast<tcflag_t>(~IXON);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        set_ = write_settings(catcher_, fd_, raw);
    }
    ~key_mode() {
        if (set_ == write_end::done) static_cast<void>(write_settings(catcher_, fd_, saved_));
    }
    key_mode(const key_mode&) = delete;
    key_mode& operator=(const key_mode&) = delete;

    // How setting the mode ended.
    [[nodiscard]] write_end set() const noexcept { return set_; }

private:
    const signal_catcher& catcher_;
    int fd_;
    const termios& saved_;
    write_end set_ = write_end::failed;
};

// Reads what is there now: how many bytes, 0 at the end of the input (a
// terminal that hung up), or -1 with errno set.
ssize_t read_now(int fd) noexcept {
    std::array<char, 64> bytes;
    ssize_t got = 0;
    while ((got = read(fd, bytes.data(), bytes.size())) < 0 && errno == EINTR) continue;
    return got;
}

// A terminal that whoever opened it made non-blocking (O_NONBLOCK) answers
// "try again" where another reader took the bytes first: the wait goes on,
// as the dialogue's reads wait.
bool try_again(int error) noexcept { return error == EAGAIN || error == EWOULDBLOCK; }

// How one step of the wait ended, with the signal or error number it names.
struct outcome {
    enum kind {
        key,             // a key was taken whole
        no_key,          // no key can come and nothing is to be told: the wait ends, status 0
        background,      // another process group holds the terminal
        stop_signal,     // stop by `number`, then wait again
        stop_after_key,  // stop by `number`, then end: the key was taken
        ending_signal,   // end by `number`
        continued,       // continued after a stop the wait did not make: wait again
        read_error,      // the terminal could not be read, nor waited on: `number`
    };
    kind what;
    int number = 0;
};

// The signal caught, or the continuation, that interrupted a wait.
outcome interruption() noexcept {
    const int number = caught_signal;
    caught_signal = 0;
    if (number == 0) {
        continue_seen = 0;
        return {outcome::continued};
    }
    return {is_stop(number) ? outcome::stop_signal : outcome::ending_signal, number};
}

// The terminal hung up: SIGHUP, which the shell sends or the system sends
// the shell, ends the program as its default does, raised here so that the
// end does not depend on which comes first, the signal or the wait's look.
// Where the parent blocked or ignored SIGHUP, the hang-up is the end of the
// input: `otherwise`.
outcome hang_up(const signal_catcher& catcher, outcome otherwise) noexcept {
    if (catcher.catches(SIGHUP)) return {outcome::ending_signal, SIGHUP};
    return otherwise;
}

// A read at the key that gave no byte (`got` 0) or failed (`error`).
outcome read_ended(const signal_catcher& catcher, int fd, ssize_t got, int error) noexcept {
    if (got == 0 || (error == EIO && hung_up(fd))) return hang_up(catcher, {outcome::no_key});
    // A read from the background fails (EIO) only because the wait blocks
    // SIGTTIN, by which the terminal stops a reader there: stop so, unless
    // the parent blocked or ignored it.
    if (error == EIO && in_background(fd)) {
        if (catcher.catches(SIGTTIN)) return {outcome::stop_signal, SIGTTIN};
        return {outcome::read_error, error};
    }
    return {outcome::read_error, error};
}

// An arrow or a function key sends several bytes, which may trail the first
// a little: takes them all, so the shell gets none. A signal caught now
// still takes its effect, after the key.
outcome take_trailing_bytes(const signal_catcher& catcher, int fd) noexcept {
    constexpr timespec trailing_bytes{0, 50'000'000};
    for (;;) {
        switch (catcher.wait_readable(fd, &trailing_bytes)) {
        case signal_catcher::wait_end::timed_out:
            return {outcome::key};
        case signal_catcher::wait_end::failed:
            return {outcome::read_error, errno};
        case signal_catcher::wait_end::interrupted: {
            const outcome interrupted = interruption();
            if (interrupted.what == outcome::continued) continue;
            if (interrupted.what == outcome::stop_signal) {
                return {outcome::stop_after_key, interrupted.number};
            }
            return interrupted;
        }
        case signal_catcher::wait_end::readable:
            break;
        }
        const ssize_t got = read_now(fd);
        if (got > 0) continue;
        const int error = got == 0 ? 0 : errno;
        if (got < 0 && try_again(error)) continue;
        if (got == 0 || (error == EIO && hung_up(fd))) return hang_up(catcher, {outcome::key});
        return {outcome::read_error, error};
    }
}

// Waits for a key and takes all its bytes.
outcome take_key(const signal_catcher& catcher, int fd) noexcept {
    for (;;) {
        switch (catcher.wait_readable(fd, nullptr)) {
        case signal_catcher::wait_end::interrupted:
            return interruption();
        case signal_catcher::wait_end::failed:
            return {outcome::read_error, errno};
        case signal_catcher::wait_end::readable:
        case signal_catcher::wait_end::timed_out:  // not without a timeout
            break;
        }
        const ssize_t got = read_now(fd);
        if (got > 0) return take_trailing_bytes(catcher, fd);
        const int error = got == 0 ? 0 : errno;
        if (got < 0 && try_again(error)) continue;
        return read_ended(catcher, fd, got, error);
    }
}

// A terminal whose settings cannot be read or set, errno set by the call
// that failed: no key can be read at it. A terminal that hung up ends the
// wait as a hang-up does, one that another process group took meanwhile as
// the background; any other failure is a read error.
outcome no_settings(const signal_catcher& catcher, int fd) noexcept {
    const int error = errno;  // before hung_up()'s poll() can change it
    if (hung_up(fd)) return hang_up(catcher, {outcome::no_key});
    if (in_background(fd)) return {outcome::background};
    return {outcome::read_error, error};
}

// One wait in the key mode: the mode set, the key taken, the settings that
// the wait found (`saved`) put back before whatever ended the wait takes its
// effect.
outcome wait_in_key_mode(const signal_catcher& catcher, int fd, const termios& saved) noexcept {
    const key_mode mode(catcher, fd, saved);
    switch (mode.set()) {
    case write_end::done:
        return take_key(catcher, fd);
    case write_end::background:
        return {outcome::background};
    case write_end::failed:
        break;
    }
    return no_settings(catcher, fd);
}

// The signal by which the terminal stops a program that sets its modes
// (SIGTTOU) or reads (SIGTTIN) in the background: the first of the two that
// the parent left to the program, 0 when it blocked or ignored both.
int background_stop(const signal_catcher& catcher) noexcept {
    if (catcher.catches(SIGTTOU)) return SIGTTOU;
    return catcher.catches(SIGTTIN) ? SIGTTIN : 0;
}

// In the background the program never touches the terminal: it stops, as
// the terminal stops a program that sets its modes or reads there. True
// when, continued, it has the terminal again; false when the wait ends
// without a key: still in the background once continued (continued there
// again, or the stop discarded), or no stop left to it.
bool stopped_until_foreground(signal_catcher& catcher, int fd) noexcept {
    const int stop_signal = background_stop(catcher);
    if (stop_signal == 0) return false;
    catcher.stop(stop_signal);
    return !in_background(fd);
}

// How the whole wait ended: a signal to end the program by, once the
// catcher is gone, or a read error to report; both 0 for a key or the end of
// the input.
struct wait_result {
    int ending_signal = 0;
    int read_error = 0;
};

// What ends the wait: a key (or the end of the input), a signal, a read
// error.
wait_result result_of(outcome end) noexcept {
    if (end.what == outcome::ending_signal) return {end.number, 0};
    if (end.what == outcome::read_error) return {0, end.number};
    return {};
}

// The wait, in steps: each wait in the key mode ends in one outcome, which
// ends the wait or leads to the next. The settings put back are those found
// when the wait began, whatever another process group left on the terminal
// meanwhile.
wait_result wait_in_steps(signal_catcher& catcher, int fd) noexcept {
    termios saved{};
    if (tcgetattr(fd, &saved) != 0) return result_of(no_settings(catcher, fd));
    for (;;) {
        const outcome end = wait_in_key_mode(catcher, fd, saved);
        switch (end.what) {
        case outcome::key:
        case outcome::no_key:
        case outcome::ending_signal:
        case outcome::read_error:
            return result_of(end);
        case outcome::stop_after_key:
            catcher.stop(end.number);
            return {};
        case outcome::stop_signal:
            // Stopped with the terminal as it was; continued, the wait takes
            // the key mode up again, or stops again in the background.
            catcher.stop(end.number);
            break;
        case outcome::background:
            if (!stopped_until_foreground(catcher, fd)) return {};
            break;
        case outcome::continued:
            break;
        }
    }
}

}  // namespace

int wait_for_key_press() noexcept {
    if (!isatty(STDIN_FILENO)) return 0;
    wait_result result;
    {
        signal_catcher catcher;
        result = wait_in_steps(catcher, STDIN_FILENO);
    }
    // The terminal is as it was: now let the signal end the program as usual.
    if (result.ending_signal != 0) std::raise(result.ending_signal);
    return result.read_error;
}

}  // namespace percentile

#endif
