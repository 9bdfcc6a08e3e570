// The number reader on arbitrary bytes, checked against a plainly written
// matcher for the consumed length and against the C library's strtof (which
// rounds correctly) for the value.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "test_support.hpp"

namespace {

bool digit_at(std::string_view text, std::size_t i) {
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

// Length of the longest prefix that is a decimal number, 0 for none.
std::size_t decimal_prefix_length(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (digit_at(text, i)) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (digit_at(text, i)) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (digit_at(text, j)) {
            while (digit_at(text, j)) ++j;
            i = j;
        }
    }
    return i;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const percentile::test_support::parsed_number got = percentile::test_support::parse_number(text);
    const std::size_t expected_length = decimal_prefix_length(text);

    if (got.matched != (expected_length > 0)) std::abort();
    if (got.consumed != expected_length) std::abort();

    const percentile::test_support::parsed_number chunked = percentile::test_support::parse_number(text, 1 + size % 5);
    if (chunked.matched != got.matched || chunked.consumed != got.consumed ||
        std::bit_cast<std::uint32_t>(chunked.value) != std::bit_cast<std::uint32_t>(got.value)) {
        std::abort();
    }

    if (got.matched && expected_length <= 4000) {
        const std::string prefix(text.substr(0, expected_length));
        const float reference = std::strtof(prefix.c_str(), nullptr);
        if (std::bit_cast<std::uint32_t>(got.value) != std::bit_cast<std::uint32_t>(reference)) {
            std::abort();
        }
    }
    return 0;
}
