#include <cfenv>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "dialogue.hpp"
#include "key_wait.hpp"
#include "system_streams.hpp"

namespace {

// A dialogue that went wrong unseen must not pass for a successful one.
int report(const char* what, int error) {
    std::fprintf(stderr, "percentile: %s: %s\n", what, std::strerror(error));
    return 1;
}

}  // namespace

int main() {
    // IEEE 754's default floating-point environment, whatever start-up code a
    // builder's flags linked in. -ffast-math, -Ofast and their kin link code
    // that sets the processor to flush subnormal numbers to zero before main
    // runs; clang++ links it for -Ofast even when a later flag such as
    // -fno-fast-math turns the rest of -Ofast off. With subnormals flushed, a
    // tiny r or n reads as 0 and Pr comes out wrong: r = 1e-40 (a subnormal)
    // and n = 1e39 (beyond float, so infinite) give Pr = inf, but with r
    // read as 0 the product 0 x inf makes it nan.
    static_cast<void>(std::fesetenv(FE_DFL_ENV));
#ifdef SIGXFSZ
    // A file-size limit (ulimit -f) reached on standard output, or on
    // standard error with the message, is a failed write like any other,
    // reported with its reason (EFBIG, "File too large") and status 1, rather
    // than a kill by SIGXFSZ, whose default ends the program unseen.
    const auto file_size_signal = std::signal(SIGXFSZ, SIG_IGN);
#endif
    percentile::standard_input input;
    percentile::standard_output output;
    switch (percentile::run_dialogue(input, output)) {
    case percentile::dialogue_end::exit_answered:
#ifdef SIGXFSZ
        // The key wait writes nothing. Left ignored, SIGXFSZ would pass there
        // for a signal the parent ignored, which the wait leaves alone; put
        // back, it ends the wait, the terminal restored, like any other.
        if (file_size_signal != SIG_ERR) static_cast<void>(std::signal(SIGXFSZ, file_size_signal));
#endif
        if (const int error = percentile::wait_for_key_press(); error != 0) {
            return report("cannot read standard input", error);
        }
        return 0;
    case percentile::dialogue_end::input_exhausted:
        return 0;
    case percentile::dialogue_end::input_failed:
        return report("cannot read standard input", input.error());
    case percentile::dialogue_end::output_failed:
        return report("cannot write to standard output", output.error());
    }
    return 1;  // not reached: every dialogue_end returns above (-Wswitch names a new one)
}
