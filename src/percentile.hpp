// The arithmetic of the percentile position and its verdict.
#pragma once

#include <string_view>

namespace percentile {

// Position of the r-th percentile among n ordered values: r * (n + 1) / 100,
// every step rounded to single precision (1 + n, then times r, then a true
// division by 100). No range is imposed on r or n.
[[nodiscard]] float percentile_position(float r, float n) noexcept;

// The verdicts, numbered from 0; `count` stays last and is none: it is how
// many there are, the size of every table indexed by a verdict.
enum class verdict : unsigned char { bad, the_best, count };

// bad when the position is at most 50, the_best otherwise (a NaN included).
[[nodiscard]] constexpr verdict judge(float position) noexcept {
    // An ordered comparison: a NaN is not <= 50, so it lands on the_best.
    return position <= 50.0f ? verdict::bad : verdict::the_best;
}

[[nodiscard]] constexpr std::string_view verdict_text(verdict judged) noexcept {
    return judged == verdict::bad ? "Bad" : "TheBest";
}

// "Bad" when the position is at most 50, "TheBest" otherwise (a NaN included).
[[nodiscard]] constexpr std::string_view percentile_verdict(float position) noexcept {
    return verdict_text(judge(position));
}

}  // namespace percentile
