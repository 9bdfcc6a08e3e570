// Reading entries: numbers converted exactly to binary32, and words of which
// only the first byte is kept. Works on an input_buffer, so an entry of any
// length is read in constant memory.
#pragma once

#include <cstdint>

#include "reader_detail.hpp"
#include "streams.hpp"

namespace percentile {

// Consumes whitespace (as isspace() in the "C" locale). False when nothing
// but whitespace was left.
[[nodiscard]] bool skip_whitespace(input_buffer& in) noexcept;

// Reads the longest prefix that forms a decimal number (an optional sign,
// digits with an optional point, an optional exponent) and returns the float
// nearest to its exact value, ties to even; +-infinity past the largest
// float, +-0 below half the smallest subnormal, into `value`. When no number
// starts here it returns false and consumes nothing and leaves `value` as it
// was.
[[gnu::always_inline]] inline bool read_number(input_buffer& in, float& value) noexcept {
    return detail::read_short_number(in, value) || detail::read_long_number(in, value);
}

// Consumes the word that starts here (up to whitespace or the end) and
// returns its first byte; end_of_input when there is no word.
[[nodiscard]] int read_word_initial(input_buffer& in) noexcept;

// One bit test, the same for a blank as for a line break: they come in any
// order, so comparing with each in turn would be a branch to mispredict.
[[nodiscard]] constexpr bool is_space(int c) noexcept {
    constexpr std::uint64_t spaces = (std::uint64_t{1} << ' ') | (std::uint64_t{1} << '\t') |
                                     (std::uint64_t{1} << '\n') | (std::uint64_t{1} << '\v') |
                                     (std::uint64_t{1} << '\f') | (std::uint64_t{1} << '\r');
    return static_cast<unsigned>(c) <= ' ' && ((spaces >> c) & 1) != 0;
}

}  // namespace percentile
