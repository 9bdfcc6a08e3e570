// Loaded into the program with LD_PRELOAD by test_stream_failures.py and
// test_key_wait.py: every read() from standard input, every write() to
// standard output, every pselect() (the key wait's) and every tcgetattr()
// and tcsetattr() follows a plan, so that the checks can see the program
// meet the ways a read, a write, a wait or a change of the terminal's
// settings ends that a real file, pipe or terminal gives only rarely.
//
// PERCENTILE_READ_PLAN and PERCENTILE_WRITE_PLAN are comma-separated lists
// of steps, one per call on descriptor 0 and 1 respectively, taken in a cycle:
//   N       read or write at most N bytes (a partial transfer when more were asked)
//   eintr   transfer nothing, fail with EINTR (a signal came first)
//   enospc  transfer nothing, fail with ENOSPC
//   eio     transfer nothing, fail with EIO
//   eagain  transfer nothing, fail with EAGAIN (a non-blocking descriptor
//           with nothing to read, or another reader first)
//   enomem  fail with ENOMEM (the system short of memory)
//   enotty  fail with ENOTTY
//   einval  fail with EINVAL
// PERCENTILE_WAIT_PLAN is such a list for the calls of pselect(): an error
// fails the call, a number lets it through as it is; PERCENTILE_GET_PLAN
// and PERCENTILE_SET_PLAN are the same for the calls of tcgetattr() and
// tcsetattr().
// Other descriptors, and every call when the variable is unset, are left
// alone.
#include <dlfcn.h>
#include <sys/select.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The step for call number `call` (counted from 0): its text within the
// plan, and its length.
const char* step_of(const char* plan, std::size_t call, std::size_t& length) {
    std::size_t steps = 1;
    for (const char* c = plan; *c != '\0'; ++c) steps += *c == ',' ? 1 : 0;
    std::size_t wanted = call % steps;
    const char* step = plan;
    for (; wanted > 0; --wanted) step = std::strchr(step, ',') + 1;
    const char* end = std::strchr(step, ',');
    length = end != nullptr ? static_cast<std::size_t>(end - step) : std::strlen(step);
    return step;
}

// Follows the plan in the variable `plan_name` for one call: the number of
// bytes the system call may transfer, or -1 with errno set for a failure.
// `size` when there is no plan.
ssize_t planned(const char* plan_name, std::size_t& calls, std::size_t size) {
    const char* plan = std::getenv(plan_name);
    if (plan == nullptr || *plan == '\0') return static_cast<ssize_t>(size);
    std::size_t length = 0;
    const char* step = step_of(plan, calls++, length);
    for (const auto& [name, error] :
         {std::pair{"eintr", EINTR}, std::pair{"enospc", ENOSPC}, std::pair{"eio", EIO},
          std::pair{"eagain", EAGAIN}, std::pair{"enomem", ENOMEM}, std::pair{"enotty", ENOTTY},
          std::pair{"einval", EINVAL}}) {
        if (length == std::strlen(name) && std::strncmp(step, name, length) == 0) {
            errno = error;
            return -1;
        }
    }
    const auto most = std::strtoul(step, nullptr, 10);
    return static_cast<ssize_t>(size < most ? size : most);
}

std::size_t reads = 0;
std::size_t writes = 0;
std::size_t waits = 0;
std::size_t gets = 0;
std::size_t sets = 0;

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, std::size_t size) {
    const ssize_t allowed = fd == STDIN_FILENO ? planned("PERCENTILE_READ_PLAN", reads, size)
                                               : static_cast<ssize_t>(size);
    if (allowed < 0) return -1;
    return syscall(SYS_read, fd, buffer, static_cast<std::size_t>(allowed));
}

extern "C" ssize_t write(int fd, const void* data, std::size_t size) {
    const ssize_t allowed = fd == STDOUT_FILENO ? planned("PERCENTILE_WRITE_PLAN", writes, size)
                                                : static_cast<ssize_t>(size);
    if (allowed < 0) return -1;
    return syscall(SYS_write, fd, data, static_cast<std::size_t>(allowed));
}

extern "C" int pselect(int count, fd_set* readable, fd_set* writable, fd_set* exceptional,
                       const timespec* timeout, const sigset_t* mask) {
    if (planned("PERCENTILE_WAIT_PLAN", waits, 1) < 0) return -1;
    using function = int (*)(int, fd_set*, fd_set*, fd_set*, const timespec*, const sigset_t*);
    static const auto next = reinterpret_cast<function>(dlsym(RTLD_NEXT, "pselect"));
    return next(count, readable, writable, exceptional, timeout, mask);
}

extern "C" int tcgetattr(int fd, termios* settings) {
    if (planned("PERCENTILE_GET_PLAN", gets, 1) < 0) return -1;
    using function = int (*)(int, termios*);
    static const auto next = reinterpret_cast<function>(dlsym(RTLD_NEXT, "tcgetattr"));
    return next(fd, settings);
}

extern "C" int tcsetattr(int fd, int when, const termios* settings) {
    if (planned("PERCENTILE_SET_PLAN", sets, 1) < 0) return -1;
    using function = int (*)(int, int, const termios*);
    static const auto next = reinterpret_cast<function>(dlsym(RTLD_NEXT, "tcsetattr"));
    return next(fd, when, settings);
}
