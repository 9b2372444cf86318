/*
 * Turns JSON values into checked numbers and strings; a value that is refused leaves through bad()
 * as a field_error. No state is kept between calls. A parser that takes both an integer and a text
 * tries the integer first and leaves its range to integer_value, then fetches the text through
 * string_of. Times, lengths, minutes and days are scanned with sscanf, whose %n count has to match
 * the text's size, so trailing characters are refused.
 */
#include "manifest_values.h"

#include "audio_input.h"
#include "sound_levels.h"
#include "text/input_quote.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace qorlum::builder {

namespace {

// Marked noreturn, so callers can go on after the check without a return value of their own.
[[noreturn]] void bad(const std::string& field, const std::string& why) {
    throw field_error(field + ": " + why);
}

// The result refers to the string inside `v`, so it is valid only as long as `v` lives unchanged.
const std::string& string_of(const nlohmann::json& v, const std::string& field,
                             const char* expected) {
    if (!v.is_string()) {
        bad(field, std::string("expected ") + expected);
    }
    return v.get_ref<const std::string&>();
}

// The code point at `i` of valid UTF-8 (the JSON parser has refused any other), moving on.
std::uint32_t next_code_point(const std::string& in, std::size_t& i) {
    const auto c = static_cast<unsigned char>(in[i++]);
    // The lead byte tells how many continuation bytes follow, and the shifted mask below keeps its
    // payload bits. For C3 A9, one byte follows: C3 & 1F is 3, then 3 << 6 joined with 29 gives
    // E9.
    const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    std::uint32_t cp = more == 0 ? c : c & (0x3Fu >> more);
    for (int k = 0; k < more && i < in.size(); ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(in[i++]) & 0x3Fu);
    }
    return cp;
}

// The text in the pack's 8-bit characters (Latin-1); a character without one is refused by
// name, and so is NUL, which would end the text where the pack stores it.
std::string to_latin1(const std::string& in, const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < in.size();) {
        const std::size_t start = i;
        const std::uint32_t cp = next_code_point(in, i);
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
        if (cp == 0) {
            bad(field, std::string("holds the character ") + code +
                           " (NUL), which would cut the text short; remove it");
        }
        if (cp > 0xFF) {
            bad(field, std::string("the character ") + code + " " +
                           quoted_input(in.substr(start, i - start)) +
                           " has no 8-bit form; use Latin-1 characters only");
        }
        // The code point is at most 0xFF here, so each character becomes exactly one byte and the
        // size of the result is its number of characters.
        out.push_back(static_cast<char>(cp));
    }
    return out;
}

} // namespace

std::int64_t integer_value(const nlohmann::json& v, const std::string& field, std::int64_t lo,
                           std::int64_t hi) {
    if (!v.is_number_integer()) {
        bad(field, "expected an integer");
    }
    std::int64_t n = 0;
    // An unsigned value is tested before the cast: 18446744073709551615 would otherwise turn into
    // -1 and could pass a range that allows negative numbers.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) {
            bad(field, "out of range");
        }
        n = static_cast<std::int64_t>(u);
    } else {
        n = v.get<std::int64_t>();
    }
    if (n < lo || n > hi) {
        bad(field, "must be " + std::to_string(lo) + " to " + std::to_string(hi));
    }
    return n;
}

std::int32_t time_value(const nlohmann::json& v, const std::string& field) {
    if (v.is_number_integer()) {
        return static_cast<std::int32_t>(integer_value(v, field, INT32_MIN, INT32_MAX));
    }
    const std::string& s = string_of(v, field, "epoch seconds or an ISO date");
    if (s == "IMMEDIATE") {
        return 0;
    }
    if (s == "NEVER") {
        return 0x7FFFFFFF;
    }
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, used = 0;
    char sep = 0;
    // %n stores the characters read so far and is not counted in the result: a date alone gives 3
    // fields, a time adds the separator, hour and minute for 6, and seconds make 7.
    // "2024-05-01T08:30" gives 6 with `used` at 16, its full size. With a colon added at the end
    // `used` stays 16 against a size of 17, and the text is refused.
    const int fields = std::sscanf(s.c_str(), "%4d-%2d-%2d%n%c%2d:%2d%n:%2d%n", &y, &mo, &d, &used,
                                   &sep, &h, &mi, &used, &sec, &used);
    const bool shape_ok =
        (fields == 3 || ((fields == 6 || fields == 7) && (sep == 'T' || sep == ' '))) &&
        static_cast<std::size_t>(used) == s.size();
    if (!shape_ok || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 59) {
        bad(field, "expected YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS]");
    }
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = sec;
    // A negative value makes mktime work out whether daylight saving time applies on that date; 0
    // would read a summer time as standard time.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    // mktime reports failure as -1, and its result may be wider than the 32 bits returned, so both
    // are tested before the cast.
    if (t == static_cast<std::time_t>(-1) || t < INT32_MIN || t > INT32_MAX) {
        bad(field, "not a representable time");
    }
    return static_cast<std::int32_t>(t);
}

