// Fixed-point text of a float with exactly two decimals, correctly rounded
// from the float's exact value, ties to the even digit. The same digits on
// every platform, since no C library formatting is involved.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace percentile {

// The digits after the point: two, the "two" of this file's names, and fixed.
// The formatter (two_decimals.cpp) is written for two (its scale and the
// layout of its words), which a static_assert there checks.
inline constexpr std::size_t decimal_digits = 2;

// The integer digits of the largest float, FLT_MAX (3.4 x 10^38).
inline constexpr std::size_t largest_integer_digits = 39;

// Longest text: a minus sign, the largest integer part, a point and the
// decimals (43 bytes). Below 2^24 the formatter stores whole words, 13 bytes
// with the sign at most (two_decimals.cpp checks both).
inline constexpr std::size_t two_decimals_capacity =
    1 + largest_integer_digits + 1 + decimal_digits;

// Writes the text at the start of `buffer` and returns it: "2.50", "-0.00"
// (negative values that round to zero keep their sign), "inf", "-inf",
// "nan". Bytes of the buffer past the text may be overwritten too.
[[nodiscard]] std::string_view format_two_decimals(
    float value, std::span<char, two_decimals_capacity> buffer) noexcept;

}  // namespace percentile
