/*
 * Turns the words of a command into checked values. Numbers and sizes come back as an empty
 * optional when any part of the text is unusable, so a caller never gets a half-read value.
 * parse_byte_size builds on parse_integer for its digits, while take_option edits the argument
 * list itself, so what remains afterwards are the words no option claimed.
 */
#include "text/command_words.h"

#include <charconv>

namespace qorlum {

std::optional<std::int64_t> parse_integer(const std::string& text, std::int64_t lo,
                                          std::int64_t hi) {
    std::int64_t v = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // from_chars stops at the first character it cannot use, so "12x" leaves ptr short of end and
    // is refused. It takes a leading "-" but no "+" and no leading space.
    if (text.empty() || ec != std::errc() || ptr != end || v < lo || v > hi) {
        return std::nullopt;
    }
    return v;
}

std::optional<std::int64_t> parse_byte_size(const std::string& text, std::int64_t lo,
                                            std::int64_t hi) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    // Only the digits go in, so "-1K" and "K" both arrive as an empty text and are refused.
    const auto number = parse_integer(text.substr(0, digits), 0, INT64_MAX);
    if (!number) {
        return std::nullopt;
    }
    std::string unit = text.substr(digits);
    for (char& c : unit) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    int shift = 0;
    if (!unit.empty() && unit != "B") {
        const std::string units = "KMGT";
        const auto at = units.find(unit[0]);
        const std::string rest = unit.substr(1);
        if (at == std::string::npos || !(rest.empty() || rest == "B" || rest == "IB")) {
            return std::nullopt;
        }
        // The position in "KMGT" gives the power: K is at 0 and shifts by 10, T is at 3 and shifts
        // by 40.
        shift = 10 * static_cast<int>(at + 1);
    }
    // Tested before shifting, because the product may not fit: "8388608T" would be 2^63, and
    // INT64_MAX >> 40 is 8388607, so it is refused.
    if (*number > (INT64_MAX >> shift)) {
        return std::nullopt;
    }
    const std::int64_t v = *number << shift;
    if (v < lo || v > hi) {
        return std::nullopt;
    }
    return v;
}

std::optional<std::string> take_option(std::vector<std::string>& args, const std::string& name,
                                       bool& missing_value) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != name) {
            continue;
        }
        if (i + 1 >= args.size()) {
            missing_value = true;
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
            return std::nullopt;
        }
        std::string value = args[i + 1];
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        return value;
    }
    return std::nullopt;
}

} // namespace qorlum
