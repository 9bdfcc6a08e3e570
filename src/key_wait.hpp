// The final key press: waits for one key at the terminal or console, without
// echo and without Enter. Returns at once when standard input is not one.
#pragma once

namespace percentile {

void wait_for_key_press() noexcept;

}  // namespace percentile
