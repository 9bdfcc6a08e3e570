#include "dialogue.hpp"

#include <algorithm>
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

// The verdict goes into the output in one move of a fixed size, from a copy
// of its text padded with zero bytes: a move of the text's own length would
// branch on it, and the verdict changes from pass to pass (docs/performance.md
// gives what that branch cost, measured with bench/compare_builds.py).
constexpr std::size_t verdict_room = 8;

struct padded_verdict {
    std::array<char, verdict_room> bytes;  // the text, then zero bytes
    std::size_t length;
};

constexpr padded_verdict padded(verdict judged) {
    const std::string_view text = verdict_text(judged);
    padded_verdict result{{}, text.size()};
    std::copy(text.begin(), text.end(), result.bytes.begin());
    return result;
}

// Indexed by the verdict's value: one entry for each verdict.
constexpr std::array padded_verdicts{padded(verdict::bad), padded(verdict::the_best)};
static_assert(padded_verdicts.size() == static_cast<std::size_t>(verdict::count),
              "a padded text for every verdict");
static_assert(std::ranges::all_of(padded_verdicts,
                                  [](const padded_verdict& text) {
                                      return text.length <= verdict_room;
                                  }),
              "every verdict fits its room");

// Writes the verdict's text and returns its end; may write up to verdict_room bytes.
char* put_verdict(char* to, verdict judged) noexcept {
    const padded_verdict& text = padded_verdicts[static_cast<std::size_t>(judged)];
    std::memcpy(to, text.bytes.data(), verdict_room);
    return to + text.length;
}

// What a pass writes at once, in place: label, Pr, heading, verdict, question.
constexpr std::size_t pass_result_room = position_label.size() + two_decimals_capacity +
                                         analysis_heading.size() + verdict_room +
                                         exit_question.size();
static_assert(pass_result_room <= dialogue_buffers::min_output,
              "the output storage takes a pass's result at once");

dialogue_end finish(output_buffer& out, dialogue_end end) noexcept {
    return out.flush() ? end : dialogue_end::output_failed;
}

// The input ran out or could not be read: a line break leaves a fresh line.
[[gnu::cold]] dialogue_end input_ended(const input_buffer& in, output_buffer& out) noexcept {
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
        // The two prompts written out rather than in a loop over {r, n}: the
        // loop kept r and n in memory (bench/batch_benchmark.py: 7 % slower).
        // An entry that is no number leaves r or n as it was and stays unread
        // for the next read. A read that fails inside an entry ends the
        // dialogue before anything is printed from the entry: its end, and
        // so its value, is not known.
        out.append(r_prompt);
        if (!skip_whitespace(in) || !read_number_entry(in, r)) return input_ended(in, out);
        out.append(n_prompt);
        if (!skip_whitespace(in) || !read_number_entry(in, n)) return input_ended(in, out);

        const float position = percentile_position(r, n);
        // The result is written in place: each text one copy, the digits
        // formatted straight into the output.
        char* p = out.reserve(pass_result_room);
        p = put(p, position_label);
        p += format_two_decimals(position,
                                 std::span<char, two_decimals_capacity>(p, two_decimals_capacity))
                 .size();
        p = put(p, analysis_heading);
        p = put_verdict(p, judge(position));
        out.commit(put(p, exit_question));

        // Finding the answer word's end may take a read, which can fail too:
        // then no answer is known, neither 'y' nor another.
        if (!skip_whitespace(in)) return input_ended(in, out);
        answer = read_word_initial(in);
        if (answer == end_of_input) return input_ended(in, out);
    }
    // What follows the answer word is left to whoever reads the input next,
    // where the input can take back what was read ahead (a file).
    in.give_back_unconsumed();
    return finish(out, dialogue_end::exit_answered);
}

dialogue_end run_dialogue(byte_reader& input, byte_writer& output) noexcept {
    static constexpr std::size_t buffer_size = 1 << 16;
    std::array<char, buffer_size> input_storage;
    std::array<char, buffer_size> output_storage;
    return run_dialogue(input, output, {input_storage, output_storage});
}

}  // namespace percentile
