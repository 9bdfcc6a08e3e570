#include "key_wait.hpp"

#ifdef _WIN32

#include <conio.h>
#include <io.h>
#include <windows.h>

namespace percentile {

void wait_for_key_press() noexcept {
    // The NUL device passes for a character device too: only a handle that
    // has a console mode is a real console.
    DWORD mode = 0;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(0));
    if (!_isatty(0) || !GetConsoleMode(handle, &mode)) return;
    const int key = _getch();
    if (key == 0 || key == 0xE0) _getch();  // arrows and function keys come as two codes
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

// The signals whose default action ends the process and that a program can
// catch: POSIX's list and Linux's own two. The real-time signals, which end
// it too, are numbered only at run time (SIGRTMIN to SIGRTMAX).
constexpr std::array ending_signals{
    SIGABRT,   SIGALRM, SIGBUS, SIGFPE,  SIGHUP,  SIGILL,  SIGINT,  SIGPIPE,   SIGPOLL, SIGPROF,
    SIGQUIT,   SIGSEGV, SIGSYS, SIGTERM, SIGTRAP, SIGUSR1, SIGUSR2, SIGVTALRM, SIGXCPU, SIGXFSZ,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
// The signals that stop the process by default (SIGSTOP cannot be caught).
constexpr std::array stopping_signals{SIGTSTP, SIGTTIN, SIGTTOU};

bool stops(int number) noexcept { return std::ranges::count(stopping_signals, number) != 0; }

// While it lives, the signals that would end or stop the program are caught
// only to set a flag, so that the key mode can be undone before the signal
// takes its usual effect. They are blocked except inside wait_readable(),
// which waits with the mask the program started with: a signal that its
// parent blocked stays blocked, one it ignored stays ignored (not caught).
// SIGCONT is blocked too, so that stop() can tell a stop from a stop signal
// that the system discarded.
class signal_catcher {
public:
    signal_catcher() noexcept {
        sigprocmask(SIG_SETMASK, nullptr, &original_mask_);
        sigemptyset(&caught_);
        for (int number : ending_signals) catch_signal(number);
        for (int number : stopping_signals) catch_signal(number);
        for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) catch_signal(number);
        sigset_t blocked = caught_;
        sigaddset(&blocked, SIGCONT);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
    }

    ~signal_catcher() {
        for (int number = 1; number < signal_count; ++number) {
            if (sigismember(&caught_, number) == 1) sigaction(number, &previous(number), nullptr);
        }
        // What arrived while blocked is delivered now, with its usual effect.
        sigprocmask(SIG_SETMASK, &original_mask_, nullptr);
    }

    signal_catcher(const signal_catcher&) = delete;
    signal_catcher& operator=(const signal_catcher&) = delete;

    [[nodiscard]] bool catches(int number) const noexcept {
        return sigismember(&caught_, number) == 1;
    }

    // The signal caught since the last call, 0 when none. Outside
    // wait_readable() the caught signals are blocked: no handler runs here.
    [[nodiscard]] static int take_caught() noexcept {
        const int number = caught_signal;
        caught_signal = 0;
        return number;
    }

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
    // returns when it is continued: true. False when the system discarded
    // the stop (a process group without a shell to continue it).
    bool stop(int number) noexcept {
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        sigemptyset(&default_action.sa_mask);
        struct sigaction catcher {};
        sigaction(number, &default_action, &catcher);
        discard_pending(SIGCONT);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, number);
        std::raise(number);                        // pending: blocked
        sigprocmask(SIG_UNBLOCK, &only, nullptr);  // delivered: the program stops here
        sigprocmask(SIG_BLOCK, &only, nullptr);
        sigaction(number, &catcher, nullptr);
        sigset_t pending;
        sigpending(&pending);
        const bool continued = sigismember(&pending, SIGCONT) == 1;
        discard_pending(SIGCONT);
        return continued;
    }

private:
    static constexpr int signal_count = NSIG;

    struct sigaction& previous(int number) noexcept {
        return previous_[static_cast<std::size_t>(number)];
    }

    void catch_signal(int number) noexcept {
        if (number >= signal_count) return;
        struct sigaction catcher {};
        catcher.sa_handler = remember_signal;
        sigfillset(&catcher.sa_mask);
        catcher.sa_flags = 0;  // no SA_RESTART: the wait must wake up
        if (sigaction(number, nullptr, &previous(number)) == 0 &&
            previous(number).sa_handler != SIG_IGN && sigaction(number, &catcher, nullptr) == 0) {
            sigaddset(&caught_, number);
        }
    }

    // A blocked signal whose action is the default one is dropped when
    // unblocked if that action ignores it, as SIGCONT's does (continuing is
    // done when it is sent, blocked or not).
    static void discard_pending(int number) noexcept {
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, number);
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, number) != 1) return;
        int taken = 0;
        static_cast<void>(sigwait(&only, &taken));
    }

    std::array<struct sigaction, signal_count> previous_{};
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
        int result = 0;
        do {
            result = tcsetattr(fd_, TCSANOW, &settings);
        } while (result != 0 && errno == EINTR);
        return result == 0;
    }

    int fd_;
    termios saved_{};
    bool active_ = false;
};

// Reads what is there now; false at the end of input or on an error.
bool read_pending(int fd) noexcept {
    std::array<char, 64> bytes;
    ssize_t got = 0;
    do {
        got = read(fd, bytes.data(), bytes.size());
    } while (got < 0 && errno == EINTR);
    return got > 0;
}

// Waits for a key and takes all its bytes: false when none came (the end of
// the input, an error, or a caught signal).
bool take_key(const signal_catcher& catcher, int fd) noexcept {
    if (!catcher.wait_readable(fd, nullptr) || !read_pending(fd)) return false;
    // An arrow or a function key sends several bytes, which may trail the
    // first a little: take them all, so the shell gets none.
    constexpr timespec trailing_bytes{0, 50'000'000};
    while (catcher.wait_readable(fd, &trailing_bytes) && read_pending(fd)) {
    }
    return true;
}

// True when another process group has the terminal: the shell, after the
// program was stopped and continued in the background.
bool in_background(int fd) noexcept {
    const pid_t group = tcgetpgrp(fd);
    return group != -1 && group != getpgrp();
}

}  // namespace

void wait_for_key_press() noexcept {
    if (!isatty(STDIN_FILENO)) return;
    int ending_signal = 0;
    {
        signal_catcher catcher;
        bool key_taken = false;
        while (!key_taken) {
            // The key mode set from the background would be the shell's: stop
            // first, as the terminal stops a program that sets its modes from
            // there (SIGTTOU), unless the parent ignored that. Where that stop
            // is discarded, the terminal would refuse the mode: no wait.
            if (in_background(STDIN_FILENO) && catcher.catches(SIGTTOU)) {
                if (!catcher.stop(SIGTTOU)) break;
                continue;
            }
            {
                const key_mode mode(STDIN_FILENO);
                if (!mode.active()) break;
                key_taken = take_key(catcher, STDIN_FILENO);
            }  // the terminal is as it was before any signal takes effect
            const int number = signal_catcher::take_caught();
            if (number == 0) break;
            if (!stops(number)) {
                ending_signal = number;
                break;
            }
            // Stopped with the terminal as it was; continued, the wait takes
            // the key mode up again (unless a key had already come). A stop
            // that the system discarded leaves the wait going on.
            static_cast<void>(catcher.stop(number));
        }
    }
    // The terminal is as it was: now let the signal end the program as usual.
    if (ending_signal != 0) std::raise(ending_signal);
}

}  // namespace percentile

#endif
