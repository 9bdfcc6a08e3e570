#include "percentile.hpp"

#include <cfloat>

namespace percentile {

static_assert(FLT_EVAL_METHOD == 0, "each float step must round to single precision");

float percentile_position(float r, float n) noexcept {
    // Each statement rounds to binary32; the build forbids contraction into
    // fused operations, so no intermediate is kept wider than a float.
    const float values_plus_one = 1.0f + n;
    const float scaled = values_plus_one * r;
    return scaled / 100.0f;
}

}  // namespace percentile
