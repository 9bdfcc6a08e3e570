// The number and word reader: which prefix is consumed, and which float it
// becomes. Expected floats are hexadecimal float literals (bits for -0,
// infinities and neighbours); '|' inside an input marks where the consumed
// prefix ends (no '|': nothing matches, nothing is consumed).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// windows.h first
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include "reader.hpp"
#include "table_rows.hpp"
#include "test_support.hpp"

namespace percentile {
namespace {

using test_support::parse_number;
using test_support::parsed_number;

using test_support::float_bits;
constexpr float_bits positive_infinity{0x7f800000};
constexpr float_bits negative_infinity{0xff800000};
constexpr float_bits negative_zero{0x80000000};
constexpr float largest_float = 0x1.fffffep+127f;
constexpr std::uint32_t sign_bit = 0x80000000;

std::uint32_t bits_of(float value) { return std::bit_cast<std::uint32_t>(value); }

// An entry with '|' where the consumed prefix ends (no '|': no number), and
// the float it becomes.
struct number_case {
    number_case(std::string marked) : marked_input(std::move(marked)) {}
    number_case(std::string marked, float expected)
        : marked_input(std::move(marked)), bits(bits_of(expected)) {}
    number_case(std::string marked, float_bits expected)
        : marked_input(std::move(marked)), bits(expected.value) {}

    std::string marked_input;
    std::uint32_t bits = 0;  // ignored where nothing matches

