/*
 * Turns the reports in a directory into three views: plays over a stretch of days as a table or
 * CSV, a month's HTML page, and Prometheus metrics. Each handler checks the directory, reads the
 * reports afresh through the fleet library and writes its result; they share no state and can run
 * in any order. A report that can't be read doesn't stop a view: the first two name it after their
 * output and end with exit_none, while the metrics count it in a gauge and still end with exit_ok.
 */
#include "fleet_plays_command.h"
#include "tool_libraries.h"

#include "channel_args.h"
#include "exposition.h"
#include "time_options.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "asrun/play_summary.h"
#include "fleet/month_report.h"
#include "library/staged_file.h"
#include "text/command_words.h"
#include "text/markup_text.h"

#include <cstdio>
#include <iostream>

namespace qorlum::tool {

namespace {

// 90 seconds become 1.5 minutes. Table and CSV both use this, so their figures agree.
std::string minutes(double seconds) {
    return one_decimal(seconds / 60);
}

} // namespace

// The row checked the words: one REPORT_DIR.
int fleet_plays_main(const command_args& a) {
    const std::string& dir = a.words[0];
    if (!is_dir(dir)) {
        return fail(error_code::not_a_directory, quoted_input(dir));
    }
    const auto span = stretch_of(a, epoch_now());
    if (!span) {
        return exit_usage;
    }
    // The shops' own local days that the stretch touches, in this machine's time zone.
    const std::string first = span->from > 0 ? local_day(span->from) : std::string("0000-00-00");
    // The end of the stretch is exclusive. A stretch that ends at midnight as 8 March begins has 7
    // March as its last day; without the minus one it would take in 8 March too.
    const std::string last = local_day(span->to - 1);
    const fleet::fleet_plays sums = fleet::read_fleet_plays(dir, first, last, epoch_now());
    // Only the shop and message names go through csv_field, as free text that may hold commas or
    // quotes. The CSV has no silence lines, which would break its columns.
    if (a.has("--csv")) {
        std::cout << "shop,player_id,id,message,plays,heard_whole,minutes_heard\n";
        for (const auto& r : sums.rows) {
            std::cout << csv_field(r.shop) << ',' << r.player_id << ',' << r.id << ','
                      << csv_field(r.name) << ',' << r.plays << ',' << r.whole << ','
                      << minutes(r.heard_seconds) << '\n';
        }
    } else {
        std::cout << "shop\tmessage\tplays\theard whole\tminutes heard\n";
        for (const auto& r : sums.rows) {
            std::cout << r.shop << '\t' << r.name << '\t' << r.plays << '\t' << r.whole << '\t'
                      << minutes(r.heard_seconds) << '\n';
        }
        for (const auto& s : sums.silence) {
            // Shops without silence have an entry too, with 0 seconds, and get no line.
            if (s.seconds > 0) {
                std::cout << s.shop << "\tsilent for " << s.seconds << " s on " << s.days.size()
                          << (s.days.size() == 1 ? " day\n" : " days\n");
            }
        }
    }
    for (const std::string& bad : sums.unreadable) {
        fail(error_code::unreadable_file, quoted_input(bad));
    }
    // Asks silence and not rows, because a shop that played nothing in these days may have no row
    // though its report is there.
    if (sums.silence.empty()) {
        fail_advised(error_code::unreadable_file,
                     quoted_input(dir) + " holds no shop's report yet");
        return exit_none;
    }
    return sums.unreadable.empty() ? exit_ok : exit_none;
}

// The row checked the words: one REPORT_DIR, --month and --out given.
int fleet_report_main(const command_args& a) {
    const std::string& dir = a.words[0];
    if (!is_dir(dir)) {
        return fail(error_code::not_a_directory, quoted_input(dir));
    }
    // The row requires --month, so its text is there to be dereferenced; what remains to check is
    // its form.
    const auto month = fleet::parse_month(*a.text("--month"));
    if (!month) {
        return fail(error_code::bad_value,
                    "--month " + quoted_input(*a.text("--month")) + " (a month as 2027-01)");
    }
    // The 0 stands for no known channel sequence, as in the plain view without --channel.
    const fleet::fleet_view view = fleet::read_fleet(dir, 0, epoch_now());
    // Ends before anything is written, so a page from an earlier run stays as it is.
    if (view.shops.empty()) {
        fail_advised(error_code::unreadable_file,
                     quoted_input(dir) + " holds no shop's report yet");
        return exit_none;
    }
    const std::filesystem::path out = a.path(*a.text("--out"));
    const std::string page = fleet::month_report_html(view, *month, epoch_now());
    // The page is complete in memory before the file is touched. The staging name belongs to this
    // process, so two runs with the same --out don't write into each other's.
    if (!replace_file(out, per_process_name(out),
                      {reinterpret_cast<const std::uint8_t*>(page.data()), page.size()})) {
        return fail(error_code::unwritable_file, quoted_input(out.string()));
    }
    for (const std::string& bad : view.unreadable) {
        fail(error_code::unreadable_file, quoted_input(bad));
    }
    std::cout << "wrote " << out.string() << ": " << view.shops.size() << " shops\n";
    return view.unreadable.empty() ? exit_ok : exit_none;
}

// The row checked the words: one REPORT_DIR.
int fleet_metrics_main(const command_args& a) {
    const std::string& dir = a.words[0];
    if (!is_dir(dir)) {
        return fail(error_code::not_a_directory, quoted_input(dir));
    }
    // One reading serves both the silence test and today's date, so the two can't fall on
    // different days around midnight.
    const std::int64_t now = epoch_now();
    const fleet::fleet_view view = fleet::read_fleet(dir, 0, now);
    const std::string today = local_day(now);
    exposition e;
    // The value is a plain function pointer, so the lambdas in the table can't capture anything;
    // that is why today is handed to each of them, even where it is unused.
    struct family {
        const char* name;
        const char* help;
        double (*value)(const fleet::shop_line&, const std::string& today);
    };
    static const family families[] = {
        {"qorlum_shop_up", "1 when the shop reported within three of its intervals",
         [](const fleet::shop_line& s, const std::string&) { return s.silent ? 0.0 : 1.0; }},
        {"qorlum_shop_behind", "1 when the shop has not applied the newest sequence",
         [](const fleet::shop_line& s, const std::string&) { return s.behind ? 1.0 : 0.0; }},
        {"qorlum_shop_applied_sequence", "the channel's sequence the shop plays",
         [](const fleet::shop_line& s, const std::string&) {
             // A double holds whole numbers exactly up to 2^53, far above a sequence that is
             // counted up by publishing.
             return static_cast<double>(s.report.applied_sequence);
         }},
        {"qorlum_shop_last_report_timestamp_seconds", "when the shop made its last report",
         [](const fleet::shop_line& s, const std::string&) {
             return static_cast<double>(s.report.time);
         }},
        {"qorlum_shop_report_interval_seconds", "the shop's interval between reports",
         [](const fleet::shop_line& s, const std::string&) {
             return static_cast<double>(s.report.every);
         }},
        {"qorlum_shop_check_failing", "1 when the shop's last channel check failed",
         [](const fleet::shop_line& s, const std::string&) {
             return s.report.last_error.empty() ? 0.0 : 1.0;
         }},
        {"qorlum_shop_silent_seconds_today", "seconds the shop's callers heard nothing today",
         [](const fleet::shop_line& s, const std::string& day) {
             // Days are compared as text. When none matches today the sum stays 0, so the shop
             // still gets a sample.
             double seconds = 0;
             for (const silent_day& d : s.report.counts.silence) {
                 seconds += d.day == day ? static_cast<double>(d.seconds) : 0;
             }
             return seconds;
         }},
    };
    // The player id stands beside the name because two shops may bear the same name, and samples
    // with equal labels would clash.
    auto shop_labels = [](const fleet::shop_line& s) {
        return metric_label("shop", s.report.installation) + "," +
               metric_label("player_id", s.report.player_id);
    };
    // Families outside, shops inside: the text format wants all samples of a metric together under
    // its heading.
    for (const family& f : families) {
        e.family(f.name, "gauge", f.help);
        for (const fleet::shop_line& s : view.shops) {
            e.sample(f.name, f.value(s, today), shop_labels(s));
        }
    }
    // Apart from the table because it has one sample per message, not per shop. It is a gauge
    // since the count falls back when a new day begins. A message without an entry for today gets
    // no sample, not a 0.
    e.family("qorlum_shop_plays_today", "gauge", "plays of each message today, as reported");
    for (const fleet::shop_line& s : view.shops) {
        for (const day_count& c : s.report.counts.plays) {
            if (c.day == today) {
                e.sample("qorlum_shop_plays_today", static_cast<double>(c.plays),
                         shop_labels(s) + "," + metric_label("message", c.name));
            }
        }
    }
    e.gauge("qorlum_fleet_unreadable_reports", "report files that could not be read",
            static_cast<double>(view.unreadable.size()));
    std::cout << e.text();
    return exit_ok;
}

} // namespace qorlum::tool