std::int64_t length_value(const nlohmann::json& v, const std::string& field) {
    if (v.is_number_integer()) {
        return integer_value(v, field, 0, INT32_MAX);
    }
    const std::string& s = string_of(v, field, "samples or seconds such as \"2.5s\"");
    double seconds = 0;
    int used = 0;
    // The empty text is ruled out first because back() needs a character. The number has to end
    // just before the final "s", hence used + 1. Writing the test as !(seconds >= 0) refuses NaN
    // as well as negative numbers, and infinity fails the upper limit.
    if (s.empty() || s.back() != 's' || std::sscanf(s.c_str(), "%lf%n", &seconds, &used) != 1 ||
        static_cast<std::size_t>(used) + 1 != s.size() || !(seconds >= 0) ||
        seconds * signal::pack_sample_rate > INT32_MAX) {
        bad(field, "expected samples or seconds such as \"2.5s\"");
    }
    // Rounded to the nearest sample, halves upwards: "2.5s" is 27562.5 samples at 11025 per second
    // and gives 27563.
    return std::llround(seconds * signal::pack_sample_rate);
}

std::int16_t minute_value(const nlohmann::json& v, const std::string& field) {
    if (v.is_number_integer()) {
        return static_cast<std::int16_t>(integer_value(v, field, 0, 1440));
    }
    const std::string& s = string_of(v, field, "a minute of the day or \"HH:MM\"");
    int h = 0, m = 0, used = 0;
    // The hour has no upper limit of its own; the total is checked instead. That lets "24:00"
    // through as 1440, the end of the day, and refuses "24:01" as 1441.
    if (std::sscanf(s.c_str(), "%2d:%2d%n", &h, &m, &used) != 2 ||
        static_cast<std::size_t>(used) != s.size() || h < 0 || m < 0 || m > 59 ||
        h * 60 + m > 1440) {
        bad(field, "expected \"HH:MM\" from 00:00 to 24:00");
    }
    return static_cast<std::int16_t>(h * 60 + m);
}

std::uint8_t weekdays_value(const nlohmann::json& v, const std::string& field) {
    if (v.is_number_integer()) {
        return static_cast<std::uint8_t>(integer_value(v, field, 0, 127));
    }
    if (!v.is_array()) {
        bad(field, "expected a bit mask or a list of day names");
    }
    // A name's position is its bit number, so the order here must stay as it is. Names are matched
    // exactly, in lower case.
    static constexpr std::array<const char*, 7> names{"sun", "mon", "tue", "wed",
                                                      "thu", "fri", "sat"};
    // Bits are joined with OR, so a repeated day changes nothing and an empty list gives 0. "mon"
    // and "fri" give 2 | 32 = 34.
    std::uint8_t mask = 0;
    for (const auto& day : v) {
        const std::string& s = string_of(day, field, "day names");
        bool found = false;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (s == names[i]) {
                mask = static_cast<std::uint8_t>(mask | (1u << i));
                found = true;
            }
        }
        if (!found) {
            bad(field, "unknown day " + quoted_input(s) + " (sun, mon, tue, wed, thu, fri, sat)");
        }
    }
    return mask;
}

std::int16_t day_value(const nlohmann::json& v, const std::string& field) {
    if (v.is_number_integer()) {
        return static_cast<std::int16_t>(integer_value(v, field, INT16_MIN, INT16_MAX));
    }
    const std::string& s = string_of(v, field, "a day number or \"MM-DD\"");
    int mo = 0, d = 0, used = 0;
    if (std::sscanf(s.c_str(), "%2d-%2d%n", &mo, &d, &used) != 2 ||
        static_cast<std::size_t>(used) != s.size() || mo < 1 || mo > 12 || d < 1 || d > 31) {
        bad(field, "expected \"MM-DD\"");
    }
    // Every month takes 31 numbers whatever its length, so this is not the day of the year:
    // "03-01" gives 2 * 31 + 0 = 62 and "12-31" gives 371.
    return static_cast<std::int16_t>((mo - 1) * 31 + d - 1);
}

std::string text_value(const nlohmann::json& v, const std::string& field, std::size_t max_chars) {
    // Converted before the length check, so the limit counts characters and not UTF-8 bytes: an
    // "é" takes two bytes in the manifest and counts as one.
    std::string text = to_latin1(string_of(v, field, "a text"), field);
    if (text.size() > max_chars) {
        bad(field, "longer than " + std::to_string(max_chars) + " characters");
    }
    return text;
}

std::optional<double> loudness_value(const nlohmann::json& v, const std::string& field) {
    if (v.is_string() && v.get_ref<const std::string&>() == "keep") {
        return std::nullopt;
    }
    // The type is tested first because get<double>() on a non-number would throw the JSON
    // library's own exception instead of a field_error. Integers are accepted too.
    if (!v.is_number() || !(v.get<double>() >= min_target && v.get<double>() <= max_target)) {
        bad(field, "expected a loudness from -40 to -6 (LUFS) or \"keep\"");
    }
    return v.get<double>();
}

} // namespace qorlum::builder
