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

#include "percentile.hpp"
#include "table_rows.hpp"
#include "two_decimals.hpp"

namespace percentile {
namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();

struct position_case {
    float r;
    float n;
    std::string_view printed;  // the position with two decimals
    std::string_view verdict;

    friend void PrintTo(const position_case& row, std::ostream* out) {
        *out << "r " << row.r << ", n " << row.n << " -> " << row.printed << ' ' << row.verdict;
    }
};

class positions : public ::testing::TestWithParam<position_case> {};

TEST_P(positions, are_computed_and_judged) {
    const position_case& row = GetParam();
    const float position = percentile_position(row.r, row.n);
    std::array<char, two_decimals_capacity> buffer;
    const std::string got = std::string(format_two_decimals(position, buffer)) + ' ' +
                            std::string(percentile_verdict(position));
    EXPECT_EQ(got, std::string(row.printed) + ' ' + std::string(row.verdict))
        << "r " << test_support::float_text(row.r) << ", n " << test_support::float_text(row.n)
        << ": Pr " << test_support::float_text(position);
}

INSTANTIATE_TEST_SUITE_P(
    table, positions,
    ::testing::Values(position_case{25, 9, "2.50", "Bad"}, position_case{75, 20, "15.75", "Bad"},
                      position_case{50, 99, "50.00", "Bad"},  // the boundary belongs to "Bad"
                      position_case{100, 49, "50.00", "Bad"},
                      position_case{100, 50, "51.00", "TheBest"},
                      position_case{60, 99, "60.00", "TheBest"},
                      position_case{-10, 9, "-1.00", "Bad"}, position_case{10, -1, "0.00", "Bad"},
                      // 64.09f * 150 rounds to 9613.4990234375 in single precision; in
                      // double precision the same formula would print 96.14.
                      position_case{64.09f, 149, "96.13", "TheBest"},
                      position_case{3e38f, 3e38f, "inf", "TheBest"},  // the product overflows
                      position_case{-3e38f, 3e38f, "-inf", "Bad"},
                      position_case{0, infinity, "nan", "TheBest"},  // 0 * infinity
                      position_case{0, -1, "0.00", "Bad"}, position_case{-1, -1, "-0.00", "Bad"},
                      position_case{12.5f, 0, "0.12", "Bad"}),  // 0.125: tie to even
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
         {verdict_case{50.0f, "Bad"},               // the boundary belongs to "Bad"
          verdict_case{0x1.900002p+5f, "TheBest"},  // the next float
          verdict_case{-infinity, "Bad"}, verdict_case{infinity, "TheBest"},
          verdict_case{quiet_nan, "TheBest"}}) {
        // Compared as strings, so that a failing row prints both texts.
        EXPECT_EQ(std::string(percentile_verdict(row.position)), std::string(row.expected))
            << "Pr " << test_support::float_text(row.position);
    }
}

}  // namespace
}  // namespace percentile
