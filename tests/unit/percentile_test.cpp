// The position r * (n + 1) / 100 in single precision, and its verdict.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "expected_texts.hpp"
#include "percentile.hpp"
#include "table_rows.hpp"

namespace percentile {
namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();
using test_support::float_bits;

// r and n, the position Pr (its bits: any NaN is a NaN) and its verdict.
struct position_case {
    position_case(float r_entry, float n_entry, float expected, std::string_view judged)
        : r(r_entry), n(n_entry), bits(std::bit_cast<std::uint32_t>(expected)), verdict(judged) {}
    position_case(float r_entry, float n_entry, float_bits expected, std::string_view judged)
        : r(r_entry), n(n_entry), bits(expected.value), verdict(judged) {}

    float r;
    float n;
    std::uint32_t bits;
    std::string_view verdict;

    friend void PrintTo(const position_case& row, std::ostream* out) {
        *out << "r " << row.r << ", n " << row.n << " -> "
             << test_support::float_text(std::bit_cast<float>(row.bits)) << ' ' << row.verdict;
    }
};

constexpr float_bits negative_zero{0x80000000};
constexpr float_bits positive_infinity{0x7f800000};
constexpr float_bits negative_infinity{0xff800000};
constexpr float_bits a_nan{0x7fc00000};

class positions : public ::testing::TestWithParam<position_case> {};

TEST_P(positions, are_computed_and_judged) {
    const position_case& row = GetParam();
    const float position = percentile_position(row.r, row.n);
    const float expected = std::bit_cast<float>(row.bits);
    const bool same = std::isnan(expected) ? std::isnan(position)
                                           : std::bit_cast<std::uint32_t>(position) == row.bits;
    // Compared as text, so that a failing row prints both.
    EXPECT_EQ((same ? test_support::float_text(expected) : test_support::float_text(position)) +
                  ' ' + std::string(percentile_verdict(position)),
              test_support::float_text(expected) + ' ' + std::string(row.verdict))
        << "r " << test_support::float_text(row.r) << ", n " << test_support::float_text(row.n);
}

INSTANTIATE_TEST_SUITE_P(
    table, positions,
    ::testing::Values(
        position_case{25, 9, 0x1.4p+1f, expected::bad},    // 2.5
        position_case{75, 20, 0x1.f8p+3f, expected::bad},  // 15.75
        position_case{50, 99, 0x1.9p+5f, expected::bad},   // 50: the boundary belongs to "Bad"
        position_case{100, 49, 0x1.9p+5f, expected::bad},
        position_case{100, 50, 0x1.98p+5f, expected::the_best},  // 51
        position_case{60, 99, 0x1.ep+5f, expected::the_best},    // 60
        position_case{-10, 9, -0x1p+0f, expected::bad},
        position_case{10, -1, 0x0p+0f, expected::bad},
        // 64.09f * 150 rounds to 9613.4990234375 in single precision, and
        // Pr is just below 96.135 (printed 96.13: two_decimals); in double
        // precision the same formula gives a Pr above 96.135 (96.14).
        position_case{64.09f, 149, 0x1.808a3ap+6f, expected::the_best},
        position_case{3e38f, 3e38f, positive_infinity, expected::the_best},  // overflow
        position_case{-3e38f, 3e38f, negative_infinity, expected::bad},
        position_case{0, infinity, a_nan, expected::the_best},  // 0 * infinity
        position_case{0, -1, 0x0p+0f, expected::bad},
        position_case{-1, -1, negative_zero, expected::bad},  // -1 * 0 / 100
        position_case{12.5f, 0, 0x1p-3f, expected::bad}),     // 0.125
    [](const ::testing::TestParamInfo<position_case>& row) {
        std::ostringstream text;
        text << row.param.r << "_" << row.param.n;
        return test_support::row_name(row.index, text.str());
    });

TEST(positions, every_step_rounds_to_single_precision) {
    // 1 + n rounds first: 1 + 2^24 is 2^24 in single precision.
    EXPECT_EQ(percentile_position(100, 16777216.0f), 16777216.0f);
    // A true division: 5 / 100 is 0x1.99999ap-5, 5 * 0.01f would be 0x1.999998p-5.
    EXPECT_EQ(percentile_position(5, 0), 0x1.99999ap-5f);
    // The product overflows before the division could bring it back.
    EXPECT_EQ(percentile_position(3.4e38f, 1), infinity);
}

TEST(verdicts, split_at_fifty) {
    struct verdict_case {
        float position;
        std::string_view expected;
    };
    constexpr float quiet_nan = std::numeric_limits<float>::quiet_NaN();
    for (const verdict_case& row :
         {verdict_case{50.0f, expected::bad},                // the boundary belongs to "Bad"
          verdict_case{0x1.900002p+5f, expected::the_best},  // the next float
          verdict_case{-infinity, expected::bad}, verdict_case{infinity, expected::the_best},
          verdict_case{quiet_nan, expected::the_best}}) {
        // Compared as strings, so that a failing row prints both texts.
        EXPECT_EQ(std::string(percentile_verdict(row.position)), std::string(row.expected))
            << "Pr " << test_support::float_text(row.position);
    }
}

}  // namespace
}  // namespace percentile
