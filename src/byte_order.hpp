// Words of bytes in a fixed order on every machine: the first byte in memory
// is the word's lowest byte, as on x86-64 and ARM, also where the machine
// itself is big-endian (s390x). The word-at-a-time code does its arithmetic on
// such words; only its loads and stores meet the machine's own order.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace percentile::byte_order {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "bytes in words either lowest first or highest first");

// `word` (64 or 32 bits) with its bytes in the reverse order. GCC's and
// Clang's built-ins (the only compilers the build takes) become one
// instruction, or fold into the load or store: s390x has loads and stores
// that reverse the bytes. A hand-written swap is not always recognised as one
// (GCC 12 compiles a loop over the bytes as a loop), so the built-ins are used.
template <typename Word>
[[nodiscard]] constexpr Word reverse_bytes(Word word) noexcept {
    static_assert(std::is_same_v<Word, std::uint64_t> || std::is_same_v<Word, std::uint32_t>);
    if constexpr (sizeof(Word) == 8) {
        return __builtin_bswap64(word);
    } else {
        return __builtin_bswap32(word);
    }
}

// Converts between the machine's order and lowest-first, both ways: nothing
// on a little-endian machine.
template <typename Word>
[[nodiscard]] constexpr Word machine_to_lowest_first(Word word) noexcept {
    if constexpr (std::endian::native == std::endian::big) {
        return reverse_bytes(word);
    } else {
        return word;
    }
}

// The word of the bytes at `bytes`, the first one lowest.
template <typename Word>
[[nodiscard]] inline Word load_lowest_first(const char* bytes) noexcept {
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    return machine_to_lowest_first(word);
}

// Stores `word` at `bytes`, its lowest byte first.
template <typename Word>
inline void store_lowest_first(char* bytes, Word word) noexcept {
    word = machine_to_lowest_first(word);
    std::memcpy(bytes, &word, sizeof word);
}

}  // namespace percentile::byte_order
