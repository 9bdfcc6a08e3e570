#include <cstdio>
#include <cstring>

#include "dialogue.hpp"
#include "key_wait.hpp"
#include "system_streams.hpp"

int main() {
    percentile::standard_input input;
    percentile::standard_output output;
    switch (percentile::run_dialogue(input, output)) {
    case percentile::dialogue_end::exit_answered:
        percentile::wait_for_key_press();
        return 0;
    case percentile::dialogue_end::input_exhausted:
        return 0;
    case percentile::dialogue_end::output_failed:
        // A dialogue nobody can see must not pass for a successful one.
        std::fprintf(stderr, "percentile: cannot write to standard output: %s\n",
                     std::strerror(output.error()));
        return 1;
    }
    return 0;
}
