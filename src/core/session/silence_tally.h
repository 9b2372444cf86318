// The time the programme went unheard today: while the sound output is lost or does not open,
// the callers on hold hear nothing, and the tally adds that time up per local day, so the
// status can say "silent for 12 s today".
//
// A plain value over times given by the caller (seconds since the epoch) with the local
// midnight that begins their day (`local_midnight`): a silence that runs over midnight counts
// from midnight on the new day, and what an earlier day held is dropped.
#pragma once

#include <cstdint>
#include <optional>

namespace qorlum {

// The start of the local day that holds `t`, as the time zone (TZ) has it.
std::int64_t local_midnight(std::int64_t t);

struct silence_tally {
    std::int64_t day = 0;              // the local midnight of the day `seconds` belongs to
    std::int64_t seconds = 0;          // silent seconds of that day before `since`
    std::optional<std::int64_t> since; // the silence going on now began then

    // A silence begins at `now` (nothing when one goes on already).
    void begin(std::int64_t now, std::int64_t midnight);
    // The silence going on ends at `now` (nothing when none does).
    void end(std::int64_t now, std::int64_t midnight);
    // Silent seconds of the day that began at `midnight`, up to `now`.
    std::int64_t today(std::int64_t now, std::int64_t midnight) const;
};

} // namespace qorlum
