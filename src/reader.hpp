// Reading entries: numbers converted exactly to binary32, and words of which
// only the first byte is kept. Works on an input_buffer, so an entry of any
// length is read in constant memory. Inline: every entry of every pass comes
// through here, and the dialogue's loop runs without a call on its way
// (bench/batch_benchmark.py: 7 % faster than the same functions called in a
// .cpp file of their own).
#pragma once

#include <cstdint>

#include "exact_number.hpp"
#include "short_number.hpp"
#include "streams.hpp"

namespace percentile {

// Whitespace as isspace() in the "C" locale, as one bit test: blanks and
// line breaks come in any order, so comparing with each in turn would be a
// branch to mispredict.
[[nodiscard]] constexpr bool is_space(int c) noexcept {
    constexpr std::uint64_t spaces = (std::uint64_t{1} << ' ') | (std::uint64_t{1} << '\t') |
                                     (std::uint64_t{1} << '\n') | (std::uint64_t{1} << '\v') |
                                     (std::uint64_t{1} << '\f') | (std::uint64_t{1} << '\r');
    return static_cast<unsigned>(c) <= ' ' && ((spaces >> c) & 1) != 0;
}

// Consumes whitespace. False when nothing but whitespace was left.
[[nodiscard, gnu::always_inline]] inline bool skip_whitespace(input_buffer& in) noexcept {
    return in.consume_while([](int byte) { return is_space(byte); }) != end_of_input;
}

// Reads the longest prefix that forms a decimal number into `value`. The
// grammar, for every reader of numbers in the program:
//   an optional sign, '+' or '-';
//   digits with an optional point: "12", "12.5", ".5" and "5." count, "." does not;
//   an optional exponent: 'e' or 'E', an optional sign, at least one digit
//   (otherwise the 'e' is not part of the number and stays unread).
// The value is the float nearest to the prefix's exact value, ties to even:
// +-infinity past the largest float, +-0 below half the smallest subnormal.
// When no number starts here it returns false, consumes nothing and leaves
// `value` as it was. The shortcut takes the short entries without an
// exponent; the exact scan all the others.
[[gnu::always_inline]] inline bool read_number(input_buffer& in, float& value) noexcept {
    return short_number::read(in, value) || exact_number::read(in, value);
}

// read_number() for an entry of the dialogue: false when a read failed
// before the entry's end was found (in.failed()), whatever was read of it
// so far; true otherwise, a number read or not. Only the exact scan reads:
// the shortcut takes buffered bytes alone, so on its way there is nothing
// to test.
[[nodiscard, gnu::always_inline]] inline bool read_number_entry(input_buffer& in,
                                                                float& value) noexcept {
    if (short_number::read(in, value)) return true;
    static_cast<void>(exact_number::read(in, value));
    return !in.failed();
}

// Consumes the word that starts here (up to whitespace or the end) and
// returns its first byte; end_of_input when there is no word, and when a
// read failed before the word's end was found (in.failed()): then no word
// is known. The failure is looked at only where the scan met the end of
// what could be read; a word that whitespace ends needs no look.
[[nodiscard, gnu::always_inline]] inline int read_word_initial(input_buffer& in) noexcept {
    const int first = in.peek();
    if (first == end_of_input || is_space(first)) return end_of_input;
    if (in.consume_while([](int byte) { return !is_space(byte); }) == end_of_input && in.failed()) {
        return end_of_input;
    }
    return first;
}

}  // namespace percentile
