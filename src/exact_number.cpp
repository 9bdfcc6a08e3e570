#include "exact_number.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <limits>
#include <system_error>

namespace percentile::exact_number {
namespace {

bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }

// Exponents saturate here, far past the float range; a digit count added to
// it still fits in 64 bits.
constexpr std::int64_t decimal_point_limit = std::int64_t{1} << 60;

// The exponent of the canonical text is clamped here: still far outside the
// float range, and short to write.
constexpr std::int64_t exponent_limit = 100'000;

// The decimal digits of a positive number.
constexpr std::size_t digit_count(std::int64_t value) noexcept {
    std::size_t count = 1;
    for (; value >= 10; value /= 10) ++count;
    return count;
}

// The longest exponent the canonical text ends with: 'e', a minus sign and
// the digits of exponent_limit ("e-100000").
constexpr std::size_t exponent_room = 1 + 1 + digit_count(exponent_limit);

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
    // them through memory.
    int count = 0;
    bool truncated = false;
    std::int64_t decimal_point = 0;
    // Scans a run of digits, of the whole part or the fraction, and returns
    // the byte that ends it. The number's digits start at its first nonzero
    // one: each in the whole part moves the point one place to the right,
    // and the first max_digits are kept (of the rest, only whether one is
    // nonzero). The zeros that lead the number only move the point: each in
    // the fraction one place to the left.
    enum class part { whole, fraction };
    const auto scan_digits = [&](part scanned) {
        return in.consume_while([&](int byte) {
            if (!is_digit(byte)) return false;
            if (count > 0 || byte != '0') {
                if (scanned == part::whole) ++decimal_point;
                if (count < decimal_parts::max_digits) {
                    number.digits[count++] = static_cast<std::uint8_t>(byte - '0');
                } else if (byte != '0') {
                    truncated = true;
                }
            } else if (scanned == part::fraction) {
                --decimal_point;
            }
            return true;
        });
    };
    c = scan_digits(part::whole);
    if (c == '.') {
        in.skip(1);
        c = scan_digits(part::fraction);
    }
    if (c == 'e' || c == 'E') {
        const int after_e = in.peek(1);
        const std::size_t sign = (after_e == '+' || after_e == '-') ? 1 : 0;
        if (is_digit(in.peek(1 + sign))) {
            in.skip(1 + sign);
            std::int64_t exponent = 0;
            in.consume_while([&](int byte) {
                if (!is_digit(byte)) return false;
                // Saturates: any exponent past the limit means infinity or zero.
                exponent = exponent >= decimal_point_limit / 10 ? decimal_point_limit
                                                                : exponent * 10 + (byte - '0');
                return true;
            });
            decimal_point = std::clamp(decimal_point + (after_e == '-' ? -exponent : exponent),
                                       -decimal_point_limit, decimal_point_limit);
        }
    }
    number.count = count;
    number.truncated = truncated;
    number.decimal_point = decimal_point;
    return true;
}

float to_float(const decimal_parts& number) noexcept {
    // No nonzero digit: zero, whatever the exponent ("0e400" is no overflow).
    if (number.count == 0) return number.negative ? -0.0f : 0.0f;
    // d1 d2 ... d_count, then a 1 standing for a dropped nonzero tail (it
    // lies strictly between the same two midpoints), then the exponent.
    std::array<char, decimal_parts::max_digits + 1 + exponent_room> text;
    char* end = text.data();
    for (int i = 0; i < number.count; ++i) *end++ = static_cast<char>('0' + number.digits[i]);
    if (number.truncated) *end++ = '1';
    const std::int64_t exponent =
        std::clamp(number.decimal_point - (end - text.data()), -exponent_limit, exponent_limit);
    *end++ = 'e';
    end = std::to_chars(end, text.data() + text.size(), exponent).ptr;
    float magnitude = 0.0f;
    const auto [last, error] = std::from_chars(text.data(), end, magnitude);
    assert(last == end && error != std::errc::invalid_argument);
    static_cast<void>(last);
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves the value alone then. 0.d1... * 10^decimal_point
        // with d1 nonzero (the case above took the zeros) is past the largest
        // float only when decimal_point is positive, below the smallest
        // subnormal only when it is not.
        magnitude = number.decimal_point > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
    }
    return number.negative ? -magnitude : magnitude;
}

bool read(input_buffer& in, float& value) noexcept {
    decimal_parts number;
    if (!scan_decimal(in, number)) return false;
    value = to_float(number);
    return true;
}

}  // namespace percentile::exact_number
