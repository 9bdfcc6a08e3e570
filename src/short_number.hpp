// The shortcut for the numbers people type: an optional sign, digits with an
// optional point, no exponent, seven bytes at most in all ("-123.45",
// "1234567"; not "-1234567"). Such an entry, with the byte after it, fits in
// one 8-byte word, and the word is taken apart with integer arithmetic on
// all eight bytes at once ("SWAR", SIMD within a register): no loop whose
// length depends on the entry, so nothing for the branch predictor to miss,
// and the entry's end, where the next read starts, is known a few operations
// after the load. What it saves, measured with bench/batch_benchmark.py, is
// in docs/performance.md.
//
// In a word, byte i of the entry is bits 8i to 8i + 7 (the first byte lowest,
// on every machine: byte_order.hpp). A "flag" is the top bit of a byte; a
// flag word has flags only.
#pragma once

#include <array>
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

// The index (0..7) of the byte that holds the lowest flag; 8 for no flag.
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
    return static_cast<std::uint32_t>(
        ((v & pairs_0_and_2) * weights_0_and_2 + ((v >> 16) & pairs_0_and_2) * weights_1_and_3) >>
        32);
}

// The word's size, and the most the shortcut takes: an entry of at most seven
// bytes, so that the byte that ends it is in the word too.
constexpr std::size_t word_size = 8;
constexpr std::size_t max_entry_length = word_size - 1;
// A point takes a byte: at most six digits follow it.
constexpr std::size_t max_fraction_digits = max_entry_length - 1;

// digits / 10^fraction_digits, rounded to the nearest float, for digits below
// 10^7 and at most six fraction digits. Multiplied by the double nearest to
// 10^-fraction_digits and then rounded to float: two roundings, which give the
// nearest float for every such pair (the tests try them all), with less
// latency than a division.
[[nodiscard]] inline float scale_down(std::uint32_t digits, std::size_t fraction_digits) noexcept {
    // Indexed by the count of fraction digits: one for each count.
    static constexpr auto inverse_powers_of_ten =
        std::to_array<double>({1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6});
    static_assert(inverse_powers_of_ten.size() == max_fraction_digits + 1,
                  "a power of ten for every count of fraction digits");
    assert(digits < 10'000'000 && fraction_digits <= max_fraction_digits);
    return static_cast<float>(static_cast<double>(digits) * inverse_powers_of_ten[fraction_digits]);
}

// Reads a short number (see the top of this file) from the buffered bytes.
// False, nothing consumed and `value` untouched for anything else, and when
// fewer than eight bytes are buffered: the exact scan reads those. Always
// inlined: it runs for every entry.
//
// The steps for the entry "-12.5" followed by " 9\n" (bytes 0 to 7 of the word):
//
//   byte                 -   1   2   .   5   ' '  9  \n
//   1. sign_length       1: byte 0 is a sign; it counts as a leading 0 digit
//   2. digit values      0   1   2   ~   5   ~   9   ~     (byte ^ '0', sign 0;
//      non-digit flags   -   -   -   F   -   F   -   F      ~ above 9, flagged)
//   3. point             byte 3, the first non-digit, is a point
//      entry_length      5: the first non-digit past the point, the ' '
//   4. taken: 1 to 7 bytes, a digit among them, no 'e' after them; 5 consumed
//   5. digits            the point's byte removed: 0 1 2 5  ->  125
//      fraction digits   5 - 3 - 1 = 1  ->  125 / 10^1 = 12.5, negated: -12.5
[[nodiscard, gnu::always_inline]] inline bool read(input_buffer& in, float& value) noexcept {
    const std::string_view buffered = in.buffered();
    if (buffered.size() < word_size) return false;
    const std::uint64_t word = load_word(buffered.data());

    // 1. A sign in byte 0 is read as a zero digit: the digits then start at
    //    byte 0 whether or not there is one, and "-" alone has no digit (4.).
    const auto first = static_cast<char>(word);
    const std::size_t sign_length = (first == '-' || first == '+') ? 1 : 0;

    // 2. Each byte's digit value, and a flag on every byte that is no digit.
    //    A sign is no digit ('-' ^ '0' and '+' ^ '0' are above 9), so the
    //    flags of all eight bytes flag it too; clearing its flag and its
    //    value (when byte 0 is a sign) makes it the leading zero digit (1.).
    //    The flags of all eight bytes do not depend on the sign test, so the
    //    processor computes both at once; only the last AND waits for the
    //    test. Without that AND, "-12" would end at its sign (3.).
    const std::uint64_t sign_byte = sign_length == 1 ? 0xff : 0;
    const std::uint64_t values = word ^ in_every_byte('0');
    const std::uint64_t non_digits = flag_above_nine(values) & ~(sign_byte & flags);
    const std::uint64_t digit_values = values & ~sign_byte;

    // 3. The entry ends at its first non-digit, unless that is a point: then
    //    at the next non-digit.
    const std::uint64_t first_non_digit = lowest_flag(non_digits);
    const std::uint64_t point = first_non_digit & flag_bytes_equal(word, '.');
    const std::size_t point_length = point != 0 ? 1 : 0;
    const std::size_t entry_length = byte_index(non_digits ^ point);

    // 4. Left to the exact scan: no end within the word (perhaps a longer
    //    entry), no digit (a lone sign or point), or an exponent after it.
    //    In this order: the exponent test shifts by 8 * entry_length, which is
    //    defined only below 64 bits. `| 0x20` lower-cases an ASCII letter, so
    //    that 'E' and 'e' are one test (no other byte becomes 'e' by it).
    if (entry_length == word_size || entry_length == sign_length + point_length ||
        (static_cast<char>(word >> (8 * entry_length)) | 0x20) == 'e') {
        return false;
    }
    in.skip(entry_length);

    // 5. The value: the entry's digits joined (1 to 7 of them, the sign's
    //    zero included), scaled down by the count of digits after the point.
    //    The first non-digit's byte is removed before the join, with or
    //    without a point, so that one sequence serves both:
    //    - with a point, that byte is the point: the fraction digits move
    //      down one place, next to the integer digits, and the digit_count
    //      bytes that join_digits takes are exactly the entry's digits;
    //    - with none, that byte ends the entry (byte entry_length): removing
    //      it moves only bytes from entry_length on, which join_digits does
    //      not take (digit_count is entry_length).
    //    The fraction digits are the bytes from the first non-digit to the
    //    entry's end, less the point's own byte: with no point the entry
    //    ends at that non-digit, and there are none.
    const std::size_t digit_count = entry_length - point_length;
    const std::uint32_t digits =
        join_digits(remove_byte(digit_values, first_non_digit), digit_count);
    const std::size_t fraction_digits = entry_length - byte_index(first_non_digit) - point_length;
    const float magnitude = scale_down(digits, fraction_digits);
    value = first == '-' ? -magnitude : magnitude;
    return true;
}

}  // namespace percentile::short_number
