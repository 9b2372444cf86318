#include "fleet_plays_command.h"

#include "channel_args.h"
#include "time_options.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "asrun/play_summary.h"
#include "fleet/fleet_plays.h"
#include "fleet/month_report.h"
#include "library/staged_file.h"
#include "text/command_words.h"
#include "text/markup_text.h"

#include <cstdio>
#include <iostream>

namespace qorlum::tool {

namespace {

std::string minutes(double seconds) {
    return one_decimal(seconds / 60);
}

} // namespace

// The row checked the words: one REPORT_DIR.
int fleet_plays_main(const command_args& a) {
    const std::string& dir = a.words[0];
    if (!is_dir(dir)) {
        return fail(tool_error::not_a_directory, quoted_input(dir));
    }
    const auto span = stretch_of(a, epoch_now());
    if (!span) {
        return exit_usage;
    }
    // The shops' own local days that the stretch touches, in this machine's time zone.
    const std::string first = span->from > 0 ? local_day(span->from) : std::string("0000-00-00");
    const std::string last = local_day(span->to - 1);
    const fleet::fleet_plays sums = fleet::read_fleet_plays(dir, first, last);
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
            if (s.seconds > 0) {
                std::cout << s.shop << "\tsilent for " << s.seconds << " s on " << s.days.size()
                          << (s.days.size() == 1 ? " day\n" : " days\n");
            }
        }
    }
    for (const std::string& bad : sums.unreadable) {
        fail(tool_error::unreadable_file, quoted_input(bad));
    }
    if (sums.silence.empty()) {
        fail_advised(tool_error::unreadable_file,
                     quoted_input(dir) + " holds no shop's report yet");
        return exit_none;
    }
    return sums.unreadable.empty() ? exit_ok : exit_none;
}

// The row checked the words: one REPORT_DIR, --month and --out given.
int fleet_report_main(const command_args& a) {
    const std::string& dir = a.words[0];
    if (!is_dir(dir)) {
        return fail(tool_error::not_a_directory, quoted_input(dir));
    }
    const auto month = fleet::parse_month(*a.text("--month"));
    if (!month) {
        return fail(tool_error::bad_value,
                    "--month " + quoted_input(*a.text("--month")) + " (a month as 2027-01)");
    }
    const fleet::fleet_view view = fleet::read_fleet(dir, 0, epoch_now());
    if (view.shops.empty()) {
        fail_advised(tool_error::unreadable_file,
                     quoted_input(dir) + " holds no shop's report yet");
        return exit_none;
    }
    const std::filesystem::path out = a.path(*a.text("--out"));
    const std::string page = fleet::month_report_html(view, *month, epoch_now());
    if (!replace_file(out, per_process_name(out),
                      {reinterpret_cast<const std::uint8_t*>(page.data()), page.size()})) {
        return fail(tool_error::unwritable_file, quoted_input(out.string()));
    }
    for (const std::string& bad : view.unreadable) {
        fail(tool_error::unreadable_file, quoted_input(bad));
    }
    std::cout << "wrote " << out.string() << ": " << view.shops.size() << " shops\n";
    return view.unreadable.empty() ? exit_ok : exit_none;
}

} // namespace qorlum::tool
