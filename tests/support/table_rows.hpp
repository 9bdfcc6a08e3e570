// For the rows of GoogleTest tables: names, so that a failing row says which
// it is ("rounding/numbers.read_as_expected/r0_64p09" rather than ".../0"),
// text for what a row expects and got, and floats given by their bits.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace percentile::test_support {

// A float given by its bits: -0, the infinities and NaN, which a literal does
// not spell plainly, and neighbours counted in units in the last place.
// Every other expected float is a hexadecimal float literal.
struct float_bits {
    std::uint32_t value;
};

// "r<index>_" then the text's letters and digits, with '.' as "p", '-' as
// "m", '+' as "plus" and any other byte as "_" (at most 40 of them): a
// GoogleTest name, unique through the index.
inline std::string row_name(std::size_t index, std::string_view text) {
    std::string name = std::string("r").append(std::to_string(index)).append("_");
    for (const char c : text.substr(0, 40)) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            name += c;
        } else if (c == '.') {
            name += 'p';
        } else if (c == '-') {
            name += 'm';
        } else if (c == '+') {
            name += "plus";
        } else {
            name += '_';
        }
    }
    return name;
}

// The text in double quotes, control bytes and bytes from 0x7f up as \xNN.
inline std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f || c == '"' || c == '\\') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A float as a hexadecimal literal with its bits ("0x1.9p+4 (0x41c80000)").
inline std::string float_text(float value) {
    char text[48];
    std::snprintf(text, sizeof text, "%a (0x%08x)", static_cast<double>(value),
                  static_cast<unsigned>(std::bit_cast<std::uint32_t>(value)));
    return text;
}

}  // namespace percentile::test_support
