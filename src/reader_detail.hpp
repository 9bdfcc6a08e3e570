// The pieces read_number is made of, apart so that tests reach each one.
#pragma once

#include <bit>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "streams.hpp"

namespace percentile::detail {

static_assert(std::endian::native == std::endian::little, "bytes are taken as words");
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must not be carried wider");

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
[[nodiscard]] bool scan_decimal(input_buffer& in, decimal_parts& number) noexcept;

// The float nearest to the scanned value, converted from a canonical text of
// the kept digits.
[[nodiscard]] float to_float(const decimal_parts& number) noexcept;

// scan_decimal() and to_float(): every entry the shortcut leaves. Never
// inlined: that would only make the shortcut's caller larger.
[[gnu::noinline]] bool read_long_number(input_buffer& in, float& value) noexcept;

// The entries people type, straight from the buffered bytes: a sign, then at
// most seven digits with or without a point, no exponent, all within the
// eight bytes after the sign, the byte after them included. False (and
// nothing consumed) for anything else. Always inlined: it runs for every
// entry, and a call would send the value through memory (measured: 4 %).
[[nodiscard, gnu::always_inline]] inline bool read_short_number(input_buffer& in, float& value) noexcept {
    const std::string_view buffered = in.buffered();
    if (buffered.size() < 1 + 8) return false;
    const char* const first = buffered.data();
    const std::size_t sign = (*first == '-' || *first == '+') ? 1 : 0;
    std::uint64_t word;  // first byte lowest
    std::memcpy(&word, first + sign, sizeof word);
    // One word at a time, no loop whose length depends on the entry: nothing
    // for the branch predictor to miss. The top bit of each byte in `others`
    // is set where the byte is not a digit (above 9 once '0' is taken away).
    const std::uint64_t values = word ^ 0x3030303030303030;
    const std::uint64_t others =
        (((values & 0x7f7f7f7f7f7f7f7f) + 0x7676767676767676) | values) & 0x8080808080808080;
    const auto first_other = [](std::uint64_t flags) {
        return static_cast<std::size_t>(std::countr_zero(flags)) / 8;  // 8 when none
    };
    const std::size_t stop = first_other(others);
    if (stop == 8) return false;
    // Past a point, the entry ends at the next byte that is not a digit. No
    // branch on `point`: entries with and without one come in any order.
    const std::size_t point = static_cast<char>(word >> (8 * stop)) == '.' ? 1 : 0;
    const std::size_t end = first_other(others & (others - point));
    const std::size_t digit_count = end - point;
    if (end == 8 || digit_count == 0 || (static_cast<char>(word >> (8 * end)) | 0x20) == 'e') {
        return false;  // perhaps longer than the word, no digits, or an exponent
    }
    in.skip(sign + end);
    // The digit values without the byte at `stop`, moved to the top behind
    // zeros, then joined in pairs, fours and the whole.
    const std::uint64_t before_stop = (std::uint64_t{1} << (8 * stop)) - 1;
    std::uint64_t v = ((values & before_stop) | ((values >> 8) & ~before_stop))
                      << (8 * (8 - digit_count));
    v = (v * 10 + (v >> 8)) & 0x00ff00ff00ff00ff;
    v = (v * 100 + (v >> 16)) & 0x0000ffff0000ffff;
    const auto digits = static_cast<std::uint32_t>(v * 10'000 + (v >> 32));
    // Below 10^7 < 2^24 the digits are an exact float, and so is the power
    // of ten: one division rounds once, to the nearest float.
    static constexpr float powers_of_ten[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
    const float magnitude = static_cast<float>(digits) / powers_of_ten[end - stop - point];
    value = *first == '-' ? -magnitude : magnitude;
    return true;
}

}  // namespace percentile::detail
