#include <cfenv>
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
    // builder's flags linked in: -ffast-math, -Ofast and their kin add code
    // that flushes subnormals to zero before main (clang++ with -Ofast
    // whatever follows it), and 0 x infinity would then print nan, not inf.
    static_cast<void>(std::fesetenv(FE_DFL_ENV));
    percentile::standard_input input;
    percentile::standard_output output;
    switch (percentile::run_dialogue(input, output)) {
    case percentile::dialogue_end::exit_answered:
        percentile::wait_for_key_press();
        return 0;
    case percentile::dialogue_end::input_exhausted:
        return 0;
    case percentile::dialogue_end::input_failed:
        return report("cannot read standard input", input.error());
    case percentile::dialogue_end::output_failed:
        return report("cannot write to standard output", output.error());
    }
    return 0;
}
