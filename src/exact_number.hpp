// The exact way for every number entry the shortcut leaves: the entry is
// scanned into its significant digits and decimal point (in constant memory,
// whatever its length), then converted by std::from_chars from a short
// canonical text of those digits.
#pragma once

#include <cstdint>

#include "streams.hpp"

namespace percentile::exact_number {

// A scanned decimal number: its value is 0.d1 d2 ... d_count * 10^decimal_point,
// the digits starting at the first nonzero one (count 0: the value is zero).
// Digits past max_digits are not kept: `truncated` says a nonzero one was
// among them. max_digits leaves room above the 113 significant digits that
// the longest midpoint between two neighbouring floats has, so the kept
// digits and that flag round exactly like the whole entry.
struct decimal_parts {
    static constexpr int max_digits = 120;

    bool negative = false;
    bool truncated = false;
    int count = 0;
    std::int64_t decimal_point = 0;
    std::uint8_t digits[max_digits];
};

// Scans the longest prefix that forms a decimal number (the grammar of
// read_number in reader.hpp). When the input does not start like a number it
// returns false and consumes nothing.
[[nodiscard]] bool scan_decimal(input_buffer& in, decimal_parts& number) noexcept;

// The float nearest to the scanned value, ties to even: +-infinity past the
// largest float, +-0 below half the smallest subnormal.
[[nodiscard]] float to_float(const decimal_parts& number) noexcept;

// scan_decimal() and to_float(); false, nothing consumed and `value` untouched
// when no number starts here. Never inlined: that would only make the
// shortcut's caller larger.
[[gnu::noinline]] bool read(input_buffer& in, float& value) noexcept;

}  // namespace percentile::exact_number
