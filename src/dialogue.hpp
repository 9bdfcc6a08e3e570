// The console dialogue: banner, then passes of two number prompts, the
// position with its verdict and the exit question, until an answer that
// starts with 'y'.
#pragma once

#include <span>

#include "streams.hpp"

namespace percentile {

enum class dialogue_end {
    exit_answered,    // an answer started with 'y': the key wait comes next
    input_exhausted,  // a read found nothing but whitespace left
    input_failed,     // the input could not be read; the dialogue stopped there
    output_failed,    // the writer refused output; the dialogue stopped there
};

// Storage for the input and output buffers; input.size() must be at least
// input_buffer::min_storage, output.size() at least min_output.
struct dialogue_buffers {
    static constexpr std::size_t min_output = 256;  // a pass's result at once

    std::span<char> input;
    std::span<char> output;
};

// Runs the whole dialogue from the banner on. All output is flushed before
// every wait for input and before returning.
[[nodiscard]] dialogue_end run_dialogue(byte_reader& input, byte_writer& output) noexcept;
[[nodiscard]] dialogue_end run_dialogue(byte_reader& input, byte_writer& output,
                                        dialogue_buffers buffers) noexcept;

}  // namespace percentile