    friend void PrintTo(const number_case& row, std::ostream* out) {
        *out << test_support::quoted(row.marked_input.substr(0, 80)) << " -> "
             << test_support::float_text(std::bit_cast<float>(row.bits));
    }
};

std::string number_row_name(const ::testing::TestParamInfo<number_case>& row) {
    return test_support::row_name(row.index, row.param.marked_input);
}

// What a read gave, or should give, as text: "3 bytes, 0x1.9p+4 (0x41c80000)".
std::string read_text(bool matched, std::size_t consumed, std::uint32_t bits) {
    if (!matched) return "no number";
    return std::to_string(consumed) + " bytes, " +
           test_support::float_text(std::bit_cast<float>(bits));
}

// The exact way on its own, for entries the shortcut takes as well: the
// scanned digits as a canonical text.
void expect_scanned(const std::string& input, std::size_t consumed, std::uint32_t bits) {
    test_support::memory_reader reader(input);
    std::vector<char> storage(std::max<std::size_t>(input.size(), input_buffer::min_storage));
    input_buffer in(reader, storage);
    exact_number::decimal_parts number;
    ASSERT_TRUE(exact_number::scan_decimal(in, number)) << "scan_decimal found no number";
    const std::size_t scanned = input.size() - reader.remaining() - in.buffered().size();
    const std::uint32_t converted = bits_of(exact_number::to_float(number));
    EXPECT_TRUE(scanned == consumed && converted == bits)
        << "scan_decimal and to_float\n  expected: " << read_text(true, consumed, bits)
        << "\n    actual: " << read_text(true, scanned, converted);
}

void expect_number_once(const std::string& input, bool matches, std::size_t consumed,
                        std::uint32_t bits) {
    // Whole in the buffer, as a line arrives; the same with a line break and
    // blanks after it, where short entries take the shortcut; and one byte
    // per read through the smallest buffer, which puts every lookahead across
    // a refill.
    const std::pair<const char*, parsed_number> ways[] = {
        {"whole", parse_number(input)},
        {"with a line after it", parse_number(input + "\n        ")},
        {"a byte per read", parse_number(input, 1)},
    };
    const std::string expected = read_text(matches, consumed, bits);
    for (const auto& [way, got] : ways) {
        const std::string actual = read_text(got.matched, got.consumed, bits_of(got.value));
        EXPECT_EQ(actual, expected) << test_support::quoted(input.substr(0, 80)) << ", " << way;
    }
    if (matches) expect_scanned(input, consumed, bits);
}

// Checks one row, and the same with a minus sign in front where it has none:
// the sign never changes the magnitude, whatever the rounding.
void expect_number(const number_case& row) {
    SCOPED_TRACE(test_support::quoted(row.marked_input.substr(0, 80)));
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
    ::testing::Values(number_case{"25|", 0x1.9p+4f}, number_case{"12.5|", 0x1.9p+3f},
                      number_case{"1e2|", 0x1.9p+6f}, number_case{"1E+2|", 0x1.9p+6f},
                      number_case{"1e-0|", 0x1p+0f}, number_case{"+7|", 0x1.cp+2f},
                      number_case{"-10|", -0x1.4p+3f}, number_case{".5|", 0x1p-1f},
                      number_case{"5.|", 0x1.4p+2f}, number_case{"-.5|", -0x1p-1f},
                      number_case{"5.|.", 0x1.4p+2f}, number_case{"1|e", 0x1p+0f},
                      number_case{"1|e+", 0x1p+0f}, number_case{"1|E-x", 0x1p+0f},
                      number_case{"1.5|e ", 0x1.8p+0f}, number_case{"0|x10", 0.0f},
                      number_case{"25| 9", 0x1.9p+4f}, number_case{"25|\n", 0x1.9p+4f},
                      number_case{"9|abc", 0x1.2p+3f}, number_case{"1|,5", 0x1p+0f},
                      number_case{"1e1|.5", 0x1.4p+3f}, number_case{"3|inf", 0x1.8p+1f},
                      number_case{"-0|", negative_zero}, number_case{"0.000|", 0.0f},
                      number_case{"."}, number_case{"-."}, number_case{"+"}, number_case{"-"},
                      number_case{".e5"}, number_case{"e5"}, number_case{"inf"},
                      number_case{"-inf"}, number_case{"nan"}, number_case{"abc"},
                      number_case{" 5"}, number_case{"+-5"}, number_case{"-+5"}, number_case{"--5"},
                      number_case{".-5"}, number_case{""},
                      number_case{std::string("\0"
                                              "5",
                                              2)}),
    number_row_name);

INSTANTIATE_TEST_SUITE_P(
    rounding, numbers,
    ::testing::Values(
        number_case{"64.09|", 0x1.005c28p+6f}, number_case{"0.1|", 0x1.99999ap-4f},
        number_case{"0.3|", 0x1.333334p-2f}, number_case{"123456789|", 0x1.d6f346p+26f},
        number_case{"16777217|", 0x1p+24f},         // tie between 2^24 and 2^24 + 2: even
        number_case{"16777219|", 0x1.000004p+24f},  // tie: up to the even neighbour
        number_case{"1e10|", 0x1.2a05f2p+33f}, number_case{"3.4028235e38|", largest_float},
        number_case{"1.17549435e-38|", 0x1p-126f}, number_case{"1e-45|", 0x1p-149f},
        number_case{"7.1e-46|", 0x1p-149f}, number_case{"7e-46|", 0.0f},
        number_case{"0.0000000000000000000000000000000000000000000014|", 0x1p-149f},
        number_case{"000000000000000000000000025|", 0x1.9p+4f},
        number_case{"25.000000000000000000000000|", 0x1.9p+4f},
        number_case{"1000000000000000000000000000000000000|", 0x1.812f9cp+119f},
        // Seven digits are the shortcut's limit: with eight, the digits
        // 16777217 would round once as an integer and again in the division.
        number_case{"1677721.7|", 0x1.99999cp+20f}, number_case{"9999999|", 0x1.312cfep+23f},
        number_case{"0.000001|", 0x1.0c6f7ap-20f}, number_case{"1234567.|", 0x1.2d687p+20f},
        // The shortcut's eight bytes: seven digits and the byte after them;
        // one more and the entry goes the general way.
        number_case{"1234567|", 0x1.2d687p+20f}, number_case{"123.456|", 0x1.edd2f2p+6f},
        number_case{".000001|", 0x1.0c6f7ap-20f}, number_case{"999999.9|", 0x1.e847fcp+19f},
        // Entries that sit near a midpoint; the margin of a guess in double
        // precision once let the first through as 0x1623fb4c.
        number_case{"1.324632983704405462298800e-25|", 0x1.47f696p-83f},
        number_case{"2.46253592635035005192210113230203256832e38|", 0x1.72857p+127f},
        number_case{"2.223015676161739506699888124785502441227436065673828125e-13|",
                    0x1.f4942p-43f}),
    number_row_name);

INSTANTIATE_TEST_SUITE_P(
    range, numbers,
    ::testing::Values(
        number_case{"1e39|", positive_infinity}, number_case{"-1e39|", negative_infinity},
        number_case{"1e99999999999|", positive_infinity},
        number_case{"1e999999999999999999999999999999|", positive_infinity},
        number_case{"3.5e38|", positive_infinity}, number_case{"3.4028236e38|", positive_infinity},
        number_case{"1e-46|", 0.0f}, number_case{"-1e-50|", negative_zero},
        number_case{"1e-99999999999|", 0.0f},
        number_case{"1e-999999999999999999999999999999|", 0.0f},
        number_case{"0e99999999999|", 0.0f},
        // Found by fuzzing: an exponent with dozens of digits overflowed.
        number_case{
            "7.0064923216240853546186479164495806564013097093825788581e5341419448955413429303"
            "00743319094181060791015625|e-46",
            positive_infinity},
        number_case{"1e-5341419448955413429303007433190941810607910156251|", 0.0f}),
    number_row_name);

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
    expect_number({lower + row.exponent + "|", float_bits{row.below}});
    expect_number({row.digits + row.exponent + "|", float_bits{row.tie}});
    expect_number({upper + row.exponent + "|", float_bits{row.below + 1}});
}

INSTANTIATE_TEST_SUITE_P(
    triples, midpoints,
    ::testing::Values(
        midpoint_case{"1.000000059604644775390625", "", 0x3f800000, 0x3f800000},
        midpoint_case{"1.000000178813934326171875", "", 0x3f800001, 0x3f800002},
        midpoint_case{"3.40282356779733661637539395458142568448", "e38", 0x7f7fffff,
                      positive_infinity.value},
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
                      0x2a7a4a10, 0x2a7a4a10}),
    [](const ::testing::TestParamInfo<midpoint_case>& row) {
        return test_support::row_name(row.index, row.param.digits + row.param.exponent);
    });

