#include "percentile.hpp"

#include <cfloat>

namespace percentile {

// The one check in the sources that float arithmetic rounds to single
// precision at every step (the configuration checks it first, with a message
// that names the way out): Pr's digits, the reader's scaling and the
// formatter's rounding all rely on it, and every file of the program is built
// with the same flags.
static_assert(FLT_EVAL_METHOD == 0, "each float step must round to single precision");

float percentile_position(float r, float n) noexcept {
    // Each statement rounds to binary32; the build forbids contraction into
    // fused operations, so no intermediate is kept wider than a float.
    const float values_plus_one = 1.0f + n;
    const float scaled = values_plus_one * r;
    return scaled / 100.0f;
}

}  // namespace percentile
