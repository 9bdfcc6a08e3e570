#include "two_decimals.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "byte_order.hpp"

namespace percentile {
namespace {

// "000" to "999", a digit per byte, the first digit the lowest byte (stored
// lowest first, byte_order.hpp): three digits in one load, from a table that
// stays in the first-level cache (4 KB).
constexpr auto three_digits = [] {
    std::array<std::uint32_t, 1000> table{};
    for (std::uint32_t i = 0; i < 1000; ++i) {
        table[i] = (0x30 + i / 100) | (0x30 + i / 10 % 10) << 8 | (0x30 + i % 10) << 16;
    }
    return table;
}();

// Hundredths: a magnitude times this, rounded to an integer, holds its
// integer part and its two decimals.
constexpr std::uint32_t scale = 100;
static_assert(decimal_digits == 2, "the scale, point_and_decimals and zero_fraction are for two");

// Magnitudes below this are formatted from their scaled value.
constexpr float scaled_range = 0x1p24f;
// Below 2^32, a scaled value fits the 32-bit integer it is rounded to, and
// is exact in a double (a float's 24 bits times the scale's, far below 53).
static_assert(static_cast<double>(scaled_range) * scale < 0x1p32, "the scaled value fits");

// The smallest positive float whose value times the scale is above `limit`,
// a limit that no float times the scale equals. Each product is exact in a
// double (a float's 24 bits times the scale's 7), so each comparison is too.
// The search starts at the float nearest to limit / scale, the answer or next
// to it, and moves one float at a time: up while this float's product is not
// above the limit, then down while the float below it still has a product
// above it. It stops at the first float whose product is above the limit and
// whose predecessor's is not: the answer.
constexpr float smallest_float_above(double limit) noexcept {
    const auto above = [limit](std::uint32_t bits) {
        return static_cast<double>(std::bit_cast<float>(bits)) * scale > limit;
    };
    auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(limit / scale));
    while (!above(bits)) ++bits;
    while (above(bits - 1)) --bits;
    return std::bit_cast<float>(bits);
}

// The smallest float whose integer part, once the decimals are rounded,
// reaches 10, 100, ... 10^7: just above 9.995, 99.995, ... 9999999.995.
// write_below_2_24 counts the integer part's digits by comparing the float
// with these bounds, and takes the digits themselves from the rounded
// integer; the two always agree, for every magnitude m below 2^24:
//   1. The integer part is `whole` / scale, `whole` being m * scale rounded
//      once to an integer (ties to even); m * scale is exact in a double.
//   2. So the integer part reaches a power of ten p exactly when `whole`
//      reaches p * scale, that is when m * scale is above p * scale - 0.5,
//      or equal to it and the tie rounds up (999.5 hundredths round to
//      1000, an integer part of 10).
//   3. m * scale is never equal to p * scale - 0.5: m would be
//      (200 p - 1) / 200, and 200 p - 1 has no factor 5 to cancel the 200's,
//      so m would be no integer over a power of two, which every float is.
//      No tie, then: the integer part reaches p exactly when m * scale is
//      above p * scale - 0.5.
//   4. m * scale grows with m: that holds exactly from the smallest float
//      whose product is above the limit on, the bound found by
//      smallest_float_above.
// The integer part of a magnitude below 2^24 has at most eight digits: 10^7
// is the last bound.
constexpr std::array<float, 7> integer_part_bounds = [] {
    std::array<float, 7> bounds{};
    // The limit of 2. for p = 10, then for each next power of ten.
    double limit = 10.0 * scale - 0.5;
    for (float& bound : bounds) {
        bound = smallest_float_above(limit);
        limit = limit * 10 + 4.5;  // 10 p * scale - 0.5 = 10 (p * scale - 0.5) + 4.5
    }
    return bounds;
}();

// The point and the two decimals of a fraction below `scale` as one word,
// the point the lowest byte: three_digits gives "0dd", whose '0' becomes the
// point.
std::uint32_t point_and_decimals(std::uint32_t fraction) noexcept {
    return (three_digits[fraction] & ~0xffu) | '.';
}

// What write_below_2_24 may write from its start: a word of integer digits
// (their length is at most 8), then a word for the point and the decimals
// from the length on.
constexpr std::size_t below_2_24_room = 8 + 4;

// Writes "<integer>.<decimals>" for a magnitude below 2^24 and returns its
// end; may write up to below_2_24_room bytes.
//
// The integer digits are put together in one word, three digits a table
// load, the first byte lowest; for 12345.67 (integer 12345, length 5):
//
//   byte                      0    1    2    3    4    5    6    7
//   three_digits[345] << 40                              '3'  '4'  '5'
//   three_digits[12]  << 16             '0'  '1'  '2'
//   three_digits[0]   >> 8  '0'  '0'          ("000" without its first '0')
//   the word                '0'  '0'  '0'  '1'  '2'  '3'  '4'  '5'
//   >> 8 * (8 - 5)          '1'  '2'  '3'  '4'  '5'   0    0    0
//
// and stored whole: the zero bytes past the digits are overwritten by ".67",
// stored as one 4-byte word at byte 5 (point_and_decimals).
char* write_below_2_24(char* first, float magnitude) noexcept {
    // The scaled magnitude is exact in a double (see scaled_range). A double
    // from 2^52 to 2^53 has no bits below the units, so adding 2^52 rounds
    // the scaled value to an integer once, by the default rounding of IEEE
    // 754 (roundTiesToEven, section 4.3.3 of IEEE 754-2008), and leaves it
    // in the low bits of the sum's significand: the "magic number"
    // conversion of a double to an integer.
    const double scaled = static_cast<double>(magnitude) * scale;
    const auto whole = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(scaled + 0x1p52));
    const std::uint32_t integer = whole / scale;  // at most eight digits
    // The length comes from comparing the float itself, so where the next
    // bytes go is known a few steps after Pr is; it is the number of digits
    // of `integer` (integer_part_bounds says why).
    std::size_t length = 1;
    for (const float bound : integer_part_bounds) length += magnitude >= bound ? 1 : 0;
    // Below 1000, one load (bench/batch_benchmark.py took 7 % longer when all
    // three groups were looked up for every position).
    std::uint64_t digits = std::uint64_t{three_digits[integer % 1'000]} << 40;
    if (integer >= 1'000) {
        digits |= std::uint64_t{three_digits[integer / 1'000 % 1'000]} << 16 |
                  three_digits[integer / 1'000'000] >> 8;  // below 100: two digits
    }
    digits >>= 8 * (8 - length);
    byte_order::store_lowest_first(first, digits);
    byte_order::store_lowest_first(first + length, point_and_decimals(whole - integer * scale));
    return first + length + 1 + decimal_digits;
}

// From 2^24 on: the integer digits, then the point and zeros.
// largest_integer_digits is FLT_MAX's number of digits.
static_assert(1e38 <= static_cast<double>(FLT_MAX) && static_cast<double>(FLT_MAX) < 1e39);
constexpr std::string_view zero_fraction = ".00";

// A float's fields: the fraction's bits, then the biased exponent. A normal
// float is its significand, the fraction with the implicit leading bit (an
// integer below 2^24), times 2^(exponent - exponent_bias - fraction_bits).
constexpr std::uint32_t fraction_bits = 23;
constexpr std::uint32_t implicit_bit = 1u << fraction_bits;
constexpr std::uint32_t exponent_bias = 127;

// Writes the integer digits of a finite magnitude from 2^24 on, with `bits`
// its bits, and returns their end. Such a float is an integer, its
// significand times 2^1 to 2^104. The product is built in limbs of nine
// decimal digits, shifted left by up to 32 bits a step, so that no integer
// wider than 64 bits is needed (32-bit machines have none): a limb is below
// 2^30, shifted below 2^62, and the carry to the next limb below 2^33.
char* write_integer_from_2_24(char* out, std::uint32_t bits) noexcept {
    constexpr std::uint32_t limb_base = 1'000'000'000;
    constexpr std::size_t limb_digits = 9;
    std::array<std::uint32_t, (largest_integer_digits + limb_digits - 1) / limb_digits> limbs{
        (bits & (implicit_bit - 1)) | implicit_bit};  // the lowest limb first
    std::size_t used = 1;
    for (std::uint32_t shift = (bits >> fraction_bits) - (exponent_bias + fraction_bits);
         shift > 0;) {
        const std::uint32_t step = std::min<std::uint32_t>(shift, 32);
        shift -= step;
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < used; ++i) {
            const std::uint64_t limb = (std::uint64_t{limbs[i]} << step) + carry;
            limbs[i] = static_cast<std::uint32_t>(limb % limb_base);
            carry = limb / limb_base;
        }
        for (; carry != 0; carry /= limb_base) {
            assert(used < limbs.size());  // the value only grows to the float's
            limbs[used++] = static_cast<std::uint32_t>(carry % limb_base);
        }
    }
    // The digits, the last one first: nine for each limb below the top one,
    // which has no leading zeros (it is not zero).
    char last_digit_first[largest_integer_digits];
    std::size_t count = 0;
    for (std::size_t i = 0; i < used; ++i) {
        std::uint32_t limb = limbs[i];
        const bool top = i + 1 == used;
        for (std::size_t digit = 0; digit < limb_digits && (!top || limb != 0); ++digit) {
            last_digit_first[count++] = static_cast<char>('0' + limb % 10);
            limb /= 10;
        }
    }
    return std::reverse_copy(last_digit_first, last_digit_first + count, out);
}

// Both ways write after a minus sign that is always stored.
static_assert(1 + below_2_24_room <= two_decimals_capacity);
static_assert(1 + largest_integer_digits + zero_fraction.size() <= two_decimals_capacity);

}  // namespace

std::string_view format_two_decimals(float value,
                                     std::span<char, two_decimals_capacity> buffer) noexcept {
    char* const first = buffer.data();
    if (std::isnan(value)) {
        std::memcpy(first, "nan", 3);
        return {first, 3};
    }
    // The minus sign is always stored and kept only when the sign bit is set.
    *first = '-';
    char* const start = first + (std::signbit(value) ? 1 : 0);
    const float magnitude = std::fabs(value);
    char* end = start;
    if (magnitude < scaled_range) {
        end = write_below_2_24(start, magnitude);
    } else if (std::isinf(magnitude)) {
        end = std::copy_n("inf", 3, start);
    } else {
        end = write_integer_from_2_24(start, std::bit_cast<std::uint32_t>(magnitude));
        end = std::copy(zero_fraction.begin(), zero_fraction.end(), end);
    }
    return {first, static_cast<std::size_t>(end - first)};
}

}  // namespace percentile
