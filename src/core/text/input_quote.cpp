#include "text/input_quote.h"

namespace qorlum {

namespace {

// The length of the UTF-8 sequence that starts text, or 0 when it is none (a stray
// continuation byte, a cut sequence, a lead byte no UTF-8 has).
std::size_t utf8_sequence(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t n = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
    } else {
        return 0;
    }
    if (text.size() < n) {
        return 0;
    }
    for (std::size_t i = 1; i < n; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return n;
}

} // namespace

std::string clipped_input(std::string_view input) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    std::size_t shown = 0;
    while (!input.empty() && shown < quoted_input_limit) {
        const auto c = static_cast<unsigned char>(input[0]);
        std::size_t n = 1;
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (c >= 0x80 && (n = utf8_sequence(input)) != 0) {
            out.append(input.substr(0, n));
        } else {
            n = 1;
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
        input.remove_prefix(n);
        ++shown;
    }
    if (!input.empty()) {
        out += "...";
    }
    return out;
}

std::string quoted_input(std::string_view input) {
    return '"' + clipped_input(input) + '"';
}

} // namespace qorlum
