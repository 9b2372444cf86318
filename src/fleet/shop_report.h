// The small report a player puts to the channel's report_url after each check, as
// "<player id>.json", and the studio's view of a directory of them: one line per shop with its
// applied sequence, when it was last heard of and what troubles it. A shop is behind when it
// has not applied the newest sequence, silent when it has not reported for three of its
// intervals.
#pragma once

#include "fleet/fleet_error.h"
#include "fleet/report_counts.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qorlum::fleet {

struct shop_report {
    std::string player_id;
    std::string installation; // the shop's name as its pack names it, or its directory's
    std::uint64_t applied_sequence = 0;
    std::string playing; // the programme the shop plays, or empty
    std::string last_error;
    std::int64_t time = 0;  // when the report was made, seconds since 1970
    std::int64_t every = 0; // the shop's interval between checks, seconds
    std::string name;       // the label the shop was given at subscribe (--name), or empty
    report_counts counts;   // what played on the recent days

    friend bool operator==(const shop_report&, const shop_report&) = default;
};

// 35 days of counts of a few dozen messages each.
inline constexpr std::size_t report_size_max = 1024 * 1024;

std::string report_text(const shop_report& r);
result<shop_report> parse_report(std::string_view text);

struct shop_line {
    shop_report report;
    bool behind = false;
    bool silent = false;
    std::string untrusted; // why the report is not believed, or empty
    std::string text;
};

// Why a report file (its name and text, read as `report`) is not to be believed, or empty.
using report_judge = std::function<std::string(const std::string& file_name, std::string_view text,
                                               const shop_report& report)>;

struct fleet_view {
    std::vector<shop_line> shops;        // by installation name, then player id
    std::vector<std::string> unreadable; // report files that do not parse, one line each
    std::uint64_t newest = 0;            // the sequence a shop must have applied
    bool trouble() const;
};

// The view of the reports in `dir`; `newest` is the channel's sequence when known, otherwise
// the highest any believed report has. A report is not believed (and shown as an untrusted
// report, never ok) when `judge` says so, when it is dated more than report_ahead_max after
// `now`, when it claims a sequence above the channel's, or when its player id is not its
// file's name. A shop is behind only where `takes_newest` (when given) says the newest
// sequence is for it: a staged rollout leaves the others on the one before.
inline constexpr std::int64_t report_ahead_max = 10 * 60;
fleet_view read_fleet(const std::filesystem::path& dir, std::uint64_t newest, std::int64_t now,
                      const report_judge& judge = {},
                      const std::function<bool(const std::string&)>& takes_newest = {});

} // namespace qorlum::fleet
