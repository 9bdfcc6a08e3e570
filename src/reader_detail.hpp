// The pieces read_number is made of, apart so that tests reach each one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "streams.hpp"

namespace percentile::detail {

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
    std::size_t length = 0;  // bytes consumed, the sign included
    std::uint8_t digits[max_digits];
};

// Scans the longest prefix that forms a decimal number: an optional sign,
// digits with an optional point (".5" and "5." count, "." does not), and an
// optional exponent ("e", an optional sign, at least one digit; otherwise the
// "e" is left unread). When the input does not start like a number it returns
// false and consumes nothing.
[[nodiscard]] bool scan_decimal(input_buffer& in, decimal_parts& number) noexcept;

// The float nearest to the scanned value, converted from a canonical text of
// the kept digits.
[[nodiscard]] float to_float(const decimal_parts& number) noexcept;

// The same, converted from the scanned entry's own text (number.length bytes,
// the sign included).
[[nodiscard]] float to_float(const decimal_parts& number, std::string_view entry) noexcept;

// The entries people type, read straight from the buffered bytes: a sign, at
// most seven digits with or without a point, no exponent, and the byte after
// them already buffered. False (and nothing consumed) for anything else.
[[nodiscard]] bool read_short_number(input_buffer& in, float& value) noexcept;

}  // namespace percentile::detail