// The shortcut scales its digits with a multiplication in double precision
// and a second rounding to float. Every pair it can meet (digits below 10^7,
// 0 to 6 fraction digits: 7 * 10^7 pairs), against one correctly rounded
// float division (both operands are exact floats).
TEST(short_numbers, scale_down_rounds_like_one_division) {
    constexpr std::array<float, short_number::max_fraction_digits + 1> powers_of_ten{
        1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f};
    for (std::size_t fraction_digits = 0; fraction_digits < powers_of_ten.size();
         ++fraction_digits) {
        std::uint32_t mismatches = 0;
        for (std::uint32_t digits = 0; digits < 10'000'000; ++digits) {
            const float expected = static_cast<float>(digits) / powers_of_ten[fraction_digits];
            mismatches +=
                bits_of(short_number::scale_down(digits, fraction_digits)) != bits_of(expected);
        }
        EXPECT_EQ(mismatches, 0u) << fraction_digits << " fraction digits";
    }
}

// The process's peak memory so far, in bytes (its peak resident set; on
// Windows its peak working set); 0 where the system does not tell.
std::size_t peak_memory() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.PeakWorkingSetSize;
#else
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;  // KiB
#endif
}

// Hands out `head`, then `count` copies of `fill`, then `tail`, as large as
// they are, without holding them in memory.
class generated_reader final : public byte_reader {
public:
    generated_reader(std::string head, char fill, std::size_t count, std::string tail)
        : head_(std::move(head)), tail_(std::move(tail)), fill_(fill), count_(count) {}
    std::optional<std::size_t> read(char* buffer, std::size_t capacity) override {
        const std::size_t size = head_.size() + count_ + tail_.size();
        std::size_t given = 0;
        for (; given < capacity && position_ < size; ++given, ++position_) {
            if (position_ < head_.size()) {
                buffer[given] = head_[position_];
            } else if (position_ - head_.size() < count_) {
                const std::size_t run =
                    std::min(capacity - given, head_.size() + count_ - position_);
                std::fill_n(buffer + given, run, fill_);
                given += run - 1;
                position_ += run - 1;
            } else {
                buffer[given] = tail_[position_ - head_.size() - count_];
            }
        }
        return given;
    }

private:
    std::string head_;
    std::string tail_;
    char fill_;
    std::size_t count_;
    std::size_t position_ = 0;
};

