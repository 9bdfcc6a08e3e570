// Buffered byte streams that the dialogue reads and writes through. The
// byte_reader and byte_writer interfaces are what gets injected: the process's
// standard streams in the program, strings in the tests.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

namespace percentile {

class byte_reader {
public:
    virtual ~byte_reader() = default;
    // Reads at most `capacity` (> 0) bytes into `buffer` and returns how many;
    // 0 only at the end of the input, nothing when the input cannot be read.
    [[nodiscard]] virtual std::optional<std::size_t> read(char* buffer, std::size_t capacity) = 0;
    // Reading has stopped for good with the last `count` bytes read left
    // unused. An input that can move back (a file) moves back before them, so
    // that whoever reads it next starts there; others (a pipe, a terminal)
    // do nothing.
    virtual void unread(std::size_t count) noexcept { static_cast<void>(count); }
};

class byte_writer {
public:
    virtual ~byte_writer() = default;
    // Writes all `size` bytes; false when they could not all be written.
    [[nodiscard]] virtual bool write(const char* data, std::size_t size) = 0;
};

inline constexpr int end_of_input = -1;

// Collects output and hands it to the writer in large pieces. After the first
// failed write it drops everything and remembers the failure.
class output_buffer {
public:
    // storage must not be empty.
    output_buffer(byte_writer& writer, std::span<char> storage) noexcept
        : writer_(writer), storage_(storage) {
        assert(!storage.empty());
    }

    void append(std::string_view text) noexcept {
        if (text.size() <= storage_.size() - used_) {
            std::memcpy(storage_.data() + used_, text.data(), text.size());
            used_ += text.size();
            return;
        }
        append_slow(text);
    }

    // Room for `size` bytes (at most the storage's size) after what is
    // collected, to be written in place; commit() then takes the end of what
    // was written there.
    [[nodiscard]] char* reserve(std::size_t size) noexcept {
        assert(size <= storage_.size());
        if (size > storage_.size() - used_) static_cast<void>(flush());
        return storage_.data() + used_;
    }
    void commit(const char* end) noexcept {
        assert(end >= storage_.data() + used_ && end <= storage_.data() + storage_.size());
        used_ = static_cast<std::size_t>(end - storage_.data());
    }

    // Writes out what is collected; false once any write has failed.
    [[nodiscard]] bool flush() noexcept;
    [[nodiscard]] bool failed() const noexcept { return failed_; }

private:
    void append_slow(std::string_view text) noexcept;

    byte_writer& writer_;
    std::span<char> storage_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

// A window over the input with a few bytes of lookahead. Memory is the
// storage handed in, whatever the length of the entries read through it.
class input_buffer {
public:
    // Lookahead that peek() guarantees beyond the current byte: the number
    // scan's "e-5" looks two bytes past the "e".
    static constexpr std::size_t max_lookahead = 2;
    // peek(max_lookahead) needs the current byte and those past it at once;
    // a refill keeps at most max_lookahead bytes, so a read always has room.
    static constexpr std::size_t min_storage = max_lookahead + 1;

    // storage.size() must be at least min_storage. A `tied` output buffer is
    // flushed before every read, so whatever was written is out before the
    // program waits for input; when that flush fails, reading stops and the
    // input looks exhausted.
    input_buffer(byte_reader& reader, std::span<char> storage,
                 output_buffer* tied = nullptr) noexcept
        : reader_(reader), storage_(storage), tied_(tied) {
        assert(storage.size() >= min_storage);
    }

    // The byte `ahead` positions past the current one (ahead <= max_lookahead),
    // as 0..255, or end_of_input. Consumes nothing.
    [[nodiscard]] int peek(std::size_t ahead = 0) noexcept {
        assert(ahead <= max_lookahead);
        if (ahead < available()) return static_cast<unsigned char>(storage_[begin_ + ahead]);
        return peek_after_refill(ahead);
    }

    // Consumes `count` bytes, all of which peek() has shown to exist.
    void skip(std::size_t count) noexcept {
        assert(count <= available());
        begin_ += count;
    }

    // Consumes bytes for as long as take(byte) says true; returns the first
    // byte not taken (left unconsumed), or end_of_input. Runs over the
    // buffered bytes directly: the loop of every long entry.
    template <typename Take>
    int consume_while(Take&& take) noexcept {
        for (;;) {
            if (!ensure_buffered()) return end_of_input;
            // Copies in locals: the compiler cannot tell that `take` leaves
            // the members alone, and would load them again at every byte.
            const char* const bytes = storage_.data();
            const std::size_t end = end_;
            std::size_t i = begin_;
            while (i != end && take(static_cast<unsigned char>(bytes[i]))) ++i;
            begin_ = i;
            if (i != end) return static_cast<unsigned char>(bytes[i]);
        }
    }

    // Whatever is buffered now, from the current byte on (may be empty).
    [[nodiscard]] std::string_view buffered() const noexcept {
        return {storage_.data() + begin_, available()};
    }

    // True once a read has failed; the input then looks exhausted.
    [[nodiscard]] bool failed() const noexcept { return failed_; }

    // Reading is over: the bytes read but not consumed go back to the reader
    // (byte_reader::unread), and the window is left empty.
    void give_back_unconsumed() noexcept {
        reader_.unread(available());
        begin_ = end_;
    }

private:
    [[nodiscard]] std::size_t available() const noexcept { return end_ - begin_; }
    int peek_after_refill(std::size_t ahead) noexcept;
    // A byte is buffered, read first when none was: false at the end.
    [[nodiscard]] bool ensure_buffered() noexcept {
        return begin_ != end_ || peek_after_refill(0) != end_of_input;
    }

    byte_reader& reader_;
    std::span<char> storage_;
    output_buffer* tied_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool exhausted_ = false;
    bool failed_ = false;
};

}  // namespace percentile
