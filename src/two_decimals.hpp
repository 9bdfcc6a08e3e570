// Fixed-point text of a float with exactly two decimals, correctly rounded
// from the float's exact value, ties to the even digit. The same digits on
// every platform, since no C library formatting is involved.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace percentile {

// Longest text: a minus sign, 39 integer digits, a point and two decimals.
inline constexpr std::size_t two_decimals_capacity = 48;

// Writes the text at the start of `buffer` and returns it: "2.50", "-0.00"
// (negative values that round to zero keep their sign), "inf", "-inf",
// "nan". Bytes of the buffer past the text may be overwritten too.
[[nodiscard]] std::string_view format_two_decimals(
    float value, std::span<char, two_decimals_capacity> buffer) noexcept;

}  // namespace percentile
