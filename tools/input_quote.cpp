/*
 * Makes text fit to print inside one line of a message: control bytes become \xNN escapes, long
 * text is cut and ends in dots, and quoted_input puts quotation marks around that result.
 */
#include "input_quote.h"

#include <cstdio>

namespace qorlum::tool {

namespace {

// The length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t sequence_length(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) {
        return 4;
    }
    if (lead >= 0xE0) {
        return lead < 0xF0 ? 3 : 1;
    }
    return lead >= 0xC0 ? 2 : 1;
}

} // namespace

std::string clipped_input(std::string_view text) {
    std::string out;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size();) {
        // Tested only while text remains, so text of exactly the limit gets no dots. An escape
        // such as \x0A counts as one character.
        if (chars == quoted_input_limit) {
            out += "...";
            break;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
            ++i;
        } else {
            // A sequence cut short by the end of the text takes just the bytes left.
            const std::size_t n = std::min(sequence_length(c), text.size() - i);
            out.append(text.substr(i, n));
            i += n;
        }
        ++chars;
    }
    return out;
}

std::string quoted_input(std::string_view text) {
    std::string out(1, '"');
    out += clipped_input(text);
    out += '"';
    return out;
}

} // namespace qorlum::tool
