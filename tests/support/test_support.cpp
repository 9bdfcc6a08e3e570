/*
 * Runs the number reader on plain strings and measures how much of them it took. parse_number puts
 * a memory_reader behind an input_buffer, calls read_number, and derives the consumed length from
 * the bytes that reader and buffer still hold. reference_prefix_length finds a length from the
 * text alone, using neither, so the two results can be compared.
 */
#include "test_support.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <vector>

#include "reader.hpp"

namespace percentile::test_support {

std::optional<std::size_t> memory_reader::read(char* buffer, std::size_t capacity) {
    std::size_t count = std::min(capacity, rest_.size());
    if (chunk_ != 0) count = std::min(count, chunk_);
    if (count == 0 && fail_at_end_) return std::nullopt;
    std::memcpy(buffer, rest_.data(), count);
    rest_.remove_prefix(count);
    return count;
}

void memory_reader::unread(std::size_t count) noexcept {
    assert(count <= text_.size() - rest_.size());
    // `rest_` is always a tail of `text_`, so the sizes give its start: with 8 bytes, 5 of them
    // left, unread(2) restarts at 8 - 5 - 2 = 1.
    rest_ = text_.substr(text_.size() - rest_.size() - count);
}

bool string_writer::write(const char* data, std::size_t size) {
    if (fail) return false;
    text.append(data, size);
    return true;
}

parsed_number parse_number(std::string_view text, std::size_t piece) {
    memory_reader reader(text, piece);
    // No allocation for the short entries that micro-benchmarks time.
    std::array<char, 256> short_storage;
    std::vector<char> long_storage;
    std::span<char> storage(short_storage);
    if (piece != 0) {
        storage = storage.first(input_buffer::min_storage);
    } else if (text.size() > short_storage.size()) {
        long_storage.resize(text.size());
        // Taken only after the resize, which may move the bytes; the vector is declared outside
        // this branch so that it outlives the span.
        storage = long_storage;
    }
    input_buffer in(reader, storage);
    static_cast<void>(in.peek());  // the first read, before the reader looks
    parsed_number result;
    if (read_number(in, result.value)) {
        result.matched = true;
        // What was handed out less what is still buffered: for "12x" read whole, 3 - 0 - 1 = 2.
        // Without a match it stays 0.
        result.consumed = text.size() - reader.remaining() - in.buffered().size();
    }
    return result;
}

namespace {

bool digit_at(std::string_view text, std::size_t i) {
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

}  // namespace

std::size_t reference_prefix_length(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (digit_at(text, i)) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (digit_at(text, i)) ++i, ++digits;
    }
    // One count covers both sides of the point, so "5." and ".5" pass while "." and "+" give 0.
    if (digits == 0) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // `j` tries the exponent and `i` follows only if a digit is found: "1e+5" gives 4, "1e+"
        // gives 1.
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (digit_at(text, j)) {
            while (digit_at(text, j)) ++j;
            i = j;
        }
    }
    return i;
}

}  // namespace percentile::test_support
