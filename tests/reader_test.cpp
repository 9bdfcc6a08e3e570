// The number and word reader: which prefix is consumed, and which float it
// becomes. Expected floats are bit patterns; '|' inside an input marks where
// the consumed prefix ends (no '|': nothing matches, nothing is consumed).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "reader.hpp"
#include "reader_detail.hpp"
#include "test_support.hpp"

namespace percentile {
namespace {

using test_support::parse_number;
using test_support::parsed_number;

constexpr std::uint32_t positive_infinity = 0x7f800000;
constexpr std::uint32_t negative_infinity = 0xff800000;
constexpr std::uint32_t largest_float = 0x7f7fffff;
constexpr std::uint32_t negative_zero = 0x80000000;
constexpr std::uint32_t sign_bit = 0x80000000;

std::uint32_t bits_of(float value) { return std::bit_cast<std::uint32_t>(value); }

struct number_case {
    std::string marked_input;
    std::uint32_t bits = 0;  // ignored where nothing matches

    friend void PrintTo(const number_case& row, std::ostream* out) {
        *out << '"' << row.marked_input.substr(0, 80) << "\" -> 0x" << std::hex << row.bits;
    }
};

// The general way on its own, for entries the shortcut takes as well: the
// scanned digits as a canonical text.
void expect_scanned(const std::string& input, std::size_t consumed, std::uint32_t bits) {
    test_support::memory_reader reader(input);
    std::vector<char> storage(std::max<std::size_t>(input.size(), input_buffer::min_storage));
    input_buffer in(reader, storage);
    detail::decimal_parts number;
    ASSERT_TRUE(detail::scan_decimal(in, number));
    ASSERT_EQ(input.size() - reader.remaining() - in.buffered().size(), consumed);
    EXPECT_EQ(bits_of(detail::to_float(number)), bits) << "from the kept digits";
}

void expect_number_once(const std::string& input, bool matches, std::size_t consumed,
                        std::uint32_t bits) {
    // Whole in the buffer, as a line arrives; the same with a line break and
    // blanks after it, where short entries take the shortcut; and one byte
    // per read through the smallest buffer, which puts every lookahead across
    // a refill.
    for (const parsed_number& got : {parse_number(input), parse_number(input + "\n        "),
                                     parse_number(input, 1)}) {
        ASSERT_EQ(got.matched, matches);
        if (!matches) continue;
        EXPECT_EQ(got.consumed, consumed);
        EXPECT_EQ(bits_of(got.value), bits) << "got " << got.value;
    }
    if (matches) expect_scanned(input, consumed, bits);
}

// Checks one row, and the same with a minus sign in front where it has none:
// the sign never changes the magnitude, whatever the rounding.
void expect_number(const number_case& row) {
    SCOPED_TRACE(row.marked_input.substr(0, 80));
    std::string input = row.marked_input;
    const auto marker = input.find('|');
    const bool matches = marker != std::string::npos;
    if (matches) input.erase(marker, 1);
    expect_number_once(input, matches, marker, row.bits);
    if (matches && input[0] != '-' && input[0] != '+') {
        SCOPED_TRACE("negated");
        expect_number_once("-" + input, true, marker + 1, row.bits ^ sign_bit);
    }
}

class numbers : public ::testing::TestWithParam<number_case> {};
TEST_P(numbers, read_as_expected) { expect_number(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    prefix, numbers,
    ::testing::Values(
        number_case{"25|", 0x41c80000}, number_case{"12.5|", 0x41480000},
        number_case{"1e2|", 0x42c80000}, number_case{"1E+2|", 0x42c80000},
        number_case{"1e-0|", 0x3f800000}, number_case{"+7|", 0x40e00000},
        number_case{"-10|", 0xc1200000}, number_case{".5|", 0x3f000000},
        number_case{"5.|", 0x40a00000}, number_case{"-.5|", 0xbf000000},
        number_case{"5.|.", 0x40a00000}, number_case{"1|e", 0x3f800000},
        number_case{"1|e+", 0x3f800000}, number_case{"1|E-x", 0x3f800000},
        number_case{"1.5|e ", 0x3fc00000}, number_case{"0|x10", 0},
        number_case{"25| 9", 0x41c80000}, number_case{"25|\n", 0x41c80000},
        number_case{"9|abc", 0x41100000}, number_case{"1|,5", 0x3f800000},
        number_case{"1e1|.5", 0x41200000}, number_case{"3|inf", 0x40400000},
        number_case{"-0|", negative_zero}, number_case{"0.000|", 0},
        number_case{"."}, number_case{"-."}, number_case{"+"}, number_case{"-"},
        number_case{".e5"}, number_case{"e5"}, number_case{"inf"}, number_case{"-inf"},
        number_case{"nan"}, number_case{"abc"}, number_case{" 5"}, number_case{"+-5"},
        number_case{"-+5"}, number_case{"--5"}, number_case{".-5"}, number_case{""},
        number_case{std::string("\0" "5", 2)}));

INSTANTIATE_TEST_SUITE_P(
    rounding, numbers,
    ::testing::Values(
        number_case{"64.09|", 0x42802e14}, number_case{"0.1|", 0x3dcccccd},
        number_case{"0.3|", 0x3e99999a}, number_case{"123456789|", 0x4ceb79a3},
        number_case{"16777217|", 0x4b800000},  // tie between 2^24 and 2^24 + 2: even
        number_case{"16777219|", 0x4b800002},  // tie: up to the even neighbour
        number_case{"1e10|", 0x501502f9}, number_case{"3.4028235e38|", largest_float},
        number_case{"1.17549435e-38|", 0x00800000}, number_case{"1e-45|", 0x00000001},
        number_case{"7.1e-46|", 0x00000001}, number_case{"7e-46|", 0},
        number_case{"0.0000000000000000000000000000000000000000000014|", 0x00000001},
        number_case{"000000000000000000000000025|", 0x41c80000},
        number_case{"25.000000000000000000000000|", 0x41c80000},
        number_case{"1000000000000000000000000000000000000|", 0x7b4097ce},
        // Seven digits are the shortcut's limit: with eight, the digits
        // 16777217 would round once as an integer and again in the division.
        number_case{"1677721.7|", 0x49ccccce}, number_case{"9999999|", 0x4b18967f},
        number_case{"0.000001|", 0x358637bd}, number_case{"1234567.|", 0x4996b438},
        // The shortcut's eight bytes: seven digits and the byte after them;
        // one more and the entry goes the general way.
        number_case{"1234567|", 0x4996b438}, number_case{"123.456|", 0x42f6e979},
        number_case{".000001|", 0x358637bd}, number_case{"999999.9|", 0x497423fe},
        // Entries that sit near a midpoint; the margin of a guess in double
        // precision once let the first through as 0x1623fb4c.
        number_case{"1.324632983704405462298800e-25|", 0x1623fb4b},
        number_case{"2.46253592635035005192210113230203256832e38|", 0x7f3942b8},
        number_case{"2.223015676161739506699888124785502441227436065673828125e-13|",
                    0x2a7a4a10}));

INSTANTIATE_TEST_SUITE_P(
    range, numbers,
    ::testing::Values(
        number_case{"1e39|", positive_infinity}, number_case{"-1e39|", negative_infinity},
        number_case{"1e99999999999|", positive_infinity},
        number_case{"1e999999999999999999999999999999|", positive_infinity},
        number_case{"3.5e38|", positive_infinity}, number_case{"3.4028236e38|", positive_infinity},
        number_case{"1e-46|", 0}, number_case{"-1e-50|", negative_zero},
        number_case{"1e-99999999999|", 0},
        number_case{"1e-999999999999999999999999999999|", 0},
        number_case{"0e99999999999|", 0},
        // Found by fuzzing: an exponent with dozens of digits overflowed.
        number_case{"7.0064923216240853546186479164495806564013097093825788581e5341419448955413429303"
                    "00743319094181060791015625|e-46",
                    positive_infinity},
        number_case{"1e-5341419448955413429303007433190941810607910156251|", 0}));

// A midpoint between two neighbouring floats, written exactly (its digits
// and exponent); the three rows are one just below it, itself, one just above.
struct midpoint_case {
    std::string digits;    // d.ddd, ending in a nonzero digit
    std::string exponent;  // "e-46" or ""
    std::uint32_t below = 0;
    std::uint32_t tie = 0;  // the even one of below and below + 1

    friend void PrintTo(const midpoint_case& row, std::ostream* out) {
        *out << row.digits.substr(0, 30) << "..." << row.exponent;
    }
};

class midpoints : public ::testing::TestWithParam<midpoint_case> {};

TEST_P(midpoints, round_to_nearest_even) {
    const midpoint_case& row = GetParam();
    std::string lower = row.digits;
    lower.back() = static_cast<char>(lower.back() - 1);
    lower += std::string(300, '9');
    const std::string upper = row.digits + std::string(300, '0') + "1";
    expect_number({lower + row.exponent + "|", row.below});
    expect_number({row.digits + row.exponent + "|", row.tie});
    expect_number({upper + row.exponent + "|", row.below + 1});
}

INSTANTIATE_TEST_SUITE_P(
    triples, midpoints,
    ::testing::Values(
        midpoint_case{"1.000000059604644775390625", "", 0x3f800000, 0x3f800000},
        midpoint_case{"1.000000178813934326171875", "", 0x3f800001, 0x3f800002},
        midpoint_case{"3.40282356779733661637539395458142568448", "e38", largest_float,
                      positive_infinity},
        midpoint_case{"7.00649232162408535461864791644958065640130970938257885878534141944895"
                      "541342930300743319094181060791015625",
                      "e-46", 0, 0},
        midpoint_case{"2.10194769648722560638559437493487419692039291281477365763560242583468"
                      "6624028790902229957282543182373046875",
                      "e-45", 1, 2},
        midpoint_case{"1.17549428075736429172788299103576651332285899275899042768296311842500"
                      "30649651730385585324256680905818939208984375",
                      "e-38", 0x007fffff, 0x00800000},
        midpoint_case{"1.32463298370440546229880010416566189578686449368483124544582096859812"
                      "73651123046875",
                      "e-25", 0x1623fb4b, 0x1623fb4c},
        midpoint_case{"2.46253592635035005192210113230203256832", "e38", 0x7f3942b7, 0x7f3942b8},
        midpoint_case{"2.223015676161739506699888124785502441227436065673828125", "e-13",
                      0x2a7a4a10, 0x2a7a4a10}));

// The shortcut scales its digits with a multiplication in double precision
// and a second rounding to float. Every pair it can meet, against one
// correctly rounded float division (both operands are exact floats).
TEST(short_numbers, scale_down_rounds_like_one_division) {
    constexpr std::array<float, 8> powers_of_ten{1e0f, 1e1f, 1e2f, 1e3f,
                                                 1e4f, 1e5f, 1e6f, 1e7f};
    for (std::size_t fraction_digits = 0; fraction_digits < powers_of_ten.size();
         ++fraction_digits) {
        std::uint32_t mismatches = 0;
        for (std::uint32_t digits = 0; digits < 10'000'000; ++digits) {
            const float expected = static_cast<float>(digits) / powers_of_ten[fraction_digits];
            mismatches += bits_of(detail::scale_down(digits, fraction_digits)) != bits_of(expected);
        }
        EXPECT_EQ(mismatches, 0u) << fraction_digits << " fraction digits";
    }
}

TEST(long_numbers, digits_beyond_any_buffer_still_count) {
    const std::string zeros(1'000'000, '0');
    expect_number({"0." + zeros + "25e1000002|", 0x41c80000});
    expect_number({"25" + zeros + "e-1000000|", 0x41c80000});
    expect_number({zeros + "25|", 0x41c80000});
    expect_number({"1" + zeros + "|", positive_infinity});
    expect_number({"0." + zeros + "1|", 0});
    // A midpoint followed by a million zeros is still a tie; one more
    // nonzero digit at the far end tips it up.
    expect_number({"1.000000059604644775390625" + zeros + "|", 0x3f800000});
    expect_number({"1.000000059604644775390625" + zeros + "1|", 0x3f800001});
    expect_number({"1.000000059604644775390624" + std::string(1'000'000, '9') + "|",
                   0x3f800000});
}

#ifdef __GLIBC__
// glibc's strtof rounds correctly: use it as the oracle on random entries
// shaped to land near every part of the float range.
TEST(random_numbers, agree_with_the_c_library) {
    std::mt19937_64 random(20261215);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> length(1, 40);
    std::uniform_int_distribution<int> exponent(-70, 45);
    for (int i = 0; i < 100'000; ++i) {
        std::string text;
        const int integer_digits = length(random) % 12;
        for (int j = 0; j < integer_digits; ++j) text += static_cast<char>('0' + digit(random));
        text += '.';
        const int fraction_digits = length(random);
        for (int j = 0; j < fraction_digits; ++j) text += static_cast<char>('0' + digit(random));
        text += 'e' + std::to_string(exponent(random));
        const parsed_number got = parse_number(text);
        ASSERT_TRUE(got.matched) << text;
        ASSERT_EQ(got.consumed, text.size()) << text;
        ASSERT_EQ(bits_of(got.value), bits_of(std::strtof(text.c_str(), nullptr))) << text;
    }
}
#endif

struct word_case {
    std::string marked_input;  // '|' marks the end of the word
    int initial = 0;

    friend void PrintTo(const word_case& row, std::ostream* out) {
        *out << '"' << row.marked_input << '"';
    }
};

class words : public ::testing::TestWithParam<word_case> {};

TEST_P(words, keep_the_first_byte_and_consume_the_rest) {
    std::string input = GetParam().marked_input;
    const auto marker = input.find('|');
    input.erase(marker, 1);
    test_support::memory_reader reader(input, 1);
    std::array<char, input_buffer::min_storage> storage;
    input_buffer in(reader, storage);
    EXPECT_EQ(read_word_initial(in), GetParam().initial);
    EXPECT_EQ(input.size() - reader.remaining() - in.buffered().size(), marker);
}

INSTANTIATE_TEST_SUITE_P(
    table, words,
    ::testing::Values(word_case{"y|", 'y'}, word_case{"yes| no", 'y'}, word_case{"yak|\n", 'y'},
                      word_case{"Y|\t", 'Y'}, word_case{"n|\v", 'n'}, word_case{"x\x01z|\f", 'x'},
                      word_case{std::string("\0y|\r", 4), 0},
                      word_case{"\xffy|", 0xff}, word_case{"|", end_of_input},
                      word_case{"| y", end_of_input}));

TEST(words, a_word_of_any_length_is_read_in_constant_memory) {
    const std::string input = "y" + std::string(50'000'000, 'z') + " n";
    test_support::memory_reader reader(input);
    std::array<char, 64> storage;
    input_buffer in(reader, storage);
    EXPECT_EQ(read_word_initial(in), 'y');
    EXPECT_TRUE(skip_whitespace(in));
    EXPECT_EQ(read_word_initial(in), 'n');
    EXPECT_FALSE(skip_whitespace(in));
}

TEST(whitespace, is_what_the_c_locale_calls_whitespace) {
    for (int c = 0; c < 256; ++c) {
        const bool expected = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
                              c == '\r';
        EXPECT_EQ(is_space(c), expected) << c;
    }
    EXPECT_FALSE(is_space(end_of_input));
}

}  // namespace
}  // namespace percentile
