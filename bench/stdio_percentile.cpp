// The yardstick: the same dialogue written the plain stdio way, with scanf
// and printf, as a straightforward C program would be. It has no key wait
// and no end-of-input handling, so feed it input that ends with a y. Its
// texts are the program's, as tests/support/expected.py gives them (through
// the header the build writes from it).
#include <cstdio>

#include "expected_texts.hpp"

namespace texts = percentile::expected;

int main() {
    float r = 0;
    float n = 0;
    float position = 0;
    char answer[256] = " ";
    std::printf("%s", texts::banner.data());
    while (answer[0] != 'y') {
        std::printf("%s", texts::r_prompt.data());
        if (std::scanf("%f", &r) == EOF) return 0;
        std::printf("%s", texts::n_prompt.data());
        if (std::scanf("%f", &n) == EOF) return 0;
        position = r * (n + 1) / 100;
        std::printf("%s%.2f%s%s%s", texts::position_label.data(), static_cast<double>(position),
                    texts::analysis_heading.data(),
                    (position <= 50 ? texts::bad : texts::the_best).data(),
                    texts::exit_question.data());
        if (std::scanf("%255s", answer) == EOF) return 0;
    }
    return 0;
}
