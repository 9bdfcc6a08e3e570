// The number reader on arbitrary bytes, checked against the test support's
// plainly written matcher for the consumed length and against the C
// library's strtof (which rounds correctly) for the value.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "test_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const percentile::test_support::parsed_number got =
        percentile::test_support::parse_number(text);
    const std::size_t expected_length = percentile::test_support::reference_prefix_length(text);

    if (got.matched != (expected_length > 0)) std::abort();
    if (got.consumed != expected_length) std::abort();

    const percentile::test_support::parsed_number chunked =
        percentile::test_support::parse_number(text, 1 + size % 5);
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
