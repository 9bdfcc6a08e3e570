/*
 * Keeps the input under check in file-level state and, once a check fails, turns it into a message
 * and ends the process. A target calls checking() before its first check, and a replay calls
 * name_input() before the target runs; fail() combines what they left with its own arguments,
 * quoting the bytes. The message goes to stderr and, where asked for, into an XML report before
 * the abort.
 */
#include "failure.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

namespace percentile::fuzz {

namespace {

// A view, not a copy: the bytes passed to checking() must stay alive until the last check on them
// is done.
std::string_view input_bytes;
std::string input_setup;
std::string input_name;

// Text for an XML attribute (the message is printable ASCII and line breaks).
std::string xml_attribute(std::string_view text) {
    std::string escaped;
    for (const char byte : text) {
        switch (byte) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        // A parser turns a literal line break in an attribute into a space; the character
        // reference keeps the message's lines apart.
        case '\n':
            escaped += "&#10;";
            break;
        default:
            escaped += byte;
        }
    }
    return escaped;
}

void write_report(const char* path, std::string_view message) {
    std::ofstream report(path, std::ios::binary | std::ios::trunc);
    // The suite is the file's base name: "out/number.xml" gives "number". Without a slash, npos +
    // 1 wraps to 0 and the whole path is kept.
    std::string suite(path);
    suite = suite.substr(suite.find_last_of('/') + 1);
    suite = suite.substr(0, suite.rfind(".xml"));
    const std::string name = input_name.empty() ? "the fuzzed input" : input_name;
    report << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           << "<testsuite name=\"" << xml_attribute(suite) << "\" tests=\"1\" failures=\"1\">\n"
           << "<testcase classname=\"fuzz\" name=\"" << xml_attribute(name) << "\">"
           << "<failure message=\"" << xml_attribute(message) << "\"/></testcase>\n"
           << "</testsuite>\n";
}

}  // namespace

void checking(std::string_view bytes, std::string setup) {
    input_bytes = bytes;
    input_setup = std::move(setup);
}

void name_input(std::string name) { input_name = std::move(name); }

std::string quoted(std::string_view bytes, std::size_t limit) {
    std::string text = "\"";
    // The limit counts input bytes, not the escaped characters: 200 bytes at a limit of 160 end
    // with "(40 more bytes)".
    for (const char byte : bytes.substr(0, limit)) {
        switch (byte) {
        case '\n':
            text += "\\n";
            break;
        case '\t':
            text += "\\t";
            break;
        case '\r':
            text += "\\r";
            break;
        case '"':
            text += "\\\"";
            break;
        case '\\':
            text += "\\\\";
            break;
        default:
            // Bytes from 0x80 up fail this test whether char is signed (negative) or unsigned
            // (above '~').
            if (byte >= ' ' && byte <= '~') {
                text += byte;
            } else {
                char escape[5];
                // Without the cast a negative char would widen to eight hex digits; with it, four
                // characters and the terminator fill the array.
                std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(byte));
                text += escape;
            }
        }
    }
    text += '"';
    if (bytes.size() > limit)
        text += " ... (" + std::to_string(bytes.size() - limit) + " more bytes)";
    return text;
}

void fail(std::string_view check, std::string_view expected, std::string_view actual) {
    const std::string message =
        "check failed: " + std::string(check) + "\ninput:    " + input_setup + quoted(input_bytes) +
        " (" + std::to_string(input_bytes.size()) + " bytes)" +
        "\nexpected: " + std::string(expected) + "\nactual:   " + std::string(actual);
    std::fprintf(stderr, "%s%s\n", input_name.empty() ? "" : (input_name + ": ").c_str(),
                 message.c_str());
    // The report's stream is closed when write_report returns, so the file is complete before
    // abort() ends the process without running destructors.
    if (const char* path = std::getenv("PERCENTILE_FUZZ_REPORT")) write_report(path, message);
    std::abort();
}

}  // namespace percentile::fuzz
