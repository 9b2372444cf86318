// The one syntax of a time and of a duration a user types on a command line.
//
// A time is one of:
//   1767600000               seconds since 1970 (a bare number, also negative)
//   now                      the clock given
//   +10m  +90  +2d           that long after now (s, m, h, d; seconds without a unit)
//   -30s  -1h                that long before now, where a past is allowed (a unit is needed:
//                            "-5" is the epoch -5)
//   2027-01-05               local midnight of that day
//   2027-01-05 09:00[:30]    local time; "T" may stand for the space
//   2027-01-05T09:00Z        UTC, or with an offset: +01:00, -0500, +01
// A local time the clocks skip (the hour they go forward) is refused; one they pass twice (the
// hour they go back) is the earlier of the two.
//
// A duration is a whole number with an optional unit: 90, 90s, 15m, 2h, 1d.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qorlum {

enum class past : bool { refused, allowed };

// The time the text names, as seconds since 1970, or nothing when it names none.
std::optional<std::int64_t> parse_time(std::string_view text, std::int64_t now,
                                       past relative_past = past::allowed);

// The seconds the text names, or nothing.
std::optional<std::int64_t> parse_duration(std::string_view text);

// What a refusal names as the forms taken.
inline constexpr std::string_view time_forms =
    "seconds since 1970, now, +N or -N with s, m, h or d, YYYY-MM-DD [HH:MM[:SS]] local time, "
    "or ISO 8601 with Z or an offset";
inline constexpr std::string_view duration_forms = "N, or N with s, m, h or d (15m, 2h, 1d)";

} // namespace qorlum
