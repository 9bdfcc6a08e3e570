// The dialogue in-process: what is on the screen whenever it waits, and the
// same bytes whatever the sizes of reads and buffers. The exact texts are
// checked on the real executable (test_dialogues.py).
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "dialogue.hpp"
#include "percentile.hpp"
#include "table_rows.hpp"
#include "test_support.hpp"
#include "two_decimals.hpp"

namespace percentile {
namespace {

using test_support::memory_reader;
using test_support::string_writer;
using test_support::watching_reader;

using test_support::banner;

struct run_result {
    std::string output;
    dialogue_end end;
    std::vector<std::string> screens;
};

run_result run(std::string_view input, std::size_t chunk, std::size_t input_size,
               std::size_t output_size) {
    string_writer writer;
    watching_reader reader(input, chunk, writer);
    std::vector<char> input_storage(input_size);
    std::vector<char> output_storage(output_size);
    const dialogue_end end = run_dialogue(reader, writer, {input_storage, output_storage});
    return {writer.text, end, reader.screens};
}

// `result`: the dialogue on `input` handed over a byte per read. The screen
// at read k must be the output of the dialogue on the input up to the last
// whitespace before byte k, less the line break that the end of the input
// adds.
void expect_every_screen(const std::string& input, const run_result& result) {
    ASSERT_EQ(result.screens.size(), input.size()) << "reads of a byte each";
    for (std::size_t k = 0; k < result.screens.size(); ++k) {
        const std::size_t entries_end = input.find_last_of(" \n", k - 1) + 1;  // 0 for none
        std::string expected = run(input.substr(0, k == 0 ? 0 : entries_end), 0, 64, 4096).output;
        ASSERT_EQ(expected.back(), '\n');
        expected.pop_back();
        EXPECT_EQ(result.screens[k], expected)
            << "waiting for byte " << k << " of " << test_support::quoted(input);
    }
}

TEST(dialogue, every_prompt_is_written_before_the_read_that_answers_it) {
    const std::string input = "25\n9\nn\n75\n20\ny\n";
    const run_result result = run(input, 1, 64, dialogue_buffers::min_output);
    ASSERT_EQ(result.end, dialogue_end::exit_answered);
    // The first pass, as the program's own arithmetic and formatter give it
    // (their texts are tested in their own tables).
    std::array<char, two_decimals_capacity> printed;
    const float position = percentile_position(25, 9);
    const std::string first_pass =
        std::string(banner) + std::string(expected::r_prompt) + std::string(expected::n_prompt) +
        std::string(expected::position_label) +
        std::string(format_two_decimals(position, printed)) +
        std::string(expected::analysis_heading) + std::string(percentile_verdict(position)) +
        std::string(expected::exit_question);
    // Every read happens with all output so far on the screen; the first
    // three reads wait at the three prompts.
    ASSERT_GE(result.screens.size(), 7u);
    EXPECT_EQ(result.screens[0], std::string(banner) + std::string(expected::r_prompt));
    EXPECT_EQ(result.screens[3], std::string(banner) + std::string(expected::r_prompt) +
                                     std::string(expected::n_prompt));
    EXPECT_EQ(result.screens[5], first_pass);
    expect_every_screen(input, result);
}

// The same at every read, for entries on one line or on several: when the
// dialogue waits for byte k of the input (a byte per read), the screen
// holds what the entries that ended before it (up to the last whitespace)
// give: the output had the input ended there, without the line break that
// the end adds.
TEST(dialogue, the_screen_at_every_read_holds_what_the_entries_so_far_give) {
    for (const std::string input : {"25\n9\nn\n75\n20\ny\n", "25 9 n 75 20 n 1e2 7 yes\n"}) {
        expect_every_screen(input, run(input, 1, 64, dialogue_buffers::min_output));
    }
}

TEST(dialogue, output_does_not_depend_on_read_or_buffer_sizes) {
    const std::string input =
        "25 9 n\n  75\t20\r\nno\n\n\n1e x 0x10 12.5e+ -.5e-1e1 abc  .5 5. Y\n"
        "64.09 149 x 3e38 3e38 - 0 1e999 yak trailing words";
    const run_result reference = run(input, 0, 1 << 16, 1 << 16);
    using sizes = std::initializer_list<std::size_t>;
    EXPECT_EQ(reference.end, dialogue_end::exit_answered);
    for (const std::size_t chunk : sizes{1, 2, 3, 5, 64}) {
        for (const std::size_t input_size : sizes{input_buffer::min_storage, 9, 100}) {
            for (const std::size_t output_size :
                 sizes{dialogue_buffers::min_output, dialogue_buffers::min_output + 7, 4096}) {
                const run_result got = run(input, chunk, input_size, output_size);
                EXPECT_EQ(got.output, reference.output)
                    << chunk << ' ' << input_size << ' ' << output_size;
                EXPECT_EQ(got.end, reference.end);
            }
        }
    }
}

// Endless input: the reader never runs dry, as long as a dialogue that
// stopped would have read; past that it ends the input, so that one that
// goes on fails rather than hangs.
class endless_reader final : public byte_reader {
public:
    std::optional<std::size_t> read(char* buffer, std::size_t capacity) override {
        if (++reads > 1000) return 0;
        for (std::size_t i = 0; i < capacity; ++i) buffer[i] = "1 2 n "[i % 6];
        return capacity - capacity % 6;
    }
    int reads = 0;
};

TEST(dialogue, stops_when_output_cannot_be_written) {
    endless_reader reader;
    string_writer writer;
    writer.fail = true;
    EXPECT_EQ(run_dialogue(reader, writer), dialogue_end::output_failed);
    EXPECT_LE(reader.reads, 1);
}

TEST(dialogue, ends_where_the_input_ends_or_fails) {
    for (const bool fail : {false, true}) {
        for (const char* input : {"", "  \n", "25", "25 9", "25 9 \n\t"}) {
            string_writer writer;
            memory_reader reader(input, 0, fail);
            EXPECT_EQ(run_dialogue(reader, writer),
                      fail ? dialogue_end::input_failed : dialogue_end::input_exhausted)
                << input;
            EXPECT_EQ(writer.text.back(), '\n') << input;
        }
    }
}

// Finding the end of the final answer word takes one more read when the word
// ends where the input does: when that read fails, so does the dialogue.
TEST(dialogue, fails_on_a_read_error_after_the_answer_word) {
    for (const char* input : {"25 9 y", "25 9 yes", "25 9 n 1 2 y"}) {
        for (const std::size_t chunk : {1u, 0u}) {
            string_writer writer;
            memory_reader reader(input, chunk, true);
            EXPECT_EQ(run_dialogue(reader, writer), dialogue_end::input_failed)
                << input << ", reads of " << chunk;
            EXPECT_EQ(writer.text.back(), '\n') << input;
        }
    }
}

// After the final answer the input is handed back from the byte after the
// answer word: whatever the read sizes, wherever the buffer boundaries fall.
TEST(dialogue, gives_back_what_follows_the_answer_word) {
    const std::string rest = " 75 20 n\nand more";
    for (const std::string& input : {"25 9 yes" + rest, "25 9 n 1 2 y" + rest, "y" + rest,
                                     "25 9 y" + std::string(300, 'z') + rest}) {
        const std::string answer_end = input.substr(0, input.size() - rest.size());
        for (const std::size_t chunk : {1u, 3u, 64u, 0u}) {
            for (const std::size_t input_size : {input_buffer::min_storage, std::size_t{100}}) {
                string_writer writer;
                memory_reader reader(input, chunk);
                std::vector<char> input_storage(input_size);
                std::vector<char> output_storage(dialogue_buffers::min_output);
                ASSERT_EQ(run_dialogue(reader, writer, {input_storage, output_storage}),
                          dialogue_end::exit_answered);
                EXPECT_EQ(reader.rest(), rest)
                    << "input " << answer_end << "|" << rest << ", reads of " << chunk
                    << ", buffer " << input_size;
            }
        }
    }
}

// The program's own buffers: the block that the checks through the
// executable take the program to read ahead (tests/support/expected.py's
// READ_BLOCK) is the one it asks its input for.
TEST(dialogue, reads_ahead_in_blocks_of_the_checks_read_block) {
    class recording_reader final : public byte_reader {
    public:
        std::optional<std::size_t> read(char* buffer, std::size_t capacity) override {
            capacities.push_back(capacity);
            return input.read(buffer, capacity);
        }
        memory_reader input{"25 9 y\n", 0};
        std::vector<std::size_t> capacities;
    } reader;
    string_writer writer;
    ASSERT_EQ(run_dialogue(reader, writer), dialogue_end::exit_answered);
    ASSERT_FALSE(reader.capacities.empty());
    EXPECT_EQ(reader.capacities.front(), expected::read_block);
}

}  // namespace
}  // namespace percentile
