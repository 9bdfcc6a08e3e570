// The input window's lookahead across refills, its tie to the output buffer,
// and the output buffer's hand-over to its writer.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "streams.hpp"
#include "test_support.hpp"

namespace percentile {
namespace {

using test_support::memory_reader;
using test_support::string_writer;
using test_support::watching_reader;

// The reader hands over one byte per read, so nearly every step of the lookahead needs a refill,
// and bytes already buffered must survive it in order.
TEST(input_buffer, looks_ahead_across_refills_without_consuming) {
    memory_reader reader("abcdefgh", 1);
    std::array<char, input_buffer::min_storage> storage;
    input_buffer in(reader, storage);
    std::string seen;
    while (in.peek() != end_of_input) {
        for (std::size_t ahead = 0; ahead <= input_buffer::max_lookahead; ++ahead) {
            // With 6 bytes seen, looking 1 ahead gives index 7, the last letter 'h'; looking 2
            // ahead gives index 8, past the text, so the end is expected there while unread bytes
            // still remain.
            const int expected = seen.size() + ahead < 8
                                     ? 'a' + static_cast<int>(seen.size() + ahead)
                                     : end_of_input;
            ASSERT_EQ(in.peek(ahead), expected);
        }
        // Taken after the furthest lookahead: peek() must still give the current byte, and only
        // skip() moves on.
        seen += static_cast<char>(in.peek());
        in.skip(1);
    }
    EXPECT_EQ(seen, "abcdefgh");
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_FALSE(in.failed());
}

// Fills all the room each read is given with the letters a to z in turn,
// and notes where that room lay.
class filling_reader final : public byte_reader {
public:
    explicit filling_reader(const char* storage) noexcept : storage_(storage) {}
    std::optional<std::size_t> read(char* buffer, std::size_t capacity) override {
        // The subtraction is defined only while buffer points into the same array as storage_, so
        // the reader must be built on the very memory the input buffer is given.
        rooms.push_back({static_cast<std::size_t>(buffer - storage_), capacity});
        for (std::size_t i = 0; i < capacity; ++i)
            buffer[i] = static_cast<char>('a' + next_++ % 26);
        // Reads are never short and the input never ends, so a test using this reader has to bound
        // its own loop.
        return capacity;
    }
    struct room {
        std::size_t offset;
        std::size_t size;
    };
    std::vector<room> rooms;

private:
    const char* storage_;
    // Runs on across reads, so the byte at stream position p is 'a' + p % 26 however the reads are
    // split.
    std::size_t next_ = 0;
};

// Every read, also one that refills behind the bytes kept for a lookahead,
// is given room inside the storage alone: the bytes just past it (guard
// bytes here) are never written.
TEST(input_buffer, reads_only_into_its_storage) {
    constexpr std::size_t guard = 16;
    for (const std::size_t size : {input_buffer::min_storage, std::size_t{4}, std::size_t{7}}) {
        // Storage and guard share one allocation, so an overrun lands on a '#'. The reader writes
        // only lowercase letters, which makes any overwritten guard byte visible.
        std::vector<char> memory(size + guard, '#');
        filling_reader reader(memory.data());
        input_buffer in(reader, std::span<char>(memory.data(), size));
        // Ten times the storage forces repeated refills. The letters wrap too: position 25 with 1
        // ahead is 26 % 26 = 0, an 'a' again.
        for (std::size_t position = 0; position < 10 * size; ++position) {
            for (std::size_t ahead = 0; ahead <= input_buffer::max_lookahead; ++ahead) {
                ASSERT_EQ(in.peek(ahead), 'a' + static_cast<int>((position + ahead) % 26))
                    << "storage of " << size << ", byte " << position << " + " << ahead;
            }
            in.skip(1);
        }
        // For a storage of 4, a room at offset 1 may hold at most 3 bytes; a size of 4 would end
        // at 5 and fail here.
        for (const filling_reader::room& room : reader.rooms) {
            EXPECT_LE(room.offset + room.size, size)
                << "a read given bytes " << room.offset << " to " << room.offset + room.size
                << " of a storage of " << size;
        }
        EXPECT_EQ(std::string(memory.begin() + static_cast<std::ptrdiff_t>(size), memory.end()),
                  std::string(guard, '#'))
            << "the bytes past a storage of " << size;
    }
}

// The reader notes the writer's text at each read, so its screens show what had been flushed by
// then. Each append is far smaller than the 16-byte output storage, leaving the flush before a
// read to deliver it.
TEST(input_buffer, flushes_the_tied_output_before_every_read) {
    string_writer writer;
    std::array<char, 16> output_storage;
    output_buffer out(writer, output_storage);
    watching_reader reader("ab", 1, writer);
    std::array<char, input_buffer::min_storage> storage;
    input_buffer in(reader, storage, &out);
    out.append("1");
    EXPECT_EQ(in.peek(), 'a');
    in.skip(1);
    out.append("2");
    EXPECT_EQ(in.peek(), 'b');
    EXPECT_EQ(in.peek(), 'b');  // buffered: no read, no flush
    out.append("3");
    in.skip(1);
    EXPECT_EQ(in.peek(), end_of_input);
    // Three reads: one each for 'a' and 'b', and one that finds the end.
    EXPECT_EQ(reader.screens, (std::vector<std::string>{"1", "12", "123"}));
    out.append("4");
    EXPECT_EQ(in.peek(), end_of_input);  // the end is remembered, not asked again
    EXPECT_EQ(reader.screens.size(), 3u);
}

TEST(input_buffer, stops_reading_when_the_tied_output_fails) {
    string_writer writer;
    std::array<char, 16> output_storage;
    output_buffer out(writer, output_storage);
    memory_reader reader("abc", 1);
    std::array<char, input_buffer::min_storage> storage;
    input_buffer in(reader, storage, &out);
    EXPECT_EQ(in.peek(), 'a');
    in.skip(1);
    // Set only after the first byte is in, so the next peek needs both a flush and a read.
    writer.fail = true;
    out.append("prompt");
    EXPECT_EQ(in.peek(), end_of_input);
    // Only 'a' was taken from "abc": the failed flush kept the second read from happening. The
    // input itself reports no failure, since its reader never had one.
    EXPECT_EQ(reader.remaining(), 2u);
    EXPECT_FALSE(in.failed());
}

TEST(input_buffer, tells_a_read_error_from_the_end) {
    for (const bool fail : {false, true}) {
        memory_reader reader("ab", 1, fail);
        std::array<char, input_buffer::min_storage> storage;
        input_buffer in(reader, storage);
        // Both bytes arrive before the reader ends or fails, so failed() is still false in either
        // run.
        EXPECT_EQ(in.peek(1), 'b');
        EXPECT_FALSE(in.failed());
        // The peek gives the same result for an error and a true end; only failed() tells them
        // apart.
        EXPECT_EQ(in.peek(2), end_of_input);
        EXPECT_EQ(in.failed(), fail);
        EXPECT_EQ(in.peek(), 'a');  // what was read stays readable
    }
}

class recording_writer final : public byte_writer {
public:
    bool write(const char* data, std::size_t size) override {
        // Copies each write into its own string, keeping the boundaries between writes that one
        // joined text would lose.
        writes.emplace_back(data, size);
        return true;
    }
    std::vector<std::string> writes;
};

TEST(output_buffer, hands_over_in_pieces_of_its_size) {
    recording_writer recorder;
    std::array<char, 4> storage;
    output_buffer out(recorder, storage);
    out.append("ab");
    // The first two bytes complete "abcd", "efgh" makes another full piece, and "ij" waits for the
    // flush.
    out.append("cdefghij");
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(recorder.writes, (std::vector<std::string>{"abcd", "efgh", "ij"}));
    EXPECT_TRUE(out.flush());  // nothing left: no empty write
    EXPECT_EQ(recorder.writes.size(), 3u);
}

TEST(output_buffer, remembers_a_failed_write_and_drops_the_rest) {
    string_writer writer;
    std::array<char, 4> storage;
    output_buffer out(writer, storage);
    writer.fail = true;
    // Six bytes exceed the storage of 4, so append itself has to write, and the failure shows
    // before any flush.
    out.append("abcdef");
    EXPECT_TRUE(out.failed());
    // The writer works again and "gh" would fit, so only the remembered failure can make the flush
    // return false.
    writer.fail = false;
    out.append("gh");
    EXPECT_FALSE(out.flush());
    EXPECT_TRUE(writer.text.empty());
}

}  // namespace
}  // namespace percentile
