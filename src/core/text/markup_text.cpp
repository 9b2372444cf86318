/*
 * Three independent conversions without shared state, each building a new string and leaving its
 * argument as it was.
 */
#include "text/markup_text.h"

#include <array>
#include <cstdio>

namespace qorlum {

std::string markup_escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        // The cast keeps bytes from 0x80 up, negative where char is signed, from counting as
        // control characters, so UTF-8 passes unchanged.
        default:
            // Control characters are not allowed in XML at all.
            out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return out;
}

std::string csv_field(const std::string& text) {
    // Text with none of these goes out as it is; a"b comes out as "a""b".
    if (text.find_first_of(",\"\n\r") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + '"';
}

std::string one_decimal(double v) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f", v);
    return text.data();
}

} // namespace qorlum
