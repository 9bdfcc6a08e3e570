// Words loaded and stored with the first byte lowest, on little- and
// big-endian machines alike (the s390x build runs these under qemu-user).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "byte_order.hpp"

namespace percentile::byte_order {
namespace {

constexpr std::string_view eight_bytes = "\x01\x02\x03\x04\x05\x06\x07\x08";

TEST(byte_order, the_first_byte_loaded_is_the_lowest) {
    EXPECT_EQ(load_lowest_first<std::uint64_t>(eight_bytes.data()), 0x0807060504030201u);
    EXPECT_EQ(load_lowest_first<std::uint32_t>(eight_bytes.data() + 4), 0x08070605u);
}

TEST(byte_order, the_lowest_byte_is_stored_first) {
    std::array<char, 8> bytes{};
    store_lowest_first(bytes.data(), std::uint64_t{0x0807060504030201});
    EXPECT_EQ(std::string_view(bytes.data(), 8), eight_bytes);
    store_lowest_first(bytes.data(), std::uint32_t{0x44434241});
    EXPECT_EQ(std::string_view(bytes.data(), 8), std::string_view("ABCD\x05\x06\x07\x08"));
}

static_assert(reverse_bytes(std::uint64_t{0x0102030405060708}) == 0x0807060504030201u);
static_assert(reverse_bytes(std::uint32_t{0x01020304}) == 0x04030201u);

}  // namespace
}  // namespace percentile::byte_order
