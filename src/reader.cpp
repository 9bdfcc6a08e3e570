#include "reader.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cfloat>
#include <charconv>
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

std::optional<float> read_short_number(input_buffer& in) noexcept {
    const std::string_view buffered = in.buffered();
    const char* p = buffered.data();
    const char* const end = p + buffered.size();
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    std::uint32_t digits = 0;
    // Stops after eight digits: one too many already sends the entry the
    // general way, so a long one is not scanned twice.
    const auto take_digits = [&] {
        const char* const first = p;
        for (; p != end && is_digit(*p) && p - first < 8; ++p) {
            digits = digits * 10 + static_cast<std::uint32_t>(*p - '0');
        }
        return static_cast<int>(p - first);
    };
    int digit_count = take_digits();
    int fraction_digits = 0;
    if (p != end && *p == '.') {
        ++p;
        fraction_digits = take_digits();
        digit_count += fraction_digits;
    }
    if (digit_count == 0 || digit_count > 7 || p == end || *p == 'e' || *p == 'E') {
        return std::nullopt;
    }
    in.skip(static_cast<std::size_t>(p - buffered.data()));
    // Below 10^7 < 2^24 the digits are an exact float, and so is the power
    // of ten: one correctly rounded division gives the nearest float.
    const float value = static_cast<float>(digits) /
                        float_powers_of_ten[static_cast<std::size_t>(fraction_digits)];
    return negative ? -value : value;
}

}  // namespace detail

bool skip_whitespace(input_buffer& in) noexcept {
    return in.consume_while([](int byte) { return is_space(byte); }) != end_of_input;
}

std::optional<float> read_number(input_buffer& in) noexcept {
    if (const auto quick = detail::read_short_number(in)) return quick;
    const char* const start = in.buffered().data();
    detail::decimal_parts number;
    if (!detail::scan_decimal(in, number)) return std::nullopt;
    // Unless a refill moved them, the entry's bytes still lie just before
    // the current one: then from_chars can take the entry as it stands.
    const auto moved_on = in.buffered().data() - start;
    if (number.length <= detail::whole_entry_limit &&
        moved_on == static_cast<std::ptrdiff_t>(number.length)) {
        return detail::to_float(number, {start, number.length});
    }
    return detail::to_float(number);
}

int read_word_initial(input_buffer& in) noexcept {
    const int first = in.peek();
    if (first == end_of_input || is_space(first)) return end_of_input;
    in.consume_while([](int byte) { return !is_space(byte); });
    return first;
}

}  // namespace percentile
