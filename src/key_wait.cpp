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

#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

namespace percentile {
namespace {

volatile std::sig_atomic_t caught_signal = 0;

extern "C" void remember_signal(int number) { caught_signal = number; }

// Signals that a program cannot catch, or whose default action neither ends
// nor stops it (they are ignored, or continue it). The key wait catches every
// other: POSIX's, Linux's own (SIGSTKFLT, SIGPWR) and the real-time signals,
// but for the two below SIGRTMIN that the C library keeps for its threads
// (32 and 33 with glibc), whose sigaction() it refuses: the user's guide
// says what they do.
constexpr std::array signals_left_alone{SIGKILL, SIGSTOP, SIGCHLD, SIGCONT, SIGURG, SIGWINCH};

// While it lives, the signals that would end or stop the program are caught
// only to set a flag, so that the key mode can be undone before the signal
// takes its usual effect. They are blocked except inside wait_readable(),
// which waits with the mask the program started with. A signal that the
// parent blocked or ignored is left alone: it stays blocked or ignored.
class signal_catcher {
public:
    signal_catcher() noexcept {
        sigprocmask(SIG_SETMASK, nullptr, &original_mask_);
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
        sigprocmask(SIG_BLOCK, &caught_, nullptr);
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

    // Waits until `fd` is readable (true) or the timeout passes or a signal
    // is caught (false). A null timeout waits without limit.
    bool wait_readable(int fd, const timespec* timeout) const noexcept {
        for (;;) {
            if (caught_signal != 0) return false;
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(fd, &readable);
            const int ready =
                pselect(fd + 1, &readable, nullptr, nullptr, timeout, &original_mask_);
            if (ready > 0) return true;
            if (ready == 0 || errno != EINTR) return false;
        }
    }

    // Stops the program as the stop signal `number` does by default, and
    // returns once it is continued (at once where the system discards the
    // stop: a process group without a shell to continue it).
    void stop(int number) noexcept {
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        sigaction(number, &default_action, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, number);
        std::raise(number);                        // pending: blocked
        sigprocmask(SIG_UNBLOCK, &only, nullptr);  // delivered: the program stops here
        sigprocmask(SIG_BLOCK, &only, nullptr);
        sigaction(number, &catcher_, nullptr);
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
};

// Non-canonical input without echo or signal keys, as a scope guard. Set
// with TCSANOW, which discards nothing: a key typed ahead, before the wait
// began, is there to be read and ends the wait at once, as the console's key
// read on Windows takes a key already typed.
class key_mode {
public:
    explicit key_mode(int fd) noexcept : fd_(fd) {
        if (tcgetattr(fd_, &saved_) != 0) return;
        termios raw = saved_;
        // Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-V become plain keys.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
        raw.c_iflag &= static_cast<tcflag_t>(~IXON);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        active_ = set(raw);
    }
    ~key_mode() {
        if (active_) static_cast<void>(set(saved_));
    }
    key_mode(const key_mode&) = delete;
    key_mode& operator=(const key_mode&) = delete;

    [[nodiscard]] bool active() const noexcept { return active_; }

private:
    [[nodiscard]] bool set(const termios& settings) const noexcept {
        while (tcsetattr(fd_, TCSANOW, &settings) != 0) {
            if (errno != EINTR) return false;
        }
        return true;
    }

    int fd_;
    termios saved_{};
    bool active_ = false;
};

// How a wait for a key ended.
enum class wait_end { key, interrupted, input_ended, read_failed };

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

// Waits for a key and takes all its bytes; `error` is set when the wait or
// a read failed. Interrupted: a signal was caught.
wait_end take_key(const signal_catcher& catcher, int fd, int& error) noexcept {
    for (;;) {
        if (!catcher.wait_readable(fd, nullptr)) {
            if (caught_signal != 0) return wait_end::interrupted;
            error = errno;
            return wait_end::read_failed;
        }
        const ssize_t got = read_now(fd);
        if (got > 0) break;
        if (got == 0) return wait_end::input_ended;
        if (try_again(errno)) continue;
        error = errno;
        return wait_end::read_failed;
    }
    // An arrow or a function key sends several bytes, which may trail the
    // first a little: take them all, so the shell gets none. The key has
    // ended the wait: what a later read meets no longer matters.
    constexpr timespec trailing_bytes{0, 50'000'000};
    while (catcher.wait_readable(fd, &trailing_bytes)) {
        const ssize_t got = read_now(fd);
        if (got == 0 || (got < 0 && !try_again(errno))) break;
    }
    return wait_end::key;
}

// True when another process group has the terminal: the shell, after the
// program was stopped and continued in the background. False also when the
// terminal cannot tell (it is not the program's controlling terminal, which
// no shell can take from it).
bool in_background(int fd) noexcept {
    const pid_t group = tcgetpgrp(fd);
    return group != -1 && group != getpgrp();
}

// The signal by which the terminal stops a program that sets its modes
// (SIGTTOU) or reads (SIGTTIN) in the background: the first of the two that
// the parent left to the program, 0 when it blocked or ignored both.
int background_stop(const signal_catcher& catcher) noexcept {
    if (catcher.catches(SIGTTOU)) return SIGTTOU;
    return catcher.catches(SIGTTIN) ? SIGTTIN : 0;
}

}  // namespace

int wait_for_key_press() noexcept {
    if (!isatty(STDIN_FILENO)) return 0;
    int ending_signal = 0;
    int read_error = 0;
    {
        signal_catcher catcher;
        for (;;) {
            // The key mode set from the background would be the shell's:
            // the program never touches the terminal there. It stops first,
            // as the terminal stops a program that sets its modes or reads
            // there. Still in the background once continued (continued
            // there again, or the stop discarded), or with no stop left to
            // it, the wait ends without a key.
            if (in_background(STDIN_FILENO)) {
                const int stop_signal = background_stop(catcher);
                if (stop_signal == 0) break;
                catcher.stop(stop_signal);
                if (in_background(STDIN_FILENO)) break;
            }
            wait_end end = wait_end::interrupted;
            {
                const key_mode mode(STDIN_FILENO);
                if (!mode.active()) break;
                end = take_key(catcher, STDIN_FILENO, read_error);
            }  // the terminal is as it was before any signal takes effect
            // Outside the wait the caught signals are blocked: no handler
            // runs between these two lines. A signal caught just after a key
            // still takes its effect.
            const int number = caught_signal;
            caught_signal = 0;
            if (number == 0) {
                // Another process group took the terminal during the wait: a
                // read there fails (EIO) only because the wait blocks SIGTTIN,
                // by which the terminal stops a reader in the background.
                // Stop so, unless the parent blocked or ignored it.
                if (end == wait_end::read_failed && read_error == EIO &&
                    in_background(STDIN_FILENO) && catcher.catches(SIGTTIN)) {
                    read_error = 0;
                    catcher.stop(SIGTTIN);
                    continue;
                }
                break;
            }
            if (number != SIGTSTP && number != SIGTTIN && number != SIGTTOU) {
                ending_signal = number;
                break;
            }
            // Stopped with the terminal as it was; continued, the wait takes
            // the key mode up again (unless it had ended). A stop that the
            // system discarded leaves the wait going on.
            catcher.stop(number);
            if (end != wait_end::interrupted) break;
        }
    }
    // The terminal is as it was: now let the signal end the program as usual.
    if (ending_signal != 0) std::raise(ending_signal);
    return read_error;
}

}  // namespace percentile

#endif
