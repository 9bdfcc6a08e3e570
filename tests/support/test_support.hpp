// In-memory streams and a string-level number reader, shared by the unit
// tests, the fuzzers and the micro-benchmarks.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expected_texts.hpp"
#include "streams.hpp"

namespace percentile::test_support {

// The four lines the dialogue starts with, as the tests expect them (from
// tests/support/expected.py, through expected_texts.hpp).
inline constexpr std::string_view banner = expected::banner;

// Hands out a string's bytes, at most `chunk` at a time (0: no limit). At the
// end it reports the end of input, or with `fail_at_end` a read error. Like a
// file, it takes back bytes handed out (unread).
class memory_reader final : public byte_reader {
public:
    explicit memory_reader(std::string_view text, std::size_t chunk = 0,
                           bool fail_at_end = false) noexcept
        : text_(text), rest_(text), chunk_(chunk), fail_at_end_(fail_at_end) {}
    std::optional<std::size_t> read(char* buffer, std::size_t capacity) override;
    void unread(std::size_t count) noexcept override;
    // Bytes not handed out yet (or taken back).
    std::size_t remaining() const noexcept { return rest_.size(); }
    std::string_view rest() const noexcept { return rest_; }

private:
    std::string_view text_;
    std::string_view rest_;
    std::size_t chunk_;
    bool fail_at_end_;
};

// Collects what is written; refuses every write while `fail` is set.
class string_writer final : public byte_writer {
public:
    bool write(const char* data, std::size_t size) override;
    std::string text;
    bool fail = false;
};

// Hands out a string as memory_reader does, and notes what the writer had
// been given when each read came: what was on the screen at every wait.
class watching_reader final : public byte_reader {
public:
    watching_reader(std::string_view input, std::size_t chunk, const string_writer& output)
        : input_(input, chunk), output_(output) {}
    std::optional<std::size_t> read(char* buffer, std::size_t capacity) override {
        screens.push_back(output_.text);
        return input_.read(buffer, capacity);
    }
    std::vector<std::string> screens;

private:
    memory_reader input_;
    const string_writer& output_;
};

// read_number on a string, as from_chars would report it.
struct parsed_number {
    bool matched = false;
    float value = 0.0f;
    std::size_t consumed = 0;
};

// With piece == 0 the whole text is buffered before the read, as when an
// entry arrives with its line. A nonzero `piece` hands the text over that
// many bytes at a time through the smallest input buffer, as a slow pipe
// would: the read starts on the first piece, and every lookahead crosses a
// refill.
parsed_number parse_number(std::string_view text, std::size_t piece = 0);

// The length of the longest prefix of `text` that is a decimal number (0 for
// none), by a plainly written matcher of the grammar, independent of the
// reader: the reference for its consumed length.
std::size_t reference_prefix_length(std::string_view text);

}  // namespace percentile::test_support
