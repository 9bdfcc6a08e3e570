// Loaded into the program with LD_PRELOAD by faults.py: every write() to
// standard output follows a plan, so that the checks can see the program
// meet the ways a write ends that a real file or pipe gives only rarely.
//
// PERCENTILE_WRITE_PLAN is a comma-separated list of steps, one per write
// call to descriptor 1, taken in a cycle:
//   N       write at most N bytes (a partial write when more were asked)
//   eintr   write nothing, fail with EINTR (a signal came first)
//   enospc  write nothing, fail with ENOSPC
// Other descriptors, and every call when the variable is unset, are left
// alone.
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

std::size_t step_number = 0;

// The step for this call: its text within the plan, and its length.
const char* next_step(const char* plan, std::size_t& length) {
    std::size_t steps = 1;
    for (const char* c = plan; *c != '\0'; ++c) steps += *c == ',' ? 1 : 0;
    std::size_t wanted = step_number++ % steps;
    const char* step = plan;
    for (; wanted > 0; --wanted) step = std::strchr(step, ',') + 1;
    const char* end = std::strchr(step, ',');
    length = end != nullptr ? static_cast<std::size_t>(end - step) : std::strlen(step);
    return step;
}

ssize_t real_write(int fd, const void* data, std::size_t size) {
    return syscall(SYS_write, fd, data, size);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, std::size_t size) {
    const char* plan = std::getenv("PERCENTILE_WRITE_PLAN");
    if (fd != STDOUT_FILENO || plan == nullptr || *plan == '\0') {
        return real_write(fd, data, size);
    }
    std::size_t length = 0;
    const char* step = next_step(plan, length);
    if (length == 5 && std::strncmp(step, "eintr", 5) == 0) {
        errno = EINTR;
        return -1;
    }
    if (length == 6 && std::strncmp(step, "enospc", 6) == 0) {
        errno = ENOSPC;
        return -1;
    }
    const auto most = std::strtoul(step, nullptr, 10);
    return real_write(fd, data, size < most ? size : most);
}
