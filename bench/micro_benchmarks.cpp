// Micro-benchmarks of the hot pieces: reading a number, formatting Pr, and
// whole passes of the dialogue in-process.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>

#include "dialogue.hpp"
#include "test_support.hpp"
#include "two_decimals.hpp"

namespace {

// `piece` 0: the entry whole in the buffer; 1: a byte per read through the
// smallest buffer, as parse_number does it.
void read_number(benchmark::State& state, std::string_view text, std::size_t piece) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.data());
        const percentile::test_support::parsed_number got =
            percentile::test_support::parse_number(text, piece);
        benchmark::DoNotOptimize(got);
    }
}
// With the next line buffered after them, as in a batch, entries of up to
// seven bytes take the shortcut; the others are scanned and go to
// std::from_chars as a canonical text.
BENCHMARK_CAPTURE(read_number, integer, std::string_view("25\n149\nn\n"), 0);
BENCHMARK_CAPTURE(read_number, two_decimals, std::string_view("64.09\n149\nn\n"), 0);
BENCHMARK_CAPTURE(read_number, nine_digits, std::string_view("3.14159265\n"), 0);
BENCHMARK_CAPTURE(read_number, near_midpoint, std::string_view("1.00000005960464477539\n"), 0);
BENCHMARK_CAPTURE(read_number, forty_digits,
                  std::string_view("1234567890123456789012345678901234567890e-30\n"), 0);
// Alone on its line, as typed: too few bytes buffered for the shortcut.
BENCHMARK_CAPTURE(read_number, two_decimals_typed, std::string_view("64.09\n"), 0);
// Piecewise, through the smallest buffer.
BENCHMARK_CAPTURE(read_number, two_decimals_piecewise, std::string_view("64.09\n"), 1);

void format_position(benchmark::State& state, float value) {
    std::array<char, percentile::two_decimals_capacity> buffer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(percentile::format_two_decimals(value, buffer));
    }
}
BENCHMARK_CAPTURE(format_position, small, 96.13499f);
BENCHMARK_CAPTURE(format_position, thousands, 1234567.25f);
BENCHMARK_CAPTURE(format_position, large, 3.4e38f);

class null_writer final : public percentile::byte_writer {
public:
    bool write(const char*, std::size_t size) override {
        written += size;
        return true;
    }
    std::size_t written = 0;
};

void whole_passes(benchmark::State& state) {
    std::string input;
    for (int i = 0; i < 1000; ++i) input += "64.09\n149\nn\n";
    input += "25 9 y\n";
    for (auto _ : state) {
        percentile::test_support::memory_reader reader(input);
        null_writer writer;
        benchmark::DoNotOptimize(percentile::run_dialogue(reader, writer));
    }
    state.SetItemsProcessed(state.iterations() * 1001);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}
BENCHMARK(whole_passes);

}  // namespace

BENCHMARK_MAIN();
