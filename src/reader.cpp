#include "reader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

namespace percentile {
namespace {

bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }

// Exponents saturate here, far past the float range; a digit count added to
// it still fits in 64 bits.
constexpr std::int64_t point_limit = std::int64_t{1} << 60;

std::int64_t add_bounded(std::int64_t point, std::int64_t delta) noexcept {
    return std::clamp(point + delta, -point_limit, point_limit);
}

// Beyond these the value is +-infinity or +-0 whatever the digits:
// 0.d... * 10^40 >= 1e39 rounds past the largest float (about 3.4e38), and
// 0.d... * 10^-46 < 1e-46 is below half the smallest subnormal (about 7e-46).
constexpr std::int64_t max_point = 39;
constexpr std::int64_t min_point = -45;

constexpr std::array<float, 11> float_powers_of_ten{1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                                    1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// 10^-64 ... 10^38, only used to guess a float close to the answer.
constexpr int min_double_power = -64;
constexpr std::array<double, 103> double_powers_of_ten{
    1e-64, 1e-63, 1e-62, 1e-61, 1e-60, 1e-59, 1e-58, 1e-57, 1e-56, 1e-55, 1e-54, 1e-53, 1e-52,
    1e-51, 1e-50, 1e-49, 1e-48, 1e-47, 1e-46, 1e-45, 1e-44, 1e-43, 1e-42, 1e-41, 1e-40, 1e-39,
    1e-38, 1e-37, 1e-36, 1e-35, 1e-34, 1e-33, 1e-32, 1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26,
    1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13,
    1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2,
    1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18,
    1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31, 1e32, 1e33,
    1e34, 1e35, 1e36, 1e37, 1e38};

constexpr std::uint32_t infinity_bits = 0x7f800000;

// Unsigned integer of fixed capacity, for exact comparisons in the slow path.
// The sizes met there stay below 420 bits.
class big_uint {
public:
    static constexpr std::size_t capacity = 16;  // 32-bit limbs

    void multiply(std::uint32_t factor) noexcept {
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < size_; ++i) {
            const std::uint64_t product = std::uint64_t{limbs_[i]} * factor + carry;
            limbs_[i] = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) push(static_cast<std::uint32_t>(carry));
    }

    void add(std::uint32_t addend) noexcept {
        std::uint64_t carry = addend;
        for (std::size_t i = 0; i < size_ && carry != 0; ++i) {
            const std::uint64_t sum = std::uint64_t{limbs_[i]} + carry;
            limbs_[i] = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
        if (carry != 0) push(static_cast<std::uint32_t>(carry));
    }

    void multiply_by_power_of_five(int exponent) noexcept {
        constexpr std::uint32_t five_to_13 = 1220703125;
        for (; exponent >= 13; exponent -= 13) multiply(five_to_13);
        std::uint32_t rest = 1;
        for (; exponent > 0; --exponent) rest *= 5;
        multiply(rest);
    }

    void shift_left(int bits) noexcept {
        if (size_ == 0) return;
        const auto limb_shift = static_cast<std::size_t>(bits / 32);
        const int bit_shift = bits % 32;
        if (size_ + limb_shift + 1 > capacity) return;  // never met; stays in bounds
        limbs_[size_ + limb_shift] = 0;
        for (std::size_t i = size_; i-- > 0;) {
            const std::uint64_t wide = std::uint64_t{limbs_[i]} << bit_shift;
            limbs_[i + limb_shift + 1] |= static_cast<std::uint32_t>(wide >> 32);
            limbs_[i + limb_shift] = static_cast<std::uint32_t>(wide);
        }
        for (std::size_t i = 0; i < limb_shift; ++i) limbs_[i] = 0;
        size_ += limb_shift + 1;
        while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
    }

    int bit_length() const noexcept {
        if (size_ == 0) return 0;
        return static_cast<int>(32 * (size_ - 1) + std::bit_width(limbs_[size_ - 1]));
    }

    friend int compare(const big_uint& a, const big_uint& b) noexcept {
        if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
        for (std::size_t i = a.size_; i-- > 0;) {
            if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
        }
        return 0;
    }

private:
    void push(std::uint32_t limb) noexcept {
        if (size_ < capacity) limbs_[size_++] = limb;  // never full; stays in bounds
    }

    std::array<std::uint32_t, capacity> limbs_{};
    std::size_t size_ = 0;
};

big_uint digits_as_integer(const std::uint8_t* digits, int count) noexcept {
    big_uint value;
    int i = 0;
    while (i < count) {
        const int chunk = std::min(9, count - i);
        std::uint32_t part = 0;
        std::uint32_t scale = 1;
        for (int j = 0; j < chunk; ++j, ++i) {
            part = part * 10 + digits[i];
            scale *= 10;
        }
        value.multiply(scale);
        value.add(part);
    }
    return value;
}

// Sign of (digits * 10^exponent) - h, where h is the midpoint between the
// non-negative finite float with these bits and the next one up.
int compare_with_midpoint(const big_uint& digits, int exponent, std::uint32_t bits) noexcept {
    const std::uint32_t biased = bits >> 23;
    const std::uint32_t fraction = bits & 0x7fffff;
    const std::uint32_t significand = biased == 0 ? fraction : fraction | 0x800000;
    const int binary_exponent = biased == 0 ? -149 : static_cast<int>(biased) - 150;

    // value = left * 2^left_shift against midpoint = right * 2^right_shift.
    big_uint left = digits;
    int left_shift = 0;
    big_uint right;
    right.add(2 * significand + 1);
    int right_shift = binary_exponent - 1;
    if (exponent >= 0) {
        left.multiply_by_power_of_five(exponent);
        left_shift = exponent;
    } else {
        right.multiply_by_power_of_five(-exponent);
        right_shift -= exponent;
    }
    const int left_length = left.bit_length() + left_shift;
    const int right_length = right.bit_length() + right_shift;
    if (left_length != right_length) return left_length < right_length ? -1 : 1;
    if (left_shift > right_shift) {
        left.shift_left(left_shift - right_shift);
    } else {
        right.shift_left(right_shift - left_shift);
    }
    return compare(left, right);
}

// Any number of digits and any exponent in range: guess from the leading
// digits in double precision, then settle the last bit by exact comparison
// with the midpoints on either side.
float convert_exactly(const decimal_parts& number, int count, int exponent) noexcept {
    const int lead = std::min(count, 19);
    std::uint64_t leading = 0;
    for (int i = 0; i < lead; ++i) leading = leading * 10 + number.digits[i];
    const auto lead_exponent = static_cast<int>(number.point) - lead;
    const double guess = static_cast<double>(leading) *
        double_powers_of_ten[static_cast<std::size_t>(lead_exponent - min_double_power)];
    auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(guess));

    // The guess is within a few units in the last place of a double from
    // the exact value (the leading digits, the power of ten and the product
    // each round once). Where the float range is normal, a double rounds to
    // float by its low 29 bits; unless they are close to a midpoint, the
    // exact value rounds the same way and the guess is the answer.
    constexpr double smallest_normal = 0x1p-126;
    constexpr double past_largest = 0x1p128;
    if (guess >= smallest_normal && guess < past_largest) {
        constexpr std::int64_t midpoint = std::int64_t{1} << 28;
        constexpr std::int64_t margin = 64;
        const auto low_bits =
            static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(guess) & 0x1fffffff);
        if (low_bits < midpoint - margin || low_bits > midpoint + margin) {
            return std::bit_cast<float>(bits);
        }
    }

