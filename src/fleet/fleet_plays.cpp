/*
 * Adds up, for a range of days, what each shop report in a directory counted. One read_fleet call
 * supplies the parsed reports; each believed one is then reduced to a row per message with plays
 * in the range and to one silence entry.
 */
#include "fleet/fleet_plays.h"

#include "fleet/shop_report.h"

#include <map>
#include <tuple>

namespace qorlum::fleet {

fleet_plays read_fleet_plays(const std::filesystem::path& dir, const std::string& first_day,
                             const std::string& last_day) {
    fleet_plays out;
    const fleet_view view = read_fleet(dir, 0, 0);
    out.unreadable = view.unreadable;
    // Plain string comparison orders dates correctly because year, month and day come in that
    // order at fixed width: "2026-12-31" sorts before "2027-01-05".
    auto in_stretch = [&](const std::string& day) { return day >= first_day && day <= last_day; };
    for (const shop_line& s : view.shops) {
        if (!s.untrusted.empty()) {
            continue; // a report not believed counts for nothing
        }
        const shop_report& r = s.report;
        const std::string shop = r.installation.empty() ? r.player_id : r.installation;
        // Keyed by name first, so the rows leave in name order; the id keeps two messages of one
        // name apart.
        std::map<std::pair<std::string, std::uint32_t>, shop_message_plays> sums;
        for (const day_count& c : r.counts.plays) {
            if (!in_stretch(c.day)) {
                continue;
            }
            shop_message_plays& m = sums[{c.name, c.id}];
            m.shop = shop;
            m.player_id = r.player_id;
            m.id = c.id;
            m.name = c.name;
            m.plays += c.plays;
            m.whole += c.whole;
            m.heard_seconds += c.heard_seconds;
        }
        for (auto& [key, m] : sums) {
            out.rows.push_back(std::move(m));
        }
        shop_silence silent{shop, r.player_id, 0, {}};
        for (const silent_day& d : r.counts.silence) {
            if (in_stretch(d.day) && d.seconds > 0) {
                silent.seconds += d.seconds;
                silent.days.emplace_back(d.day, d.seconds);
            }
        }
        out.silence.push_back(std::move(silent));
    }
    return out;
}

} // namespace qorlum::fleet
