#include "two_decimals.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

namespace percentile {
namespace {

__extension__ using uint128 = unsigned __int128;

// Writes the decimal digits of `value` so that they end just before `end`;
// returns where they start.
template <typename Unsigned>
char* digits_before(char* end, Unsigned value) noexcept {
    do {
        *--end = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    return end;
}

}  // namespace

std::string_view format_two_decimals(float value,
                                     std::span<char, two_decimals_capacity> buffer) noexcept {
    if (std::isnan(value)) return "nan";
    char* const end = buffer.data() + buffer.size();
    char* first = end;
    const float magnitude = std::fabs(value);

    if (std::isinf(magnitude)) {
        first -= 3;
        first[0] = 'i';
        first[1] = 'n';
        first[2] = 'f';
    } else if (magnitude < 16777216.0f) {
        // A float below 2^24 times 100 is exact in a double (at most 31
        // significant bits), so the hundredths are rounded once, here.
        const double hundredths = static_cast<double>(magnitude) * 100.0;
        auto whole = static_cast<std::uint32_t>(hundredths);  // below 2^31
        const double fraction = hundredths - static_cast<double>(whole);
        if (fraction > 0.5 || (fraction == 0.5 && (whole & 1) != 0)) ++whole;
        const std::uint32_t cents = whole % 100;
        first -= 3;
        first[0] = '.';
        first[1] = static_cast<char>('0' + cents / 10);
        first[2] = static_cast<char>('0' + cents % 10);
        first = digits_before(first, whole / 100);
    } else {
        // From 2^24 on every float is an integer: significand * 2^exponent.
        const auto bits = std::bit_cast<std::uint32_t>(magnitude);
        const uint128 significand = (bits & 0x7fffff) | 0x800000;
        const int exponent = static_cast<int>(bits >> 23) - 150;
        first -= 3;
        first[0] = '.';
        first[1] = '0';
        first[2] = '0';
        first = digits_before(first, significand << exponent);
    }
    if (std::signbit(value)) *--first = '-';
    return {first, static_cast<std::size_t>(end - first)};
}

}  // namespace percentile
