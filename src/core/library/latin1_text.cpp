/*
 * Maps each 8-bit character to one or two UTF-8 bytes and back, with values below 0x80 passing
 * through unchanged.
 */
#include "library/latin1_text.h"

namespace qorlum {

std::string latin1_to_utf8(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    for (unsigned char c : in) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            // The top two bits go into the lead byte, the low six into the second: 0xE9 becomes
            // 0xC3 0xA9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::optional<std::string> utf8_to_latin1(const std::string& in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < in.size() &&
                   (static_cast<unsigned char>(in[i + 1]) & 0xC0) == 0x80) {
            out.push_back(static_cast<char>(((c & 0x03) << 6) |
                                            (static_cast<unsigned char>(in[i + 1]) & 0x3F)));
            ++i;
        } else {
            // Reached by a stray continuation byte, a lead byte without its continuation, or any
            // lead other than 0xC2 and 0xC3.
            return std::nullopt;
        }
    }
    return out;
}

} // namespace qorlum
