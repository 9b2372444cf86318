/*
 * Adds up the counts in the shops' reports over a stretch of days, either into an HTML page for
 * one month or into plain rows for the caller. Both paths walk the shops of a fleet_view, pass
 * over those marked untrusted, pick the counts whose day text falls in the stretch, and sum them
 * in a map per shop before writing anything out. The page builder takes a view that was already
 * read, while the plain path reads the directory itself. Nothing is kept between calls, though
 * clock times and month bounds follow the time zone of the process.
 */
#include "fleet/month_report.h"

#include "asrun/play_summary.h"
#include "text/markup_text.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <map>
#include <tuple>

namespace qorlum::fleet {

namespace {

// Indexed by month minus one, so a month must lie in 1..12 before it is used here: month 1 reads
// entry 0, January.
constexpr std::array month_names{"January",   "February", "March",    "April",
                                 "May",       "June",     "July",     "August",
                                 "September", "October",  "November", "December"};

// "1 h 4 min 5 s", "12 s".
std::string duration(std::int64_t s) {
    std::string out;
    if (s >= 3600) {
        out += std::to_string(s / 3600) + " h ";
    }
    // This tests the whole of s, not what is left after the hours, so minutes still appear when
    // they are zero: 3605 gives "1 h 0 min 5 s".
    if (s >= 60) {
        out += std::to_string(s % 3600 / 60) + " min ";
    }
    return out + std::to_string(s % 60) + " s";
}

// "5 January 2027" of a day "2027-01-05".
std::string day_words(const std::string& day) {
    int y = 0, m = 0, d = 0;
    // The month is checked because it becomes an array index. Text that does not parse is shown as
    // it stands, but escaped, since the result goes straight into the page.
    if (std::sscanf(day.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3 || m < 1 || m > 12) {
        return markup_escaped(day);
    }
    return std::to_string(d) + " " + month_names[static_cast<std::size_t>(m - 1)] + " " +
           std::to_string(y);
}

// The clock part is in the zone of the machine making the page, which may differ from the zone of
// the shop the time belongs to.
std::string local_words(std::int64_t t) {
    const auto at = static_cast<std::time_t>(t);
    std::tm tm{};
    ::localtime_r(&at, &tm);
    std::array<char, 32> clock{};
    std::strftime(clock.data(), clock.size(), "%H:%M", &tm);
    return day_words(local_day(t)) + ", " + clock.data();
}

// The first second of the month that lies offset months after m, in local time; offset 1 gives the
// exclusive end of m.
std::int64_t month_start(report_month m, int offset) {
    std::tm tm{};
    tm.tm_year = m.year - 1900;
    // mktime carries an overflowing month into the year: December with offset 1 gives tm_mon 12,
    // which becomes January of the next year.
    tm.tm_mon = m.month - 1 + offset;
    tm.tm_mday = 1;
    // A negative value lets mktime work out whether summer time applies on that date; a fixed 0
    // could move the bound by an hour.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

// Embedded in the page's own style element. The break-inside rules ask the printer to keep a
// shop's section on one sheet where it fits.
constexpr const char* style = R"(
  @page { size: A4; margin: 18mm 16mm; }
  body { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; color: #1b1b1b;
         font-size: 10.5pt; line-height: 1.35; max-width: 178mm; margin: 0 auto; }
  h1 { font-size: 19pt; margin: 0 0 2pt; }
  h2 { font-size: 13pt; margin: 16pt 0 4pt; border-bottom: 1.5pt solid #2b5d8a; padding-bottom: 2pt; }
  .sub { color: #555; margin: 0 0 10pt; }
  .shop { break-inside: avoid; page-break-inside: avoid; }
  table { border-collapse: collapse; width: 100%; margin: 4pt 0 6pt; }
  th, td { text-align: left; padding: 3pt 6pt; border-bottom: 0.5pt solid #c8c8c8; }
  th { background: #eef3f8; font-weight: 600; }
  td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; }
  tr.total td { font-weight: 600; border-top: 1pt solid #2b5d8a; }
  .note { color: #555; font-size: 9.5pt; }
  .warn { color: #8a2b2b; }
  footer { margin-top: 18pt; color: #666; font-size: 8.5pt; }
  @media screen { body { padding: 18pt 12pt; } }
)";

} // namespace

std::optional<report_month> parse_month(std::string_view text) {
    int y = 0, m = 0;
    char end = 0;
    const std::string s(text);
    // The trailing %c should find nothing, so exactly two fields must be read: "2027-1x" has seven
    // characters but fills three fields and is refused.
    if (s.size() != 7 || std::sscanf(s.c_str(), "%4d-%2d%c", &y, &m, &end) != 2 || m < 1 ||
        m > 12 || y < 1970 || s[4] != '-') {
        return std::nullopt;
    }
    return report_month{y, m};
}

// Needs month.month in 1..12, as parse_month ensures, because it indexes month_names unchecked.
std::string month_report_html(const fleet_view& view, report_month month, std::int64_t now) {
    std::array<char, 8> prefix_text{};
    // "2027-01" and its terminator fill the eight bytes exactly, so a four-digit year is the
    // longest that fits uncut.
    std::snprintf(prefix_text.data(), prefix_text.size(), "%04d-%02d", month.year, month.month);
    const std::string prefix = prefix_text.data();
    const std::string title = std::string(month_names[static_cast<std::size_t>(month.month - 1)]) +
                              " " + std::to_string(month.year);
    const std::int64_t begins = month_start(month, 0);
    const std::int64_t ends = month_start(month, 1);

    // The sections are gathered first and joined at the end, because the summary line above them
    // needs totals known only after the loop.
    std::string shops_html;
    std::string missing_html;
    std::uint64_t all_plays = 0;
    double all_seconds = 0;
    int reported = 0;
    for (const shop_line& s : view.shops) {
        if (!s.untrusted.empty()) {
            continue; // a report not believed counts for nothing
        }
        const shop_report& r = s.report;
        const std::string name =
            markup_escaped(r.installation.empty() ? r.player_id : r.installation);
        // Silent: no report in all of the month, or the reports stopped before its end.
        const std::int64_t judged_at = std::min(now, ends);
        // Such a shop gets a line in the missing list but no section, and it does not count as
        // reported.
        if (r.time < begins) {
            missing_html += "<li>" + name + ": no report in " + title + " (the last on " +
                            local_words(r.time) + ")</li>\n";
            continue;
        }
        // A past month is judged at its end, the current one at now. With r.every at 3600, a gap
        // of 10800 seconds still passes and 10801 is listed. A report sent after the month ended
        // gives a negative gap and passes. A listed shop still goes on to get its section and its
        // counts.
        if (judged_at - r.time > 3 * r.every) {
            missing_html += "<li>" + name + ": stopped reporting on " + local_words(r.time) +
                            "; its counts end there</li>\n";
        }
        ++reported;
        // Keyed by name and then id, so rows come out in name order and two messages sharing a
        // name but not an id keep separate rows.
        std::map<std::pair<std::string, std::uint32_t>, day_count> sums;
        for (const day_count& c : r.counts.plays) {
            // True unless the day text begins with the prefix. Comparing text keeps to the shop's
            // own local days, with no conversion through begins and ends.
            if (c.day.rfind(prefix, 0) != 0) {
                continue;
            }
            day_count& m = sums[{c.name, c.id}];
            m.name = c.name;
            m.plays += c.plays;
            m.whole += c.whole;
            m.heard_seconds += c.heard_seconds;
        }
        std::string rows;
        std::uint64_t plays = 0, whole = 0;
        double seconds = 0;
        for (const auto& [key, m] : sums) {
            rows += "<tr><td>" + markup_escaped(m.name) + "</td><td class=\"n\">" +
                    std::to_string(m.plays) + "</td><td class=\"n\">" + std::to_string(m.whole) +
                    "</td><td class=\"n\">" + one_decimal(m.heard_seconds / 60) + "</td></tr>\n";
            plays += m.plays;
            whole += m.whole;
            seconds += m.heard_seconds;
        }
        // The totals are carried in seconds and turned into minutes only when printed, so the
        // formatting of single rows does not build up in them.
        all_plays += plays;
        all_seconds += seconds;
        shops_html += "<section class=\"shop\">\n<h2>" + name + "</h2>\n";
        if (rows.empty()) {
            shops_html += "<p class=\"warn\">No message played in " + title + ".</p>\n";
        } else {
            shops_html +=
                "<table>\n<tr><th>Message</th><th class=\"n\">Plays</th><th "
                "class=\"n\">Heard to the end</th><th class=\"n\">Minutes heard</th></tr>\n" +
                rows + "<tr class=\"total\"><td>All messages</td><td class=\"n\">" +
                std::to_string(plays) + "</td><td class=\"n\">" + std::to_string(whole) +
                "</td><td class=\"n\">" + one_decimal(seconds / 60) + "</td></tr>\n</table>\n";
        }
        std::string silent;
        std::int64_t silent_total = 0;
        for (const silent_day& d : r.counts.silence) {
            // Days with zero seconds are left out, so an empty silent string below means that no
            // silence was recorded for the month.
            if (d.day.rfind(prefix, 0) == 0 && d.seconds > 0) {
                silent += "<tr><td>" + day_words(d.day) + "</td><td class=\"n\">" +
                          duration(d.seconds) + "</td></tr>\n";
                silent_total += d.seconds;
            }
        }
        if (silent.empty()) {
            shops_html += "<p class=\"note\">No silence: the callers heard the programme all "
                          "month.</p>\n";
        } else {
            shops_html += "<p class=\"warn\">Silent (the sound output lost or not open) for " +
                          duration(silent_total) +
                          " in all:</p>\n<table>\n<tr><th>Day</th><th "
                          "class=\"n\">Silent for</th></tr>\n" +
                          silent + "</table>\n";
        }
        shops_html += "</section>\n";
    }
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>On-hold messages played, " +
                       title + "</title>\n<style>" + style + "</style>\n</head>\n<body>\n";
    page += "<h1>On-hold messages played in " + title + "</h1>\n";
    // The second number is the size of the whole view, so it includes shops skipped above as
    // untrusted or without a report.
    page += "<p class=\"sub\">" + std::to_string(reported) + " of " +
            std::to_string(view.shops.size()) + " shops reported: " + std::to_string(all_plays) +
            " plays, " + one_decimal(all_seconds / 60) +
            " minutes heard by callers on hold. Days are each shop's own local days.</p>\n";
    if (!missing_html.empty()) {
        page += "<section class=\"shop\">\n<h2>Shops that did not report</h2>\n<ul>\n" +
                missing_html + "</ul>\n</section>\n";
    }
    page += shops_html;
    if (!view.unreadable.empty()) {
        page += "<p class=\"warn\">" + std::to_string(view.unreadable.size()) +
                " reports could not be read and are not counted.</p>\n";
    }
    page += "<footer>Made " + local_words(now) +
            " from the shops' own records of what played: a play counts when the callers heard "
            "it; \"heard to the end\" when nothing cut it short.</footer>\n</body>\n</html>\n";
    return page;
}

fleet_plays read_fleet_plays(const std::filesystem::path& dir, const std::string& first_day,
                             const std::string& last_day, std::int64_t now) {
    fleet_plays out;
    const fleet_view view = read_fleet(dir, 0, now);
    out.unreadable = view.unreadable;
    // Plain string comparison gives date order because the days are zero-padded with the year
    // first: "2027-01-31" sorts before "2027-02-01". Bounds written in another form would not
    // compare properly.
    auto in_stretch = [&](const std::string& day) { return day >= first_day && day <= last_day; };
    for (const shop_line& s : view.shops) {
        if (!s.untrusted.empty()) {
            continue; // a report not believed counts for nothing
        }
        // The age of the report is not tested here, unlike in the monthly page: an old report adds
        // whichever of its days fall in the stretch.
        const shop_report& r = s.report;
        const std::string shop = r.installation.empty() ? r.player_id : r.installation;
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
        // Moving the values out is fine because the map is dropped at the end of this shop's turn;
        // its keys are separate copies and stay intact.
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
        // Added even with zero seconds and no days, so a believed shop that played nothing still
        // appears in the result, though it has no rows.
        out.silence.push_back(std::move(silent));
    }
    return out;
}

} // namespace qorlum::fleet
