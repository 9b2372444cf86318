// The times people type for a stretch of the as-run log: "2027-01-05" (that local day),
// "2027-01-05 09:00" or "2027-01-05T09:00[:30]" (that local minute or second), either with "Z"
// or " UTC" after it for UTC, "today", "yesterday", "now", and "-7d", "-12h", "-30m" (that long
// before now). Local times are the time zone's (TZ).
//
// A time names a span: a day, a minute, a second, or an instant. `--from` takes its start,
// `--to` its end, so "--from 2027-01-05 --to 2027-01-05" is the whole of that day.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qorlum {

struct time_span {
    std::int64_t start = 0; // seconds since 1970
    std::int64_t end = 0;   // exclusive; start for an instant
};

// The span `text` names, with `now` for the forms relative to it; nothing for any other text.
std::optional<time_span> parse_time_words(std::string_view text, std::int64_t now);

} // namespace qorlum
