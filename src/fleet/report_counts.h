// What a shop's report says of what played: per local day and message the plays, the plays
// heard whole and the seconds heard, and per local day the seconds of silence, for the recent
// days (asrun/play_summary.h). Each report carries all of them again, so a report that did not
// arrive loses nothing and a report sent twice counts once.
#pragma once

#include "fleet/fleet_error.h"

#include "asrun/play_summary.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace qorlum::fleet {

struct report_counts {
    std::vector<day_count> plays;
    std::vector<silent_day> silence;
    friend bool operator==(const report_counts&, const report_counts&) = default;
};

// A running player's counts, kept by its as-run log.
report_counts counts_of(const day_tally& recent);
// The counts read from the installation's log (no player runs there).
report_counts counts_from_log(const std::filesystem::path& installation, std::int64_t now);

// The counts as the report's "plays" and "silence" arrays.
void write_counts(nlohmann::ordered_json& report, const report_counts& counts);
// The arrays back; a report without them (from an older player) has none. An error for arrays
// that are not what write_counts makes.
result<report_counts> read_counts(const nlohmann::json& report);

} // namespace qorlum::fleet
