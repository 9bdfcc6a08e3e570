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

#include <array>
#include <cerrno>
#include <csignal>

namespace percentile {
namespace {

volatile std::sig_atomic_t caught_signal = 0;

extern "C" void remember_signal(int number) { caught_signal = number; }

constexpr std::array ending_signals{SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// While it lives, the ending signals that the program would receive are
// caught only to set a flag, so that the key mode can be undone before the
// signal takes its usual effect. They are blocked except inside
// wait_readable(), which waits with the mask the program started with:
// a signal that its parent blocked stays blocked, one it ignored stays ignored.
class signal_catcher {
public:
    signal_catcher() noexcept {
        sigprocmask(SIG_SETMASK, nullptr, &original_mask_);
        sigset_t handled;
        sigemptyset(&handled);
        struct sigaction catcher {};
        catcher.sa_handler = remember_signal;
        sigemptyset(&catcher.sa_mask);
        for (int number : ending_signals) sigaddset(&catcher.sa_mask, number);
        catcher.sa_flags = 0;  // no SA_RESTART: the wait must wake up
        for (std::size_t i = 0; i < ending_signals.size(); ++i) {
            const int number = ending_signals[i];
            sigaction(number, nullptr, &previous_[i]);
            installed_[i] =
                previous_[i].sa_handler != SIG_IGN && sigaction(number, &catcher, nullptr) == 0;
            if (installed_[i]) sigaddset(&handled, number);
        }
        sigprocmask(SIG_BLOCK, &handled, nullptr);
    }

    ~signal_catcher() {
        for (std::size_t i = 0; i < ending_signals.size(); ++i) {
            if (installed_[i]) sigaction(ending_signals[i], &previous_[i], nullptr);
        }
        // What arrived while blocked is delivered now, with its usual effect.
        sigprocmask(SIG_SETMASK, &original_mask_, nullptr);
    }

    signal_catcher(const signal_catcher&) = delete;
    signal_catcher& operator=(const signal_catcher&) = delete;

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

private:
    std::array<struct sigaction, ending_signals.size()> previous_{};
    std::array<bool, ending_signals.size()> installed_{};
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
    ~key_mode() { restore(); }
    key_mode(const key_mode&) = delete;
    key_mode& operator=(const key_mode&) = delete;

    [[nodiscard]] bool active() const noexcept { return active_; }

    // Puts the saved settings back; calling it again does nothing.
    void restore() noexcept {
        if (active_) static_cast<void>(set(saved_));
        active_ = false;
    }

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
    } while (got < 0 && errno == EINTR && caught_signal == 0);
    return got > 0;
}

}  // namespace

void wait_for_key_press() noexcept {
    if (!isatty(STDIN_FILENO)) return;
    int signal_number = 0;
    {
        const signal_catcher catcher;
        key_mode mode(STDIN_FILENO);
        if (mode.active() && catcher.wait_readable(STDIN_FILENO, nullptr) &&
            read_pending(STDIN_FILENO)) {
            // An arrow or a function key sends several bytes, which may trail
            // the first a little: take them all, so the shell gets none.
            constexpr timespec trailing_bytes{0, 50'000'000};
            while (catcher.wait_readable(STDIN_FILENO, &trailing_bytes) &&
                   read_pending(STDIN_FILENO)) {
            }
        }
        mode.restore();
        signal_number = caught_signal;
    }
    // The terminal is as it was: now let the signal end the program as usual.
    if (signal_number != 0) std::raise(signal_number);
}

}  // namespace percentile

#endif
