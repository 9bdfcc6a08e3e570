#include "dialogue.hpp"
#include "key_wait.hpp"
#include "system_streams.hpp"

int main() {
    percentile::standard_input input;
    percentile::standard_output output;
    if (percentile::run_dialogue(input, output) == percentile::dialogue_end::exit_answered) {
        percentile::wait_for_key_press();
    }
    return 0;
}
