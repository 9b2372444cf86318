// qorlum-tool fleet: the studio's view of its
// shops from the reports they put into REPORT_DIR, one line per shop. Exit 0 when every shop
// plays the newest sequence and reported within three of its intervals; 1 when one is behind,
// silent or failing, or a report cannot be read; 2 for bad arguments.
#include "channel_args.h"
#include "fleet_plays_command.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "fleet/channel_publish.h"
#include "fleet/shop_report.h"
#include "text/command_words.h"
#include "tool_libraries.h"

#include <iostream>

namespace qorlum::tool {

namespace {

int fleet_main(const command_args& a);

constexpr std::int64_t latest_epoch = std::int64_t{1} << 40;

const tool_command fleet_cmd{command_row{
    "fleet",
    {"fleet REPORT_DIR [--channel CHANNEL_DIR] [--now EPOCH]",
     "fleet plays REPORT_DIR [--from TIME] [--to TIME] [--csv]",
     "fleet report REPORT_DIR --month 2027-01 --out report.html", "fleet metrics REPORT_DIR"},
    "the studio's view of its shops",
    "Prints one line per shop from the reports in REPORT_DIR: its name, applied sequence, when "
    "it was last heard of, what it plays and its trouble, then a summary. Exit 0 when every "
    "shop has the newest sequence (the channel's, or else the highest reported) and reported "
    "within three of its intervals; 1 when one is behind, silent or failing. fleet plays adds up "
    "the counts the reports carry (per local day, for each shop's last 35 days) per shop and "
    "message over the days from --from to --to (as qorlum-tool plays takes them; default: all "
    "the reports hold): plays, plays heard whole, minutes heard, then each shop's silence. A "
    "report that did not arrive loses nothing, as the next one carries the same days again. fleet "
    "report "
    "writes the month's page for the studio's client: one self-contained HTML file (nothing "
    "fetched, prints on A4) with every shop, each message's plays and minutes heard, the days "
    "with silence and how long, and the shops that did not report; make it in the first days "
    "of the next month, while the reports still carry the whole month. fleet metrics prints each "
    "shop in the Prometheus text format from its last report: qorlum_shop_up, "
    "qorlum_shop_behind, qorlum_shop_applied_sequence, qorlum_shop_last_report_timestamp_"
    "seconds, qorlum_shop_report_interval_seconds, qorlum_shop_check_failing, "
    "qorlum_shop_silent_seconds_today and qorlum_shop_plays_today by message.",
    {{"--channel", "CHANNEL_DIR", "the channel whose sequence the shops must have"},
     {"--now", "EPOCH", "the clock to judge silence by (default: now)", value_type::integer, 0,
      latest_epoch},
     {"--from", "TIME", "fleet plays: the first day to add up (default: the oldest)"},
     {"--to", "TIME", "fleet plays: the last day to add up (default: today)"},
     {"--csv", "", "fleet plays: comma-separated values with a header line", value_type::none},
     {.flag = "--month", .value = "YYYY-MM", .help = "fleet report: the month", .required = true},
     {.flag = "--out",
      .value = "FILE",
      .help = "fleet report: the HTML file to write",
      .required = true}},
    {{.word = "plays",
      .words = {{"REPORT_DIR"}},
      .options = {"--from", "--to", "--csv"},
      .local = fleet_plays_main},
     {.word = "metrics", .words = {{"REPORT_DIR"}}, .local = fleet_metrics_main},
     {.word = "report",
      .words = {{"REPORT_DIR"}},
      .options = {"--month", "--out"},
      .local = fleet_report_main},
     {.words = {{"REPORT_DIR"}}, .options = {"--channel", "--now"}, .local = fleet_main}}}};

// The row checked the words: one REPORT_DIR, --now within its range.
int fleet_main(const command_args& a) {
    const std::vector<std::string>& args = a.words;
    const auto channel = a.text("--channel");
    const std::int64_t now = a.number("--now").value_or(epoch_now());
    if (!is_dir(args[0])) {
        return fail(error_code::not_a_directory, quoted_input(args[0]));
    }
    std::uint64_t newest = 0;
    if (channel) {
        auto index = fleet::published_index(*channel);
        if (auto* e = fleet::error_of(index)) {
            return fail_advised(e->code, e->what);
        }
        const auto& found = std::get<std::optional<fleet::channel_index>>(index);
        if (!found) {
            return fail(error_code::unreadable_file,
                        quoted_input(*channel) + " has no channel.json");
        }
        newest = found->sequence;
    }
    const fleet::fleet_view view = fleet::read_fleet(args[0], newest, now);
    for (const auto& shop : view.shops) {
        std::cout << shop.text << '\n';
    }
    for (const auto& bad : view.unreadable) {
        std::cout << "unreadable report " << bad << '\n';
    }
    std::size_t behind = 0;
    std::size_t silent = 0;
    for (const auto& shop : view.shops) {
        behind += shop.behind ? 1 : 0;
        silent += shop.silent ? 1 : 0;
    }
    std::cout << view.shops.size() << " shops, newest sequence " << view.newest << ", " << behind
              << " behind, " << silent << " silent\n";
    if (view.shops.empty()) {
        fail_advised(error_code::unreadable_file,
                     quoted_input(args[0]) + " holds no shop's report yet");
        return exit_none;
    }
    return view.trouble() ? exit_none : exit_ok;
}

} // namespace

} // namespace qorlum::tool
