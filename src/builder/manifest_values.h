// Field values of a pack manifest: times, lengths, minutes of the day, weekdays, day numbers
// and texts, each from the JSON forms the manifest allows. A bad value throws field_error
// with a message naming the field; the manifest reader adds the entry.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace qorlum::builder {

struct field_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Epoch seconds, "IMMEDIATE" (0), "NEVER" (2147483647), or a local "YYYY-MM-DD[THH:MM[:SS]]".
std::int32_t time_value(const nlohmann::json& v, const std::string& field);
// Samples (an integer) or seconds ("2.5s") at 11025 samples per second.
std::int64_t length_value(const nlohmann::json& v, const std::string& field);
// A minute of the day 0..1440, as an integer or "HH:MM".
std::int16_t minute_value(const nlohmann::json& v, const std::string& field);
// A bit mask 0..127 (bit 0 Sunday) or a list of day names ("sun" .. "sat").
std::uint8_t weekdays_value(const nlohmann::json& v, const std::string& field);
// A day number (month index * 31 + day - 1) as an integer, or "MM-DD".
std::int16_t day_value(const nlohmann::json& v, const std::string& field);
// An integer within [lo, hi].
std::int64_t integer_value(const nlohmann::json& v, const std::string& field, std::int64_t lo,
                           std::int64_t hi);
// A target loudness in LUFS (-40 to -6), or nothing for "keep" (build the sound as it is).
std::optional<double> loudness_value(const nlohmann::json& v, const std::string& field);
// A text in 8-bit characters (UTF-8 in the manifest, Latin-1 in the pack), at most max_chars;
// NUL and characters beyond Latin-1 are refused, naming the character.
std::string text_value(const nlohmann::json& v, const std::string& field, std::size_t max_chars);

} // namespace qorlum::builder
