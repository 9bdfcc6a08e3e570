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
#include <string_view>

#include "table_rows.hpp"
#include "two_decimals.hpp"

namespace percentile {
namespace {

std::string formatted(float value) {
    std::array<char, two_decimals_capacity> buffer;
    return std::string(format_two_decimals(value, buffer));
}

using test_support::float_bits;

// A float, as a literal or by its bits, and its text.
struct format_case {
    format_case(float value, std::string_view expected)
        : bits(std::bit_cast<std::uint32_t>(value)), text(expected) {}
    format_case(float_bits value, std::string_view expected) : bits(value.value), text(expected) {}

    std::uint32_t bits;
    std::string_view text;

    friend void PrintTo(const format_case& row, std::ostream* out) {
        *out << test_support::float_text(std::bit_cast<float>(row.bits)) << " -> " << row.text;
    }
};

std::string format_row_name(const ::testing::TestParamInfo<format_case>& row) {
    return test_support::row_name(row.index, row.param.text);
}

class two_decimals : public ::testing::TestWithParam<format_case> {};

TEST_P(two_decimals, formats_exactly) {
    const float value = std::bit_cast<float>(GetParam().bits);
    EXPECT_EQ(formatted(value), GetParam().text) << test_support::float_text(value);
}

INSTANTIATE_TEST_SUITE_P(
    plain, two_decimals,
    ::testing::Values(
        format_case{0x1.4p+1f, "2.50"}, format_case{0x1.f8p+3f, "15.75"},
        format_case{0x1.9p+5f, "50.00"}, format_case{-0x1p+0f, "-1.00"}, format_case{0.0f, "0.00"},
        format_case{0x1.808a3ap+6f, "96.13"},  // just below 96.135
        format_case{0x1.99999ap-4f, "0.10"},   // 0.1f, a little above
        format_case{0x1.fffffep+23f, "16777215.00"}, format_case{0x1.fffffcp+22f, "8388607.00"},
        format_case{0x1.fffffep+22f, "8388607.50"}, format_case{0x1.47ae14p-7f, "0.01"}),  // 0.01f
    format_row_name);

INSTANTIATE_TEST_SUITE_P(
    ties_and_carries, two_decimals,
    ::testing::Values(format_case{0x1p-3f, "0.12"},           // 0.125: tie, to even
                      format_case{0x1.8p-2f, "0.38"},         // 0.375: tie, to even
                      format_case{0x1.5p+1f, "2.62"},         // 2.625: tie, to even
                      format_case{0x1.47ae14p-8f, "0.00"},    // 0.005f is just below
                      format_case{0x1.eb851ep-7f, "0.01"},    // 0.015f is just below
                      format_case{0x1.ff7ceep-1f, "1.00"},    // 0.999: carry into units
                      format_case{0x1.8ffbe8p+6f, "100.00"},  // 99.996: carry into hundreds
                      format_case{0x1.47ae14p-9f, "0.00"}),   // 0.0025
    format_row_name);

INSTANTIATE_TEST_SUITE_P(
    signs_and_specials, two_decimals,
    ::testing::Values(format_case{float_bits{0x80000000}, "-0.00"},  // negative zero
                      format_case{-0x1.0624dep-10f, "-0.00"},        // -0.001
                      format_case{-0x1p-149f, "-0.00"},              // smallest negative subnormal
                      format_case{0x1p-149f, "0.00"},                // smallest subnormal
                      format_case{-0x1p-3f, "-0.12"},                // -0.125: tie, to even
                      format_case{float_bits{0x7f800000}, "inf"},
                      format_case{float_bits{0xff800000}, "-inf"},
                      format_case{float_bits{0x7fc00000}, "nan"},
                      format_case{float_bits{0xffc00000}, "nan"},
                      format_case{float_bits{0x7f800001}, "nan"}),
    format_row_name);

INSTANTIATE_TEST_SUITE_P(
    large, two_decimals,
    ::testing::Values(format_case{0x1p+24f, "16777216.00"},  // 2^24
                      format_case{0x1.000002p+24f, "16777218.00"},
                      format_case{0x1.2a05f2p+33f, "10000000000.00"},
                      format_case{0x1p+64f, "18446744073709551616.00"},  // 2^64
                      format_case{0x1.fffffep+127f, "340282346638528859811704183484516925440.00"},
                      format_case{-0x1.fffffep+127f,
                                  "-340282346638528859811704183484516925440.00"}),
    format_row_name);

// std::to_chars is exact too, on every platform: the reference, but for
// NaN, which is always "nan" here whatever its sign.
std::string reference(float value) {
    if (std::isnan(value)) return "nan";
    std::array<char, 64> text;
    const auto end =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 2)
            .ptr;
    return std::string(text.data(), end);
}

// A sweep over every exponent, random significands and both signs.
TEST(two_decimals_sweep, agrees_with_to_chars) {
    std::mt19937 random(20261215);
    for (std::uint32_t exponent = 0; exponent < 256; ++exponent) {
        for (int i = 0; i < 1000; ++i) {
            const std::uint32_t bits =
                (static_cast<std::uint32_t>(random()) & 0x807fffff) | (exponent << 23);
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
#else
TEST(two_decimals_random, agree_with_the_c_library) {
    GTEST_SKIP() << "the C library here is not glibc, whose printf is the exact oracle";
}
#endif

}  // namespace
}  // namespace percentile
