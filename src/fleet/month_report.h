// What played in the studio's shops, from their reports: the sums per shop and message over a
// stretch of days (`fleet plays`), and the monthly report for the client (`fleet report`).
//
// The sums: per shop and message the plays, the plays heard whole and the seconds heard over a
// stretch of local days (each shop's own days, as its report gives them), and per shop the
// seconds of silence.
//
// The monthly report for its client: one self-contained HTML page (no script, no
// font, no image, nothing fetched) that prints on A4. For a month it lists every shop with each
// message's plays, plays heard whole and minutes heard, the days the shop was silent and for how
// long, and the shops that did not report. The counts come from the shops' reports, which carry
// their last 35 days: a month's report is whole when made in the first days of the next month.
#pragma once

#include "fleet/shop_report.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qorlum::fleet {

struct shop_message_plays {
    std::string shop; // the shop's name as its report gives it
    std::string player_id;
    std::uint32_t id = 0;
    std::string name;
    std::uint64_t plays = 0;
    std::uint64_t whole = 0;
    double heard_seconds = 0;
};

struct shop_silence {
    std::string shop;
    std::string player_id;
    std::int64_t seconds = 0;
    std::vector<std::pair<std::string, std::int64_t>> days; // the days with silence
};

struct fleet_plays {
    std::vector<shop_message_plays> rows; // by shop, then message name
    std::vector<shop_silence> silence;    // every shop, in the same order
    std::vector<std::string> unreadable;  // reports that do not parse, one line each
};

// The sums over the days from `first_day` to `last_day` ("2027-01-05"), both included, of the
// reports believed at `now` (read_fleet).
fleet_plays read_fleet_plays(const std::filesystem::path& dir, const std::string& first_day,
                             const std::string& last_day, std::int64_t now);

struct report_month {
    int year = 0;
    int month = 0; // 1..12
};

// "2027-01"; nothing for any other text.
std::optional<report_month> parse_month(std::string_view text);

// The page for `month` from the reports of `view`, made at `now` (seconds since 1970).
std::string month_report_html(const fleet_view& view, report_month month, std::int64_t now);

} // namespace qorlum::fleet
