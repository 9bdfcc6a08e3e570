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

// digits / 10^fraction_digits, rounded to the nearest float, for digits below
// 10^7 and at most seven fraction digits. Multiplied by the double nearest to
// 10^-fraction_digits and then rounded to float: two roundings, which give the
// nearest float for every such pair (the tests try them all), with less
// latency than a division.
[[nodiscard]] inline float scale_down(std::uint32_t digits, std::size_t fraction_digits) noexcept {
    static constexpr double tenths[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7};
    return static_cast<float>(static_cast<double>(digits) * tenths[fraction_digits]);
}

// The entries people type, straight from the buffered bytes: a sign, then at
// most seven digits with or without a point, no exponent, all within eight
// buffered bytes that also hold the byte after the entry. False (and nothing
// consumed) for anything else. Always inlined: it runs for every entry.
[[nodiscard, gnu::always_inline]] inline bool read_short_number(input_buffer& in,
                                                                float& value) noexcept {
    const std::string_view buffered = in.buffered();
    if (buffered.size() < 8) return false;
    std::uint64_t word;  // first byte lowest
    std::memcpy(&word, buffered.data(), sizeof word);
    // All eight bytes at once, without a loop whose length depends on the
    // entry (nothing for the branch predictor to miss), so that the entry's
    // end, where the next read starts, is known a few steps after the load.
    // A flag is the top bit of a byte: in `others` where the byte is not a
    // digit (above 9 once '0' is taken away), in `points` where it is '.'.
    constexpr std::uint64_t low_bits = 0x7f7f7f7f7f7f7f7f;
    constexpr std::uint64_t top_bits = 0x8080808080808080;
    std::uint64_t values = word ^ 0x3030303030303030;
    std::uint64_t others = (((values & low_bits) + 0x7676767676767676) | values) & top_bits;
    const std::uint64_t dots = word ^ 0x2e2e2e2e2e2e2e2e;
    const std::uint64_t points = ~(((dots & low_bits) + low_bits) | dots) & top_bits;
    // A sign is taken as a leading zero.
    const auto first = static_cast<char>(word);
    const std::size_t sign = (first == '-' || first == '+') ? 1 : 0;
    others &= ~(sign << 7);
    values &= ~(sign * 0xff);
    // The first flagged byte ends the entry, unless it is a point: then the
    // next flagged one does.
    const std::uint64_t stop = others & (0 - others);
    const std::size_t point = (stop & points) != 0 ? 1 : 0;
    const auto end = static_cast<std::size_t>(std::countr_zero(others ^ (stop & points))) / 8;
    if (end == 8 || end == point + sign || (static_cast<char>(word >> (8 * end)) | 0x20) == 'e') {
        return false;  // perhaps longer than the word, no digit, or an exponent
    }
    in.skip(end);
    // The digit values without the byte at `stop`, moved to the top behind
    // zeros, then joined in pairs (bytes 0, 2, 4, 6), and the four pairs in
    // two multiplications side by side: bits 32 to 63 of the sum hold
    // pair0 * 10^6 + pair1 * 10^4 + pair2 * 100 + pair3.
    const std::uint64_t before_stop = (stop >> 7) - 1;
    std::uint64_t v = ((values & before_stop) | ((values >> 8) & ~before_stop))
                      << (8 * (8 - (end - point)));
    v = v * 10 + (v >> 8);
    constexpr std::uint64_t pairs_0_and_2 = 0x000000ff000000ff;
    const auto digits = static_cast<std::uint32_t>(
        ((v & pairs_0_and_2) * (100 + (std::uint64_t{1'000'000} << 32)) +
         ((v >> 16) & pairs_0_and_2) * (1 + (std::uint64_t{10'000} << 32))) >>
        32);
    const std::size_t fraction_digits =
        point * (end - static_cast<std::size_t>(std::countr_zero(stop)) / 8 - 1);
    const float magnitude = scale_down(digits, fraction_digits);
    value = first == '-' ? -magnitude : magnitude;
    return true;
}

}  // namespace percentile::detail
