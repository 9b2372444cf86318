// The shop's side of the reports: what a player tells the studio after each check, made from
// its subscription and the texts of the pack it plays, and put to the channel's report address
// as "<player id>.json". A running player makes it from its own state; a fetch beside it
// from the state file.
#pragma once

#include "fleet/http_session.h"
#include "fleet/shop_report.h"
#include "fleet/subscription.h"

#include "library/state_blocks.h"

#include <filesystem>
#include <optional>

namespace qorlum::fleet {

// The shop is named by the pack's `user` text, or else by its directory; what plays by the
// pack's note, or else by who made it; what played by `counts`.
shop_report report_for(const subscription& sub, const pack_info_block& info,
                       const std::filesystem::path& dir, std::int64_t now,
                       report_counts counts = {});

// Nothing when the report went (or the channel names no report address); else what failed.
// The report is signed with the installation's report key in `dir` when it has one.
std::optional<fleet_error> put_report(http_session& http, const subscription& sub,
                                      const shop_report& report, const std::filesystem::path& dir);

} // namespace qorlum::fleet
