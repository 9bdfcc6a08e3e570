#include "percentile.hpp"

#include <cfloat>

namespace percentile {

// The one check in the sources that the compiler evaluates float expressions
// in float (FLT_EVAL_METHOD 0: no float step carried in a wider format; the
// configuration checks it first, with a message that names the way out).
// Pr's digits rely on it here; the reader and the formatter do their own
// rounding in double on purpose, and rely on it only in that a double is
// then a double. Every file of the program is built with the same flags.
static_assert(FLT_EVAL_METHOD == 0, "each float step must round to single precision");

float percentile_position(float r, float n) noexcept {
    // Each statement rounds to binary32; the build forbids contraction into
    // fused operations, so no intermediate is kept wider than a float.
    const float values_plus_one = 1.0f + n;
    const float scaled = values_plus_one * r;
    return scaled / 100.0f;
}

}  // namespace percentile
