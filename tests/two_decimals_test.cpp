// Two-decimal text of a float: correctly rounded from the exact value, ties
// to the even digit, the sign kept on values that round to zero.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "two_decimals.hpp"

namespace percentile {
namespace {

std::string formatted(float value) {
    std::array<char, two_decimals_capacity> buffer;
    return std::string(format_two_decimals(value, buffer));
}

struct format_case {
    std::uint32_t bits;
    const char* text;
};

class two_decimals : public ::testing::TestWithParam<format_case> {};

TEST_P(two_decimals, formats_exactly) {
    EXPECT_EQ(formatted(std::bit_cast<float>(GetParam().bits)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    plain, two_decimals,
    ::testing::Values(format_case{0x40200000, "2.50"},    // 2.5
                      format_case{0x417c0000, "15.75"},   // 15.75
                      format_case{0x42480000, "50.00"},   // 50
                      format_case{0xbf800000, "-1.00"},   // -1
                      format_case{0x00000000, "0.00"},    // 0
                      format_case{0x42c0451d, "96.13"},   // just below 96.135
                      format_case{0x3dcccccd, "0.10"},    // 0.1f, a little above
                      format_case{0x4b7fffff, "16777215.00"},
                      format_case{0x4afffffe, "8388607.00"},
                      format_case{0x4affffff, "8388607.50"},
                      format_case{0x3c23d70a, "0.01"}));  // 0.01f

INSTANTIATE_TEST_SUITE_P(
    ties_and_carries, two_decimals,
    ::testing::Values(format_case{0x3e000000, "0.12"},    // 0.125: tie, to even
                      format_case{0x3ec00000, "0.38"},    // 0.375: tie, to even
                      format_case{0x40280000, "2.62"},    // 2.625: tie, to even
                      format_case{0x3ba3d70a, "0.00"},    // 0.005f is just below
                      format_case{0x3c75c28f, "0.01"},    // 0.015f is just below
                      format_case{0x3f7fbe77, "1.00"},    // 0.999: carry into units
                      format_case{0x42c7fdf4, "100.00"},  // 99.996: carry into hundreds
                      format_case{0x3b23d70a, "0.00"}));  // 0.0025

INSTANTIATE_TEST_SUITE_P(
    signs_and_specials, two_decimals,
    ::testing::Values(format_case{0x80000000, "-0.00"},   // negative zero
                      format_case{0xba83126f, "-0.00"},   // -0.001
                      format_case{0x80000001, "-0.00"},   // smallest negative subnormal
                      format_case{0x00000001, "0.00"},    // smallest subnormal
                      format_case{0xbe000000, "-0.12"},   // -0.125: tie, to even
                      format_case{0x7f800000, "inf"}, format_case{0xff800000, "-inf"},
                      format_case{0x7fc00000, "nan"}, format_case{0xffc00000, "nan"},
                      format_case{0x7f800001, "nan"}));

INSTANTIATE_TEST_SUITE_P(
    large, two_decimals,
    ::testing::Values(format_case{0x4b800000, "16777216.00"},  // 2^24
                      format_case{0x4b800001, "16777218.00"},
                      format_case{0x501502f9, "10000000000.00"},
                      format_case{0x5f800000, "18446744073709551616.00"},  // 2^64
                      format_case{0x7f7fffff, "340282346638528859811704183484516925440.00"},
                      format_case{0xff7fffff, "-340282346638528859811704183484516925440.00"}));

// std::to_chars is exact too, on every platform: the reference, but for
// NaN, which is always "nan" here whatever its sign.
std::string reference(float value) {
    if (std::isnan(value)) return "nan";
    std::array<char, 64> text;
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value,
                                   std::chars_format::fixed, 2)
                         .ptr;
    return std::string(text.data(), end);
}

// A sweep over every exponent, random significands and both signs.
TEST(two_decimals_sweep, agrees_with_to_chars) {
    std::mt19937 random(20261215);
    for (std::uint32_t exponent = 0; exponent < 256; ++exponent) {
        for (int i = 0; i < 1000; ++i) {
            const std::uint32_t bits = (static_cast<std::uint32_t>(random()) & 0x807fffff) |
                                       (exponent << 23);
            ASSERT_EQ(formatted(std::bit_cast<float>(bits)), reference(std::bit_cast<float>(bits)))
                << std::hex << bits;
        }
    }
}

// Where the integer part gains a digit: the floats around 9.995, 99.995, ...
// up to 9999999.995, whose hundredths round up to the next power of ten.
TEST(two_decimals_sweep, gains_a_digit_exactly_where_the_hundredths_carry) {
    for (double power = 1; power <= 1e7; power *= 10) {
        const auto near = std::bit_cast<std::uint32_t>(static_cast<float>(power - 0.005));
        for (std::uint32_t bits = near - 4; bits <= near + 4; ++bits) {
            ASSERT_EQ(formatted(std::bit_cast<float>(bits)), reference(std::bit_cast<float>(bits)))
                << std::hex << bits;
        }
    }
}

#ifdef __GLIBC__
// glibc's printf is exact and rounds ties to even: it must agree on finite
// floats everywhere in the range.
TEST(two_decimals_random, agree_with_the_c_library) {
    std::mt19937 random(20261215);
    for (int i = 0; i < 200'000; ++i) {
        // Weighted towards the magnitudes people type.
        std::uint32_t bits = static_cast<std::uint32_t>(random());
        if (i % 2 == 0) bits = (bits & 0x807fffff) | ((0x70 + (bits >> 24) % 0x20) << 23);
        const float value = std::bit_cast<float>(bits);
        if (std::isnan(value)) continue;
        std::array<char, 64> expected;
        std::snprintf(expected.data(), expected.size(), "%.2f", static_cast<double>(value));
        ASSERT_EQ(formatted(value), expected.data()) << std::hex << bits;
    }
}
#endif

}  // namespace
}  // namespace percentile
