// Every finite float, written with nine significant digits (enough to tell
// any two apart), must read back to exactly the same bits. About four billion
// values: minutes on all cores, so it is off by default
// (-DPERCENTILE_EXHAUSTIVE=ON registers it as the test exhaustive_round_trip).
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "test_support.hpp"

int main() {
    constexpr std::uint64_t total = std::uint64_t{1} << 32;
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<std::uint64_t> mismatches{0};
    std::atomic<std::uint64_t> checked{0};
    std::vector<std::thread> threads;
    for (unsigned worker = 0; worker < workers; ++worker) {
        threads.emplace_back([&, worker] {
            char text[32];
            std::uint64_t local_checked = 0;
            for (std::uint64_t i = worker; i < total; i += workers) {
                const auto bits = static_cast<std::uint32_t>(i);
                const float value = std::bit_cast<float>(bits);
                if (!std::isfinite(value)) continue;
                const int length =
                    std::snprintf(text, sizeof text, "%.8e", static_cast<double>(value));
                const percentile::test_support::parsed_number got =
                    percentile::test_support::parse_number(
                        {text, static_cast<std::size_t>(length)});
                if (!got.matched || std::bit_cast<std::uint32_t>(got.value) != bits) {
                    if (mismatches++ < 10) std::printf("mismatch: %s -> 0x%08x\n", text, bits);
                }
                ++local_checked;
            }
            checked += local_checked;
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::printf("%llu floats checked, %llu mismatches\n",
                static_cast<unsigned long long>(checked.load()),
                static_cast<unsigned long long>(mismatches.load()));
    return mismatches == 0 ? 0 : 1;
}
