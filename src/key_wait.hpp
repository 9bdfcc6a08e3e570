// The final key press: waits for one key at the terminal or console, without
// echo and without Enter. Returns at once when standard input is not one.
#pragma once

namespace percentile {

// 0, also when the wait ended without a key (the end of the input, or a
// terminal that hung up where SIGHUP is ignored or blocked: otherwise SIGHUP
// is raised); the error number when the terminal could not be read, nor its
// settings read or set.
[[nodiscard]] int wait_for_key_press() noexcept;

}  // namespace percentile
