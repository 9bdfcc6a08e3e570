// The shortcut for the numbers people type: a sign, at most seven digits with
// or without a point, no exponent. Such an entry, with the byte after it, fits
// in one 8-byte word, and the word is taken apart with integer arithmetic on
// all eight bytes at once ("SWAR", SIMD within a register): no loop whose
// length depends on the entry, so nothing for the branch predictor to miss,
// and the entry's end, where the next read starts, is known a few operations
// after the load. bench/batch_benchmark.py takes 1.8 times as long without it
// (docs/performance.md).
//
// In a word, byte i of the entry is bits 8i to 8i + 7 (the first byte lowest,
// on every machine: byte_order.hpp). A "flag" is the top bit of a byte; a
// flag word has flags only.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "byte_order.hpp"
#include "streams.hpp"

namespace percentile::short_number {

// A byte value repeated in all eight bytes of a word.
constexpr std::uint64_t in_every_byte(std::uint8_t byte) noexcept {
    return std::uint64_t{0x0101010101010101} * byte;
}

constexpr std::uint64_t low_seven_bits = in_every_byte(0x7f);
constexpr std::uint64_t flags = in_every_byte(0x80);

// The first eight buffered bytes, the first one lowest.
[[nodiscard]] inline std::uint64_t load_word(const char* bytes) noexcept {
    return byte_order::load_lowest_first<std::uint64_t>(bytes);
}

// Flags the bytes of `values` (each byte a value 0..255) that are above 9.
// Adding 0x80 - 10 to a byte's low seven bits sets its top bit exactly when
// they are 10 or more, and never carries into the next byte (0x7f + 0x76 is
// below 0x100); or-ing the byte itself flags the values of 0x80 and above.
// The "has a byte greater than n" test of Bit Twiddling Hacks (Sean Eron
// Anderson).
[[nodiscard]] constexpr std::uint64_t flag_above_nine(std::uint64_t values) noexcept {
    return (((values & low_seven_bits) + in_every_byte(0x80 - 10)) | values) & flags;
}

// Flags the bytes of `word` equal to `byte`: they are the zero bytes of
// word ^ byte, and a byte is zero exactly when neither adding 0x7f to its low
// seven bits nor the byte itself sets its top bit (Bit Twiddling Hacks'
// exact "has a zero byte" test, without carries between bytes).
[[nodiscard]] constexpr std::uint64_t flag_bytes_equal(std::uint64_t word,
                                                       std::uint8_t byte) noexcept {
    const std::uint64_t differences = word ^ in_every_byte(byte);
    return ~(((differences & low_seven_bits) + low_seven_bits) | differences) & flags;
}

// The lowest flag of a flag word (0 when there is none).
[[nodiscard]] constexpr std::uint64_t lowest_flag(std::uint64_t flag_word) noexcept {
    return flag_word & (0 - flag_word);
}

// The index (0..7) of the byte a single flag is in; 8 for no flag.
[[nodiscard]] constexpr std::size_t byte_index(std::uint64_t flag_word) noexcept {
    return static_cast<std::size_t>(std::countr_zero(flag_word)) / 8;
}

// `bytes` without the byte at `flag` (a single flag): the bytes above it move
// down one place.
[[nodiscard]] constexpr std::uint64_t remove_byte(std::uint64_t bytes,
                                                  std::uint64_t flag) noexcept {
    const std::uint64_t below = (flag >> 7) - 1;  // the bytes below the flagged one
    return (bytes & below) | ((bytes >> 8) & ~below);
}

// The number that the first `count` (1..8) bytes of `digits` spell, each a
// digit value 0..9, the first byte the most significant digit. The bytes past
// `count` may hold anything.
[[nodiscard]] constexpr std::uint32_t join_digits(std::uint64_t digits,
                                                  std::size_t count) noexcept {
    assert(count >= 1 && count <= 8);  // the shift below is 0..56 bits
    // The digits moved to the top bytes, behind zeros: eight digits, the
    // first byte the most significant one, whatever the count.
    std::uint64_t v = digits << (8 * (8 - count));
    // Pairs: byte 2i becomes 10 * digit 2i + digit 2i + 1 (0..99).
    v = v * 10 + (v >> 8);
    // The four pairs in two multiplications side by side: pairs 0 and 2 are
    // the bytes 0 and 4 of v, pairs 1 and 3 those of v >> 16. Each product
    // puts the pairs' weights (10^6 and 10^2, 10^4 and 1) into bits 32 to 63,
    // with nothing below that carries into them (at most 99 * 100 + 99):
    // bits 32 to 63 of the sum are pair0 10^6 + pair1 10^4 + pair2 10^2 + pair3.
    // The multiplications that join eight digits in fast_float and simdjson
    // (Wojciech Muła, Daniel Lemire), here on pairs already joined.
    constexpr std::uint64_t pairs_0_and_2 = 0x000000ff000000ff;
    constexpr std::uint64_t weights_0_and_2 = 100 + (std::uint64_t{1'000'000} << 32);
    constexpr std::uint64_t weights_1_and_3 = 1 + (std::uint64_t{10'000} << 32);
    return static_cast<std::uint32_t>(((v & pairs_0_and_2) * weights_0_and_2 +
                                       ((v >> 16) & pairs_0_and_2) * weights_1_and_3) >>
                                      32);
}

// digits / 10^fraction_digits, rounded to the nearest float, for digits below
// 10^7 and at most seven fraction digits. Multiplied by the double nearest to
// 10^-fraction_digits and then rounded to float: two roundings, which give the
// nearest float for every such pair (the tests try them all), with less
// latency than a division.
[[nodiscard]] inline float scale_down(std::uint32_t digits, std::size_t fraction_digits) noexcept {
    static constexpr double tenths[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7};
    return static_cast<float>(static_cast<double>(digits) * tenths[fraction_digits]);
}

// Reads a short number from the buffered bytes: a sign, then at most seven
// digits with or without a point, no exponent, all within the next eight
// buffered bytes, which also hold the byte after the entry. False (and
// nothing consumed, `value` untouched) for anything else. Always inlined: it
// runs for every entry.
[[nodiscard, gnu::always_inline]] inline bool read(input_buffer& in, float& value) noexcept {
    const std::string_view buffered = in.buffered();
    if (buffered.size() < 8) return false;
    const std::uint64_t word = load_word(buffered.data());

    // A sign counts as a leading zero: its flag cleared, its value 0 (after
    // the flags, which then need not wait for the sign).
    const std::uint64_t values = word ^ in_every_byte('0');
    const auto first = static_cast<char>(word);
    const std::size_t sign = (first == '-' || first == '+') ? 1 : 0;
    const std::uint64_t non_digits = flag_above_nine(values) & ~(sign << 7);
    const std::uint64_t digit_values = values & ~(sign * 0xff);

    // The first non-digit ends the entry, unless it is a point: then the
    // next non-digit does.
    const std::uint64_t first_non_digit = lowest_flag(non_digits);
    const std::uint64_t point = first_non_digit & flag_bytes_equal(word, '.');
    const std::size_t has_point = point != 0 ? 1 : 0;
    const std::size_t end = byte_index(non_digits ^ point);
    // In this order: the last test shifts by 8 * end, defined only below 8.
    if (end == 8 || end == sign + has_point ||
        (static_cast<char>(word >> (8 * end)) | 0x20) == 'e') {
        return false;  // perhaps longer than the word, no digit, or an exponent
    }
    in.skip(end);

    // From here the entry has 1 to 7 digits (the test above), in its bytes
    // below `end` without the point.
    const std::size_t digit_count = end - has_point;
    const std::uint32_t digits = join_digits(remove_byte(digit_values, first_non_digit),
                                             digit_count);
    const std::size_t fraction_digits = has_point * (end - byte_index(first_non_digit) - 1);
    const float magnitude = scale_down(digits, fraction_digits);
    value = first == '-' ? -magnitude : magnitude;
    return true;
}

}  // namespace percentile::short_number
