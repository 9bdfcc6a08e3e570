// Reading entries: numbers converted exactly to binary32, and words of which
// only the first byte is kept. Works on an input_buffer, so an entry of any
// length is read in constant memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "streams.hpp"

namespace percentile {

// A scanned decimal number: its value is 0.d1 d2 ... d_count * 10^point, the
// digits starting at the first nonzero one. Digits past max_digits are not
// kept: `truncated` says a nonzero one was among them. max_digits leaves room
// above the 113 significant digits that the longest midpoint between two
// neighbouring floats has, so the kept digits and that flag round exactly like
// the whole entry.
struct decimal_parts {
    static constexpr int max_digits = 120;

    bool negative = false;
    bool truncated = false;
    int count = 0;
    std::int64_t point = 0;
    std::uint8_t digits[max_digits];
};

// Scans the longest prefix that forms a decimal number: an optional sign,
// digits with an optional point (".5" and "5." count, "." does not), and an
// optional exponent ("e", an optional sign, at least one digit; otherwise the
// "e" is left unread). When the input does not start like a number it returns
// false and consumes nothing.
bool scan_decimal(input_buffer& in, decimal_parts& number) noexcept;

// The binary32 nearest to the scanned value, ties to even; +-infinity past
// the largest float, +-0 below half the smallest subnormal.
float to_float(const decimal_parts& number) noexcept;

// Consumes whitespace (as isspace() in the "C" locale). False when nothing
// but whitespace was left.
bool skip_whitespace(input_buffer& in) noexcept;

// scan_decimal followed by to_float; nothing when no number starts here.
std::optional<float> read_number(input_buffer& in) noexcept;

// Consumes the word that starts here (up to whitespace or the end) and
// returns its first byte; end_of_input when there is no word.
int read_word_initial(input_buffer& in) noexcept;

// from_chars-style entry point over a string, for tests and tools. A
// nonzero `piece` hands the text over that many bytes at a time through the
// smallest input buffer, as a slow pipe would.
struct parsed_number {
    bool matched = false;
    float value = 0.0f;
    std::size_t consumed = 0;
};
parsed_number parse_number(std::string_view text, std::size_t piece = 0) noexcept;

inline bool is_space(int c) noexcept {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace percentile
