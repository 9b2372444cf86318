// The studio's monthly report for its client: one self-contained HTML page (no script, no
// font, no image, nothing fetched) that prints on A4. For a month it lists every shop with each
// message's plays, plays heard whole and minutes heard, the days the shop was silent and for how
// long, and the shops that did not report. The counts come from the shops' reports, which carry
// their last 35 days: a month's report is whole when made in the first days of the next month.
#pragma once

#include "fleet/shop_report.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qorlum::fleet {

struct report_month {
    int year = 0;
    int month = 0; // 1..12
};

// "2027-01"; nothing for any other text.
std::optional<report_month> parse_month(std::string_view text);

// The page for `month` from the reports of `view`, made at `now` (seconds since 1970).
std::string month_report_html(const fleet_view& view, report_month month, std::int64_t now);

} // namespace qorlum::fleet
