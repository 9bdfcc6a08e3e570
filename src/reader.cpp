#include "reader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cfloat>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

#include "reader_detail.hpp"

namespace percentile {
namespace detail {
namespace {

// The short-number shortcut relies on one float division rounding once.
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must not be carried wider");

bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }

// Exponents saturate here, far past the float range; a digit count added to
// it still fits in 64 bits.
constexpr std::int64_t point_limit = std::int64_t{1} << 60;

// The exponent of the canonical text is clamped here: still far outside the
// float range, and short to write.
constexpr std::int64_t exponent_limit = 100'000;

// Entries no longer than this that still lie whole in the input buffer are
// converted from their own text.
constexpr std::size_t whole_entry_limit = 64;

constexpr std::array<float, 8> float_powers_of_ten{1e0f, 1e1f, 1e2f, 1e3f,
                                                   1e4f, 1e5f, 1e6f, 1e7f};

// The shortcut looks at a sign and one word of eight bytes after it.
constexpr std::size_t short_number_window = 1 + 8;

static_assert(std::endian::native == std::endian::little, "bytes are taken as words");

constexpr std::uint64_t each_byte(std::uint8_t byte) noexcept {
    return 0x0101010101010101 * byte;
}

// The top bit set in each byte of the word that is not a decimal digit.
std::uint64_t not_digits(std::uint64_t word) noexcept {
    const std::uint64_t values = word ^ each_byte('0');  // digits become 0 to 9
    return (((values & each_byte(0x7f)) + each_byte(0x76)) | values) & each_byte(0x80);
}

// Index of the first byte flagged by not_digits(), 8 when there is none.
std::size_t first_flagged(std::uint64_t flags) noexcept {
    return static_cast<std::size_t>(std::countr_zero(flags)) / 8;
}

// The number spelled by the first `count` (1 to 7) bytes, all digit values.
std::uint32_t value_of(std::uint64_t digits, std::size_t count) noexcept {
    // Moved to the last bytes behind zeros, then pairs, fours and the whole.
    std::uint64_t v = digits << (8 * (8 - count));
    v = (v * 10 + (v >> 8)) & 0x00ff00ff00ff00ff;
    v = (v * 100 + (v >> 16)) & 0x0000ffff0000ffff;
    return static_cast<std::uint32_t>(v * 10'000 + (v >> 32));
}

// Converts the unsigned decimal text [first, last), all of it one number,
// then applies the scanned sign. The scanned point settles what from_chars
// leaves open: it does not touch the value when the result is out of range.
float convert(const char* first, const char* last, const decimal_parts& number) noexcept {
    float magnitude = 0.0f;
    const auto [end, error] = std::from_chars(first, last, magnitude);
    assert(end == last && error != std::errc::invalid_argument);
    static_cast<void>(end);
    if (error == std::errc::result_out_of_range) {
        // 0.d... * 10^point with d nonzero: past the largest float only when
        // point is positive, below the smallest subnormal only when it is not.
        magnitude = number.point > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
    }
    return number.negative ? -magnitude : magnitude;
}

}  // namespace

bool scan_decimal(input_buffer& in, decimal_parts& number) noexcept {
    // Decide from lookahead alone whether a number starts here.
    std::size_t sign_length = 0;
    int c = in.peek();
    if (c == '+' || c == '-') sign_length = 1;
    c = in.peek(sign_length);
    if (!is_digit(c) && !(c == '.' && is_digit(in.peek(sign_length + 1)))) return false;

    number.negative = sign_length == 1 && in.peek() == '-';
    in.skip(sign_length);

    // Kept in locals while scanning, so that storing a digit does not force
    // them through memory. Counting bytes one by one cannot overflow: that
    // would take 2^63 of them.
    int count = 0;
    bool truncated = false;
    std::int64_t point = 0;
    std::size_t length = sign_length;
    const auto keep = [&](int digit) {
        if (count < decimal_parts::max_digits) {
            number.digits[count++] = static_cast<std::uint8_t>(digit);
        } else if (digit != 0) {
            truncated = true;
        }
    };
    c = in.consume_while([&](int byte) {
        if (!is_digit(byte)) return false;
        ++length;
        if (count > 0 || byte != '0') {
            keep(byte - '0');
            ++point;
        }
        return true;
    });
    if (c == '.') {
        in.skip(1);
        ++length;
        c = in.consume_while([&](int byte) {
            if (!is_digit(byte)) return false;
            ++length;
            if (count > 0 || byte != '0') {
                keep(byte - '0');
            } else {
                --point;
            }
            return true;
        });
    }
    if (c == 'e' || c == 'E') {
        const int after_e = in.peek(1);
        const std::size_t sign = (after_e == '+' || after_e == '-') ? 1 : 0;
        if (is_digit(in.peek(1 + sign))) {
            in.skip(1 + sign);
            length += 1 + sign;
            std::int64_t exponent = 0;
            in.consume_while([&](int byte) {
                if (!is_digit(byte)) return false;
                ++length;
                // Saturates: any exponent past the limit means infinity or zero.
                exponent = exponent >= point_limit / 10 ? point_limit
                                                        : exponent * 10 + (byte - '0');
                return true;
            });
            point = std::clamp(point + (after_e == '-' ? -exponent : exponent), -point_limit,
                               point_limit);
        }
    }
    number.count = count;
    number.truncated = truncated;
    number.point = point;
    number.length = length;
    return true;
}

float to_float(const decimal_parts& number) noexcept {
    // d1 d2 ... d_count, then a 1 standing for a dropped nonzero tail (it
    // lies strictly between the same two midpoints), then the exponent.
    std::array<char, decimal_parts::max_digits + 1 + 8> text;
    char* end = text.data();
    for (int i = 0; i < number.count; ++i) *end++ = static_cast<char>('0' + number.digits[i]);
    if (number.truncated) *end++ = '1';
    if (end == text.data()) *end++ = '0';
    const std::int64_t exponent =
        std::clamp(number.point - (end - text.data()), -exponent_limit, exponent_limit);
    *end++ = 'e';
    end = std::to_chars(end, text.data() + text.size(), exponent).ptr;
    return convert(text.data(), end, number);
}

float to_float(const decimal_parts& number, std::string_view entry) noexcept {
    assert(entry.size() == number.length);
    // from_chars takes no '+', and the sign is applied the same way for both.
    if (entry.front() == '+' || entry.front() == '-') entry.remove_prefix(1);
    return convert(entry.data(), entry.data() + entry.size(), number);
}

bool read_short_number(input_buffer& in, float& value) noexcept {
    const std::string_view buffered = in.buffered();
    if (buffered.size() < short_number_window) return false;
    const char* const first = buffered.data();
    const std::size_t sign = (*first == '-' || *first == '+') ? 1 : 0;
    std::uint64_t word;
    std::memcpy(&word, first + sign, sizeof word);
    // The whole entry is looked at in one word: no loop whose length depends
    // on the entry, so nothing for the branch predictor to miss.
    const std::uint64_t others = not_digits(word);
    const std::size_t stop = first_flagged(others);
    if (stop == 8) return false;
    const bool point = static_cast<char>(word >> (8 * stop)) == '.';
    // Past a point, the entry ends at the next byte that is not a digit.
    const std::size_t end = point ? first_flagged(others & (others - 1)) : stop;
    const std::size_t digit_count = end - (point ? 1 : 0);
    if (end == 8 || digit_count == 0 || (static_cast<char>(word >> (8 * end)) | 0x20) == 'e') {
        return false;  // perhaps longer than the word, no digits, or an exponent
    }
    in.skip(sign + end);
    // The digit values with the point taken out, then one division: below
    // 10^7 < 2^24 the digits are an exact float, and so is the power of ten,
    // so the quotient is rounded once, to the nearest float.
    const std::uint64_t values = word ^ each_byte('0');
    const std::uint64_t before_point = (std::uint64_t{1} << (8 * stop)) - 1;
    const std::uint64_t digits =
        point ? (values & before_point) | ((values >> 8) & ~before_point) : values;
    const float magnitude = static_cast<float>(value_of(digits, digit_count)) /
                            float_powers_of_ten[point ? end - stop - 1 : 0];
    value = *first == '-' ? -magnitude : magnitude;
    return true;
}

}  // namespace detail

bool skip_whitespace(input_buffer& in) noexcept {
    return in.consume_while([](int byte) { return is_space(byte); }) != end_of_input;
}

bool read_number(input_buffer& in, float& value) noexcept {
    if (detail::read_short_number(in, value)) return true;
    const char* const start = in.buffered().data();
    detail::decimal_parts number;
    if (!detail::scan_decimal(in, number)) return false;
    // Unless a refill moved them, the entry's bytes still lie just before
    // the current one: then from_chars can take the entry as it stands.
    const auto moved_on = in.buffered().data() - start;
    if (number.length <= detail::whole_entry_limit &&
        moved_on == static_cast<std::ptrdiff_t>(number.length)) {
        value = detail::to_float(number, {start, number.length});
    } else {
        value = detail::to_float(number);
    }
    return true;
}

int read_word_initial(input_buffer& in) noexcept {
    const int first = in.peek();
    if (first == end_of_input || is_space(first)) return end_of_input;
    in.consume_while([](int byte) { return !is_space(byte); });
    return first;
}

}  // namespace percentile