// An entry this long, kept whole or in any large part, raises the process's
// peak memory by far more than the margin; read in constant memory it
// leaves the peak where it was.
constexpr std::size_t long_entry = std::size_t{64} << 20;
constexpr std::size_t memory_margin = long_entry / 8;

// Runs `read` (on an input_buffer of 64 bytes over `reader`) and checks that
// the process's peak memory grew by less than the margin.
template <typename Read>
void expect_constant_memory(generated_reader& reader, Read&& read) {
    const std::size_t before = peak_memory();
    if (before == 0) GTEST_SKIP() << "the system tells no peak memory here";
    std::array<char, 64> storage;
    input_buffer in(reader, storage);
    read(in);
    const std::size_t after = peak_memory();
    EXPECT_LT(after - before, memory_margin)
        << "an entry of " << long_entry << " bytes raised the peak memory from " << before << " to "
        << after << " bytes";
}

TEST(long_numbers, are_read_in_constant_memory) {
    // 25 followed by as many zeros as the exponent takes away, then 9.
    generated_reader reader("25", '0', long_entry, "e-" + std::to_string(long_entry) + " 9");
    expect_constant_memory(reader, [](input_buffer& in) {
        float value = 0.0f;
        EXPECT_TRUE(read_number(in, value));
        EXPECT_EQ(value, 25.0f);
        EXPECT_TRUE(skip_whitespace(in));
        EXPECT_TRUE(read_number(in, value));
        EXPECT_EQ(value, 9.0f);
    });
}

