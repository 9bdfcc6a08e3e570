// The input window's lookahead across refills, and the output buffer's
// hand-over to its writer.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "streams.hpp"

namespace percentile {
namespace {

// Counts the calls to before_wait and permits the first `allowed` of them. The default lies far
// above what these tests reach, so only a test that lowers it sees a refusal.
class counting_listener final : public wait_listener {
public:
    bool before_wait() override {
        ++waits;
        return waits <= allowed;
    }
    int waits = 0;
    int allowed = 1'000'000;
};

TEST(input_buffer, looks_ahead_across_refills_without_consuming) {
    memory_reader reader("abcdefgh", 1);
    // The smallest storage with a one-byte reader: the window has to refill again and again, and
    // has no spare room to hide a lookahead that goes wrong.
    std::array<char, input_buffer::min_storage> storage;
    counting_listener listener;
    input_buffer in(reader, storage, &listener);
    std::string seen;
    while (in.peek() != end_of_input) {
        for (std::size_t ahead = 0; ahead <= input_buffer::max_lookahead; ++ahead) {
            // With "abc" already consumed, ahead 2 is position 5 and expects 'f'; ahead 5 is
            // position 8, one past the last letter, and expects the end.
            const int expected = seen.size() + ahead < 8 ? 'a' + static_cast<int>(seen.size() + ahead)
                                                         : end_of_input;
            ASSERT_EQ(in.peek(ahead), expected);
        }
        seen += static_cast<char>(in.peek());
        in.skip(1);
    }
    EXPECT_EQ(seen, "abcdefgh");
    EXPECT_EQ(listener.waits, 9);  // one before each byte, one that found the end
    EXPECT_EQ(in.peek(), end_of_input);
    EXPECT_EQ(listener.waits, 9);  // the end is remembered, not asked again
}

TEST(input_buffer, stops_reading_when_the_listener_says_so) {
    memory_reader reader("abc", 1);
    std::array<char, input_buffer::min_storage> storage;
    counting_listener listener;
    // The second call raises `waits` to 2, and 2 <= 1 is false, so the refusal comes before the
    // second byte is read.
    listener.allowed = 1;
    input_buffer in(reader, storage, &listener);
    EXPECT_EQ(in.peek(), 'a');
    in.skip(1);
    EXPECT_EQ(in.peek(), end_of_input);
    // "bc" is still in the reader, so the end seen above came from the listener and not from the
    // text running out.
    EXPECT_EQ(reader.remaining(), 2u);
}

// Keeps each accepted write as its own string, so a test can check where the pieces were cut as
// well as the bytes in them.
class recording_writer final : public byte_writer {
public:
    bool write(const char* data, std::size_t size) override {
        if (fail) return false;
        writes.emplace_back(data, size);
        return true;
    }
    std::vector<std::string> writes;
    bool fail = false;
};

TEST(output_buffer, hands_over_in_pieces_of_its_size) {
    recording_writer writer;
    std::array<char, 4> storage;
    output_buffer out(writer, storage);
    out.append("ab");
    // Two of the four bytes are in use: "cd" completes the first piece, "efgh" fills the second,
    // and "ij" stays until the flush.
    out.append("cdefghij");
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(writer.writes, (std::vector<std::string>{"abcd", "efgh", "ij"}));
    EXPECT_TRUE(out.flush());  // nothing left: no empty write
    EXPECT_EQ(writer.writes.size(), 3u);
}

TEST(output_buffer, remembers_a_failed_write_and_drops_the_rest) {
    recording_writer writer;
    std::array<char, 4> storage;
    output_buffer out(writer, storage);
    writer.fail = true;
    // Six bytes do not fit in four, so a write is tried, and refused, within append itself.
    out.append("abcdef");
    EXPECT_TRUE(out.failed());
    // The writer would accept again from here on, so the false flush and the empty `writes` show
    // that the buffer itself holds on to the failure.
    writer.fail = false;
    out.append("gh");
    EXPECT_FALSE(out.flush());
    EXPECT_TRUE(writer.writes.empty());
}

}  // namespace
}  // namespace percentile
