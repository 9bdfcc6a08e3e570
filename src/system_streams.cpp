#include "system_streams.hpp"

#include <algorithm>
#include <cerrno>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace percentile {

#ifdef _WIN32

// Both descriptors stay in text mode: CR LF arrives as LF, a Ctrl-Z ends the
// input, and every LF written reaches the console as CR LF.
std::size_t standard_input::read(char* buffer, std::size_t capacity) {
    const auto limit = static_cast<unsigned>(std::min<std::size_t>(capacity, 1u << 30));
    const int got = _read(0, buffer, limit);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

bool standard_output::write(const char* data, std::size_t size) {
    while (size > 0) {
        const auto part = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
        const int written = _write(1, data, part);
        if (written <= 0) {
            error_ = written < 0 ? errno : ENOSPC;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

#else

std::size_t standard_input::read(char* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, capacity);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return 0;  // an unreadable input ends like an empty one
    }
}

bool standard_output::write(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            error_ = written < 0 ? errno : ENOSPC;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

#endif

}  // namespace percentile