TEST(long_numbers, digits_beyond_any_buffer_still_count) {
    const std::string zeros(1'000'000, '0');
    expect_number({"0." + zeros + "25e1000002|", 0x1.9p+4f});
    expect_number({"25" + zeros + "e-1000000|", 0x1.9p+4f});
    expect_number({zeros + "25|", 0x1.9p+4f});
    expect_number({"1" + zeros + "|", positive_infinity});
    expect_number({"0." + zeros + "1|", 0.0f});
    // A midpoint followed by a million zeros is still a tie; one more
    // nonzero digit at the far end tips it up.
    expect_number({"1.000000059604644775390625" + zeros + "|", 0x1p+0f});
    expect_number({"1.000000059604644775390625" + zeros + "1|", 0x1.000002p+0f});
    expect_number({"1.000000059604644775390624" + std::string(1'000'000, '9') + "|", 0x1p+0f});
    // The longest canonical text: every digit kept, the 1 for the tail, and
    // the exponent at its clamp, below zero.
    expect_number({std::string(1'000, '7') + "e-1000000|", 0.0f});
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
#else
TEST(random_numbers, agree_with_the_c_library) {
    GTEST_SKIP() << "the C library here is not glibc, whose strtof is the oracle that rounds "
                    "correctly";
}
#endif

// The float nearest to a decimal number's text, by std::from_chars; out of
// its range, the infinity or zero of the same sign.
float reference_value(const std::string& number) {
    if (number.empty()) return 0.0f;
    const std::size_t plus = number[0] == '+' ? 1 : 0;  // from_chars takes no '+'
    float value = 0.0f;
    if (std::from_chars(number.data() + plus, number.data() + number.size(), value).ec ==
        std::errc::result_out_of_range) {
        const double wide = std::strtod(number.c_str(), nullptr);
        value = std::fabs(wide) > 1 ? std::numeric_limits<float>::infinity() : 0.0f;
        if (number[0] == '-') value = -value;
    }
    return value;
}

// Every byte value before, inside and after an entry, at each position the
// shortcut takes in at once (its eight bytes) and the exact scan reads in
// turn: the consumed length must be the reference matcher's and the value the
// standard library's (std::from_chars) on that prefix, both ways.
TEST(byte_values, before_inside_and_after_an_entry) {
    const std::string entries[] = {"1234567", "-12.345", "25", ".5", "9.", "+7e1"};
    int failures = 0;
    for (const std::string& entry : entries) {
        for (std::size_t position = 0; position <= entry.size() + 1; ++position) {
            for (int byte = 0; byte < 256 && failures < 10; ++byte) {
                for (const bool replace : {false, true}) {
                    std::string text = entry;
                    if (position > text.size()) text += ' ';
                    if (replace && position < text.size()) {
                        text[position] = static_cast<char>(byte);
                    } else {
                        text.insert(position, 1, static_cast<char>(byte));
                    }
                    text += " 12345678";  // the next entry, and eight bytes for the shortcut
                    const std::size_t length = test_support::reference_prefix_length(text);
                    const float expected = reference_value(text.substr(0, length));
                    const std::string expected_text =
                        read_text(length > 0, length, bits_of(expected));
                    for (const std::size_t piece : {std::size_t{0}, std::size_t{1}}) {
                        const parsed_number got = parse_number(text, piece);
                        const std::string actual =
                            read_text(got.matched, got.consumed, bits_of(got.value));
                        if (actual != expected_text) {
                            ++failures;
                            ADD_FAILURE()
                                << test_support::quoted(text)
                                << (piece == 0 ? ", whole" : ", a byte per read")
                                << "\n  expected: " << expected_text << "\n    actual: " << actual;
                        }
                    }
                }
            }
        }
    }
}

// Every byte value as the first byte of an exit answer, and inside it.
TEST(byte_values, in_a_word) {
    for (int byte = 0; byte < 256; ++byte) {
        const auto c = static_cast<char>(byte);
        for (const std::string& text : {std::string(1, c) + "yz n", std::string("y") + c + "z n"}) {
            test_support::memory_reader reader(text, 3);
            std::array<char, input_buffer::min_storage> storage;
            input_buffer in(reader, storage);
            const bool space = std::isspace(byte) != 0;  // the "C" locale: never changed
            const int expected =
                space && text[0] == c ? end_of_input : static_cast<unsigned char>(text[0]);
            const std::size_t expected_length = space ? text.find(c) : 3;
            EXPECT_EQ(read_word_initial(in), expected) << test_support::quoted(text);
            EXPECT_EQ(text.size() - reader.remaining() - in.buffered().size(), expected_length)
                << "bytes consumed of " << test_support::quoted(text);
        }
    }
}

struct word_case {
    std::string marked_input;  // '|' marks the end of the word
    int initial = 0;

    friend void PrintTo(const word_case& row, std::ostream* out) {
        *out << test_support::quoted(row.marked_input) << " -> " << row.initial;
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
    EXPECT_EQ(read_word_initial(in), GetParam().initial)
        << "first byte of " << test_support::quoted(input);
    EXPECT_EQ(input.size() - reader.remaining() - in.buffered().size(), marker)
        << "bytes consumed of " << test_support::quoted(input);
}

INSTANTIATE_TEST_SUITE_P(table, words,
                         ::testing::Values(word_case{"y|", 'y'}, word_case{"yes| no", 'y'},
                                           word_case{"yak|\n", 'y'}, word_case{"Y|\t", 'Y'},
                                           word_case{"n|\v", 'n'}, word_case{"x\x01z|\f", 'x'},
                                           word_case{std::string("\0y|\r", 4), 0},
                                           word_case{"\xffy|", 0xff}, word_case{"|", end_of_input},
                                           word_case{"| y", end_of_input}),
                         [](const ::testing::TestParamInfo<word_case>& row) {
                             return test_support::row_name(row.index, row.param.marked_input);
                         });

TEST(words, a_word_of_any_length_is_read_in_constant_memory) {
    generated_reader reader("y", 'z', long_entry, " n");
    expect_constant_memory(reader, [](input_buffer& in) {
        EXPECT_EQ(read_word_initial(in), 'y');
        EXPECT_TRUE(skip_whitespace(in));
        EXPECT_EQ(read_word_initial(in), 'n');
        EXPECT_FALSE(skip_whitespace(in));
    });
}

TEST(whitespace, is_what_the_c_locale_calls_whitespace) {
    for (int c = 0; c < 256; ++c) {
        const bool expected =
            c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        EXPECT_EQ(is_space(c), expected) << c;
    }
    EXPECT_FALSE(is_space(end_of_input));
}

}  // namespace
}  // namespace percentile
