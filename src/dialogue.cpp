#include "dialogue.hpp"

#include <array>
#include <cassert>
#include <cstring>
#include <string_view>

#include "percentile.hpp"
#include "reader.hpp"
#include "two_decimals.hpp"

namespace percentile {
namespace {

constexpr std::string_view banner =
    "Program of percentile \n"
    "By Miss Velmora Quintaraph\n"
    "Class 6/1 No.15 ID61837\n"
    "Rendalvoru school\n";
constexpr std::string_view r_prompt = "input r = ";
constexpr std::string_view n_prompt = "input n = ";
constexpr std::string_view position_label = "\noutput Pr is ";
constexpr std::string_view analysis_heading = "\nResult of Percentile Analysis\n";
constexpr std::string_view exit_question = "\nAre you Exit Program  (y or n) : ";

char* put(char* to, std::string_view text) noexcept {
    std::memcpy(to, text.data(), text.size());
    return to + text.size();
}

dialogue_end finish(output_buffer& out, dialogue_end end) noexcept {
    return out.flush() ? end : dialogue_end::output_failed;
}

// The input ran out or could not be read: a line break leaves a fresh line.
dialogue_end input_ended(const input_buffer& in, output_buffer& out) noexcept {
    out.append("\n");
    return finish(out, in.failed() ? dialogue_end::input_failed : dialogue_end::input_exhausted);
}

}  // namespace

dialogue_end run_dialogue(byte_reader& input, byte_writer& output,
                          dialogue_buffers buffers) noexcept {
    assert(buffers.output.size() >= dialogue_buffers::min_output);
    output_buffer out(output, buffers.output);
    // Tied: every prompt is on the screen before the program blocks on a read.
    input_buffer in(input, buffers.input, &out);

    out.append(banner);
    float r = 0.0f;
    float n = 0.0f;
    int answer = ' ';
    while (answer != 'y') {
        if (out.failed()) return dialogue_end::output_failed;
        out.append(r_prompt);
        if (!skip_whitespace(in)) return input_ended(in, out);
        static_cast<void>(read_number(in, r));
        out.append(n_prompt);
        if (!skip_whitespace(in)) return input_ended(in, out);
        static_cast<void>(read_number(in, n));

        const float position = percentile_position(r, n);
        // The result is written in place: each text one copy, the digits
        // formatted straight into the output.
        char* p = out.reserve(position_label.size() + two_decimals_capacity +
                              analysis_heading.size() + verdict_room + exit_question.size());
        p = put(p, position_label);
        p += format_two_decimals(position, std::span<char, two_decimals_capacity>(
                                               p, two_decimals_capacity))
                 .size();
        p = put(p, analysis_heading);
        // A move of the verdict's own length would branch on it, and the
        // verdict changes from pass to pass: measured 7 % of the time.
        const std::string_view verdict = percentile_verdict(position);
        std::memcpy(p, verdict.data(), verdict_room);
        out.commit(put(p + verdict.size(), exit_question));

        if (!skip_whitespace(in)) return input_ended(in, out);
        answer = read_word_initial(in);
    }
    return finish(out, dialogue_end::exit_answered);
}

dialogue_end run_dialogue(byte_reader& input, byte_writer& output) noexcept {
    static constexpr std::size_t buffer_size = 1 << 16;
    std::array<char, buffer_size> input_storage;
    std::array<char, buffer_size> output_storage;
    return run_dialogue(input, output, {input_storage, output_storage});
}

}  // namespace percentile
