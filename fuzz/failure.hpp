// What a fuzz target says when one of its checks fails, just before it
// aborts (libFuzzer then keeps the input as an artifact; the replay has
// named the seed): the check, the input, what was expected and what came.
// Where PERCENTILE_FUZZ_REPORT names a file, the same goes there as a JUnit
// report (what scripts/test-report reads for a failed fuzz test).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace percentile::fuzz {

// The input now being checked (set by the target): its bytes, after what
// the target made of the bytes before them; and, in a replay, the seed file
// it came from.
void checking(std::string_view bytes, std::string setup = "");
void name_input(std::string name);

// The bytes in double quotes, escaped as \n, \t, \r, \", \\ and \xNN, at
// most `limit` of them shown.
[[nodiscard]] std::string quoted(std::string_view bytes, std::size_t limit = 160);

// Reports the failed check, then aborts. `expected` and `actual` are shown
// as given (quote texts with quoted()).
[[noreturn]] void fail(std::string_view check, std::string_view expected, std::string_view actual);

}  // namespace percentile::fuzz
