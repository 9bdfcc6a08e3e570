// Whole dialogues on arbitrary input, fed in arbitrary chunk sizes through
// small buffers: the dialogue always ends, and what it writes is the banner
// followed by well-formed passes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "dialogue.hpp"
#include "expected_texts.hpp"
#include "test_support.hpp"
#include "two_decimals.hpp"

namespace {

using percentile::test_support::banner;
namespace expected = percentile::expected;

void require(bool condition) {
    if (!condition) std::abort();
}

bool take(std::string_view& rest, std::string_view expected) {
    if (rest.substr(0, expected.size()) != expected) return false;
    rest.remove_prefix(expected.size());
    return true;
}

// "12.34", "-0.00", "inf", "-inf" or "nan" (decimal_digits decimals).
bool take_position(std::string_view& rest) {
    if (take(rest, "nan") || take(rest, "inf") || take(rest, "-inf")) return true;
    take(rest, "-");
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0 || digits > 39) return false;
    rest.remove_prefix(digits);
    if (!take(rest, ".") || rest.size() < percentile::decimal_digits) return false;
    for (std::size_t i = 0; i < percentile::decimal_digits; ++i) {
        if (rest[0] < '0' || rest[0] > '9') return false;
        rest.remove_prefix(1);
    }
    return true;
}

// Where the input ran out, a single line break ends the output.
bool at_input_end(std::string_view rest) { return rest == "\n"; }

void check_output(std::string_view rest, percentile::dialogue_end end) {
    require(take(rest, banner));
    for (;;) {
        require(take(rest, expected::r_prompt));
        if (at_input_end(rest)) break;
        require(take(rest, expected::n_prompt));
        if (at_input_end(rest)) break;
        require(take(rest, expected::position_label));
        require(take_position(rest));
        require(take(rest, expected::analysis_heading));
        require(std::ranges::any_of(
            expected::verdicts, [&rest](std::string_view verdict) { return take(rest, verdict); }));
        require(take(rest, expected::exit_question));
        if (rest.empty()) {
            require(end == percentile::dialogue_end::exit_answered);
            return;
        }
        if (at_input_end(rest)) break;
    }
    require(end == percentile::dialogue_end::input_exhausted);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses how the input is cut into reads and how large
    // the input buffer is: from the smallest to room for several entries,
    // where short ones take the shortcut.
    const std::size_t chunk = 1 + data[0] % 16;
    constexpr std::size_t input_sizes[] = {percentile::input_buffer::min_storage,
                                           percentile::input_buffer::min_storage + 3, 29, 67};
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    percentile::test_support::memory_reader reader(input, chunk);
    percentile::test_support::string_writer writer;
    std::array<char, 67> input_storage;
    std::array<char, percentile::dialogue_buffers::min_output + 61> output_storage;
    const percentile::dialogue_end end = percentile::run_dialogue(
        reader, writer,
        {std::span(input_storage).first(input_sizes[data[0] / 16 % 4]), output_storage});
    require(end != percentile::dialogue_end::output_failed);
    check_output(writer.text, end);
    return 0;
}
