// Whole dialogues on arbitrary input, fed in arbitrary chunk sizes through
// small buffers: the dialogue always ends, and what it writes is the banner
// followed by well-formed passes, each verdict the one its printed Pr calls
// for. The texts are the expected ones (expected_texts.hpp).
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dialogue.hpp"
#include "expected_texts.hpp"
#include "failure.hpp"
#include "test_support.hpp"

namespace {

namespace expected = percentile::expected;
using percentile::fuzz::fail;
using percentile::fuzz::quoted;

std::string_view end_name(percentile::dialogue_end end) {
    switch (end) {
    case percentile::dialogue_end::exit_answered:
        return "exit answered";
    case percentile::dialogue_end::input_exhausted:
        return "input exhausted";
    case percentile::dialogue_end::input_failed:
        return "input failed";
    case percentile::dialogue_end::output_failed:
        return "output failed";
    }
    return "an unknown end";
}

// The output read from its start, each step checked.
class output_reader {
public:
    explicit output_reader(std::string_view all) : all_(all) {}

    [[nodiscard]] std::string_view rest() const { return all_.substr(at_); }

    bool take(std::string_view text) {
        if (!rest().starts_with(text)) return false;
        at_ += text.size();
        return true;
    }

    // Where the input ran out, a single line break ends the output.
    [[nodiscard]] bool at_input_end() const { return rest() == expected::input_end; }

    void expect(std::string_view what, std::string_view text) {
        if (!take(text)) mismatch(what, quoted(text));
    }

    [[noreturn]] void mismatch(std::string_view what, std::string_view wanted) const {
        fail(what, wanted,
             quoted(rest(), 40) + " (at byte " + std::to_string(at_) + " of the output " +
                 quoted(all_.substr(0, at_).substr(at_ > 60 ? at_ - 60 : 0)) + " ...)");
    }

    // Pr as printed: [minus] digits, point, the decimals; or a special value.
    std::string_view take_position() {
        const std::size_t start = at_;
        if (take(expected::nan_text) || take(expected::infinity_text) ||
            take(expected::minus_infinity_text)) {
            return all_.substr(start, at_ - start);
        }
        take(expected::minus);
        const std::string_view digits = rest();
        const auto count = static_cast<std::size_t>(
            std::find_if(digits.begin(), digits.end(), [](char c) { return c < '0' || c > '9'; }) -
            digits.begin());
        const auto decimals = static_cast<std::size_t>(expected::decimals);
        if (count == 0 || count > 39 || !digits.substr(count).starts_with(expected::point) ||
            digits.size() < count + expected::point.size() + decimals ||
            !std::all_of(
                digits.begin() + static_cast<std::ptrdiff_t>(count + expected::point.size()),
                digits.begin() +
                    static_cast<std::ptrdiff_t>(count + expected::point.size() + decimals),
                [](char c) { return c >= '0' && c <= '9'; })) {
            at_ = start;
            mismatch("Pr after its label", "Pr with " + std::to_string(decimals) +
                                               " decimals, or " + quoted(expected::nan_text) +
                                               ", " + quoted(expected::infinity_text) + ", " +
                                               quoted(expected::minus_infinity_text));
        }
        at_ += count + expected::point.size() + decimals;
        return all_.substr(start, at_ - start);
    }

private:
    std::string_view all_;
    std::size_t at_ = 0;
};

// The verdict that a printed Pr calls for; none where the printed digits
// leave it open (a Pr that rounds to the boundary may lie on either side).
std::optional<std::string_view> verdict_for(std::string_view printed) {
    if (printed == expected::nan_text) return expected::verdict_of_nan;
    if (printed == expected::infinity_text) return expected::verdict_above_boundary;
    if (printed == expected::minus_infinity_text) return expected::verdict_at_most_boundary;
    double value = 0;
    std::from_chars(printed.data(), printed.data() + printed.size(), value);
    const double half_unit = 0.5 * std::pow(10.0, -expected::decimals);
    if (value - half_unit > expected::verdict_boundary) return expected::verdict_above_boundary;
    if (value + half_unit <= expected::verdict_boundary) return expected::verdict_at_most_boundary;
    return std::nullopt;
}

void check_verdict(output_reader& output, std::string_view printed) {
    const std::optional<std::string_view> wanted = verdict_for(printed);
    if (wanted) {
        if (!output.take(*wanted)) {
            output.mismatch("the verdict for Pr " + std::string(printed), quoted(*wanted));
        }
        return;
    }
    if (std::ranges::none_of(expected::verdicts, [&output](std::string_view verdict) {
            return output.take(verdict);
        })) {
        output.mismatch("the verdict", "one of the verdicts");
    }
}

void check_end(percentile::dialogue_end wanted, percentile::dialogue_end end) {
    if (end != wanted) fail("how the dialogue ended", end_name(wanted), end_name(end));
}

void check_output(std::string_view text, percentile::dialogue_end end) {
    output_reader output(text);
    output.expect("the banner", expected::banner);
    for (;;) {
        output.expect("the prompt for r", expected::r_prompt);
        if (output.at_input_end()) break;
        output.expect("the prompt for n", expected::n_prompt);
        if (output.at_input_end()) break;
        output.expect("the label of Pr", expected::position_label);
        const std::string_view printed = output.take_position();
        output.expect("the heading after Pr", expected::analysis_heading);
        check_verdict(output, printed);
        output.expect("the exit question", expected::exit_question);
        if (output.rest().empty()) {
            check_end(percentile::dialogue_end::exit_answered, end);
            return;
        }
        if (output.at_input_end()) break;
    }
    check_end(percentile::dialogue_end::input_exhausted, end);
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
    const std::size_t input_size = input_sizes[data[0] / 16 % 4];
    percentile::fuzz::checking(input, "reads of at most " + std::to_string(chunk) +
                                          " bytes into an input buffer of " +
                                          std::to_string(input_size) + " bytes: ");

    percentile::test_support::memory_reader reader(input, chunk);
    percentile::test_support::string_writer writer;
    std::array<char, 67> input_storage;
    std::array<char, percentile::dialogue_buffers::min_output + 61> output_storage;
    const percentile::dialogue_end end = percentile::run_dialogue(
        reader, writer, {std::span(input_storage).first(input_size), output_storage});
    check_output(writer.text, end);
    return 0;
}
