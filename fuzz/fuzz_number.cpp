// The number reader on arbitrary bytes, checked against the test support's
// plainly written matcher for the consumed length, against the C library's
// strtof (which rounds correctly) for the value, then read in pieces against
// itself read whole.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "failure.hpp"
#include "test_support.hpp"

namespace {

using percentile::fuzz::fail;
using percentile::test_support::parsed_number;

// The hexadecimal form is exact, and nine significant digits are enough to tell any two floats
// apart.
std::string described(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%a (%.9g)", static_cast<double>(value),
                  static_cast<double>(value));
    return text;
}

std::string described(const parsed_number& number) {
    if (!number.matched) return "no number";
    return "a number of " + std::to_string(number.consumed) + " bytes, " + described(number.value);
}

std::string number_of(std::size_t length) {
    return length > 0 ? "a number of " + std::to_string(length) + " bytes" : "no number";
}

// Compares representations because == would let -0.0 pass for 0.0 and would never match a NaN with
// itself.
bool same_bits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Registered before the first check, so that every failure below can show these bytes.
    percentile::fuzz::checking(text);
    const parsed_number got = percentile::test_support::parse_number(text);
    const std::size_t expected_length = percentile::test_support::reference_prefix_length(text);

    // A length of zero stands for no number, so the flag and the length must both agree with the
    // matcher.
    if (got.matched != (expected_length > 0) || got.consumed != expected_length) {
        fail("the length read, against the reference matcher", number_of(expected_length),
             described(got));
    }

    // Longer numbers skip only this comparison; their length and the piecewise read are still
    // checked.
    if (got.matched && expected_length <= 4000) {
        // The copy supplies the terminator strtof needs and ends at the agreed length, since
        // strtof by itself would read on through forms such as "0x10".
        const std::string prefix(text.substr(0, expected_length));
        const float reference = std::strtof(prefix.c_str(), nullptr);
        if (!same_bits(got.value, reference)) {
            fail("the value, against strtof", described(reference), described(got.value));
        }
    }

    // Pieces of 1 to 5 bytes, taken from the size (7 bytes give 3), so an input is cut the same
    // way each time it is replayed.
    const std::size_t piece = 1 + size % 5;
    const parsed_number chunked = percentile::test_support::parse_number(text, piece);
    // The values are compared even when neither read matched, so parse_number has to give the same
    // value in that case too.
    if (chunked.matched != got.matched || chunked.consumed != got.consumed ||
        !same_bits(chunked.value, got.value)) {
        fail("the number read in pieces of " + std::to_string(piece) +
                 " bytes, against it read whole",
             described(got), described(chunked));
    }
    return 0;
}
