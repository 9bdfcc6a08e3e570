#include "system_streams.hpp"

#include <algorithm>
#include <cerrno>

#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace percentile {
namespace {

#ifdef _WIN32

// Both descriptors stay in text mode: CR LF arrives as LF, a Ctrl-Z ends the
// input, and every LF written reaches the console as CR LF. One call moves
// at most what an int can count.
constexpr std::size_t largest_transfer = 1u << 30;

long long read_some(char* buffer, std::size_t capacity) noexcept {
    return _read(0, buffer, static_cast<unsigned>(std::min(capacity, largest_transfer)));
}

long long write_some(const char* data, std::size_t size) noexcept {
    return _write(1, data, static_cast<unsigned>(std::min(size, largest_transfer)));
}

// In text mode a byte read is one byte of the file or half of a CR LF, and a
// Ctrl-Z ends the input early: how far back the unread bytes begin in the
// file is not known, so the offset stays where the reads left it.
void move_back(std::size_t) noexcept {}

// The C runtime's descriptors have no non-blocking mode: no "try again".
bool waited_until_readable(int) noexcept { return false; }
bool waited_until_writable(int) noexcept { return false; }

#else

long long read_some(char* buffer, std::size_t capacity) noexcept {
    return ::read(STDIN_FILENO, buffer, capacity);
}

long long write_some(const char* data, std::size_t size) noexcept {
    return ::write(STDOUT_FILENO, data, size);
}

// A pipe or a terminal cannot move back (ESPIPE): what was read from it is gone.
void move_back(std::size_t count) noexcept {
    if (count > 0) static_cast<void>(::lseek(STDIN_FILENO, -static_cast<off_t>(count), SEEK_CUR));
}

// A descriptor that whoever opened it made non-blocking (O_NONBLOCK, as some
// process managers and language runtimes leave their pipes) answers "try
// again" (`error`) where a blocking one would wait: wait here instead, without
// a busy loop, until `entry` is ready (or has hung up, which the next call
// then reports). False for any other error.
bool waited_until_ready(int error, pollfd entry) noexcept {
    if (error != EAGAIN && error != EWOULDBLOCK) return false;
    return ::poll(&entry, 1, -1) > 0 || errno == EINTR;  // interrupted: the caller tries again
}

bool waited_until_readable(int error) noexcept {
    return waited_until_ready(error, {STDIN_FILENO, POLLIN, 0});
}

bool waited_until_writable(int error) noexcept {
    return waited_until_ready(error, {STDOUT_FILENO, POLLOUT, 0});
}

#endif

}  // namespace

std::optional<std::size_t> standard_input::read(char* buffer, std::size_t capacity) {
    for (;;) {
        const long long got = read_some(buffer, capacity);
        if (got >= 0) return static_cast<std::size_t>(got);
        const int error = errno;
        if (error == EINTR || waited_until_readable(error)) continue;
        error_ = error;
        return std::nullopt;
    }
}

void standard_input::unread(std::size_t count) noexcept { move_back(count); }

bool standard_output::write(const char* data, std::size_t size) {
    while (size > 0) {
        const long long written = write_some(data, size);
        if (written < 0) {
            const int error = errno;
            if (error == EINTR || waited_until_writable(error)) continue;
            error_ = error;
            return false;
        }
        // A write that takes nothing without an error makes no progress:
        // trying again could spin for ever. It is what a device that is
        // full may answer; the message names that reason.
        if (written == 0) {
            error_ = ENOSPC;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace percentile