    const big_uint digits = digits_as_integer(number.digits, count);
    // A dropped nonzero tail puts the value just above the kept digits, and
    // no midpoint lies in between.
    const auto value_against_midpoint_above = [&](std::uint32_t below) {
        const int sign = compare_with_midpoint(digits, exponent, below);
        return sign == 0 && number.truncated ? 1 : sign;
    };
    while (bits < infinity_bits) {
        const int sign = value_against_midpoint_above(bits);
        if (sign > 0 || (sign == 0 && (bits & 1) != 0)) {
            ++bits;
        } else {
            break;
        }
    }
    while (bits > 0) {
        const int sign = value_against_midpoint_above(bits - 1);
        if (sign < 0 || (sign == 0 && (bits & 1) != 0)) {
            --bits;
        } else {
            break;
        }
    }
    return std::bit_cast<float>(bits);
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
    // them through memory. Counting digits one by one cannot overflow: that
    // would take 2^63 bytes.
    int count = 0;
    bool truncated = false;
    std::int64_t point = 0;
    const auto keep = [&](int digit) {
        if (count < decimal_parts::max_digits) {
            number.digits[count++] = static_cast<std::uint8_t>(digit);
        } else if (digit != 0) {
            truncated = true;
        }
    };
    c = in.consume_while([&](int byte) {
        if (!is_digit(byte)) return false;
        if (count > 0 || byte != '0') {
            keep(byte - '0');
            ++point;
        }
        return true;
    });
    if (c == '.') {
        in.skip(1);
        c = in.consume_while([&](int byte) {
            if (!is_digit(byte)) return false;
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
            std::int64_t exponent = 0;
            in.consume_while([&](int byte) {
                if (!is_digit(byte)) return false;
                // Saturates: any exponent past the limit means infinity or zero.
                exponent = exponent >= point_limit / 10 ? point_limit
                                                        : exponent * 10 + (byte - '0');
                return true;
            });
            point = add_bounded(point, after_e == '-' ? -exponent : exponent);
        }
    }
    number.count = count;
    number.truncated = truncated;
    number.point = point;
    return true;
}

float to_float(const decimal_parts& number) noexcept {
    int count = number.count;
    while (count > 0 && number.digits[count - 1] == 0) --count;

    float magnitude = 0.0f;
    if (count == 0 || number.point < min_point) {
        magnitude = 0.0f;
    } else if (number.point > max_point) {
        magnitude = std::numeric_limits<float>::infinity();
    } else {
        const int exponent = static_cast<int>(number.point) - count;
        if (!number.truncated && count <= 7 && exponent >= -10 && exponent <= 10) {
            // Both operands are exact floats (below 2^24 and 10^10), so one
            // correctly rounded operation gives the answer.
            std::uint32_t integer = 0;
            for (int i = 0; i < count; ++i) integer = integer * 10 + number.digits[i];
            const auto value = static_cast<float>(integer);
            const auto power = static_cast<std::size_t>(exponent >= 0 ? exponent : -exponent);
            magnitude = exponent >= 0 ? value * float_powers_of_ten[power]
                                      : value / float_powers_of_ten[power];
        } else {
            magnitude = convert_exactly(number, count, exponent);
        }
    }
    return number.negative ? -magnitude : magnitude;
}

bool skip_whitespace(input_buffer& in) noexcept {
    return in.consume_while([](int byte) { return is_space(byte); }) != end_of_input;
}

namespace {

// The entries people type: a sign, at most seven digits with or without a
// point, no exponent, and the byte after them already buffered. The digits
// then form an exact float, and so does the power of ten: one division is
// correctly rounded. Anything else goes the general way, which gives the
// same result for these too.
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
    const float value = static_cast<float>(digits) /
                        float_powers_of_ten[static_cast<std::size_t>(fraction_digits)];
    return negative ? -value : value;
}

}  // namespace

std::optional<float> read_number(input_buffer& in) noexcept {
    if (const auto quick = read_short_number(in)) return quick;
    decimal_parts number;
    if (!scan_decimal(in, number)) return std::nullopt;
    return to_float(number);
}

int read_word_initial(input_buffer& in) noexcept {
    const int first = in.peek();
    if (first == end_of_input || is_space(first)) return end_of_input;
    in.consume_while([](int byte) { return !is_space(byte); });
    return first;
}

parsed_number parse_number(std::string_view text, std::size_t piece) noexcept {
    memory_reader reader(text, piece);
    std::array<char, 256> storage;
    input_buffer in(reader, piece == 0 ? std::span<char>(storage)
                                       : std::span<char>(storage).first(input_buffer::min_storage));
    parsed_number result;
    if (const auto value = read_number(in)) {
        result.matched = true;
        result.value = *value;
        result.consumed = text.size() - reader.remaining() - in.buffered().size();
    }
    return result;
}

}  // namespace percentile
