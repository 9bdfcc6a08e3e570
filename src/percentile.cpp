#include "percentile.hpp"

#include <cfloat>

namespace percentile {

// The one check in the sources that the compiler evaluates each floating
// expression in its own type (FLT_EVAL_METHOD 0: a float step rounds to
// float, a double step to double, none is carried in a wider format; the
// configuration checks it first, with a message that names the way out).
// Every file of the program is built with the same flags, so it holds for all:
// - here, Pr's digits come from its three float steps;
// - the reader (short_number.hpp) and the formatter (two_decimals.cpp)
//   compute in double on purpose, and their results are right only when each
//   double step rounds once, to double: a wider intermediate rounded later
//   to double would be a second rounding.
static_assert(FLT_EVAL_METHOD == 0, "each float step must round to single precision");

float percentile_position(float r, float n) noexcept {
    // Each statement rounds to binary32; the build forbids contraction into
    // fused operations, so no intermediate is kept wider than a float.
    const float values_plus_one = 1.0f + n;
    const float scaled = values_plus_one * r;
    return scaled / 100.0f;
}

}  // namespace percentile
