// qorlum-tool metrics: the installation in DIR in the Prometheus text exposition format, for
// node_exporter's textfile collector: whether a player runs and its output plays, the silence
// today, today's plays by message from the as-run log, the channel's applied sequence and last
// check, the last save and import of the player's run, and the log's health. It asks a running
// player over its control socket and reads the log without a lock; without a player it says
// so in the metrics (qorlum_player_running 0) and still exits 0, so the collector's file stays
// current.
#include "exposition.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_libraries.h"
#include "tool_registry.h"

#include "asrun/asrun_file.h"
#include "asrun/play_summary.h"
#include "control/control_client.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <iostream>
#include <sys/stat.h>

namespace qorlum::tool {

namespace {

// Declared ahead because the command's row below holds its address, while the body needs the
// helpers that follow the row.
int metrics_main(const command_args& a);

const tool_command metrics_cmd{command_row{
    "metrics",
    {"metrics DIR"},
    "the installation's state for Prometheus (node_exporter's textfile collector)",
    "Prints the state of the installation in DIR in the Prometheus text exposition format: "
    "qorlum_player_running, qorlum_output_up (1 while the player plays on an open output that "
    "is not lost), qorlum_silent_seconds_today, today's qorlum_plays_today, "
    "qorlum_plays_heard_whole_today and qorlum_heard_seconds_today by message from the as-run "
    "log, the channel's qorlum_channel_applied_sequence, qorlum_channel_last_check_timestamp_"
    "seconds, qorlum_channel_last_check_ok and qorlum_channel_check_failures, the run's "
    "qorlum_last_save_timestamp_seconds, qorlum_last_save_ok and qorlum_last_import_timestamp_"
    "seconds, and the as-run log's qorlum_as_run_writing, qorlum_as_run_waiting_lines, "
    "qorlum_as_run_dropped_lines and qorlum_as_run_last_write_timestamp_seconds (the month "
    "file's modification time). Write it to a file beside the collector's and rename it into "
    "place, so the collector never reads half of it. Exit 0 when it printed the metrics (also "
    "when no player runs); 2 when DIR is no installation.",
    {},
    {{.words = {{"DIR"}}, .local = metrics_main}}}};

using nlohmann::json;

// The status of the player running in `dir`, or null when none answers.
json player_status(const std::string& dir) {
    // Every way of getting no usable status ends in null: no connection, no answer within
    // player_answer_ms, text that is not JSON, or a reply whose "ok" is not true. The caller
    // treats them all as no player running.
    auto client = control_client::connect(dir, nullptr);
    if (!client) {
        return json();
    }
    (void)client->send(json{{"command", "status"}}.dump());
    // The result of the send is dropped because a request that did not get through shows here as a
    // missing answer.
    const auto answer = client->receive(player_answer_ms);
    const json reply = answer ? json::parse(*answer, nullptr, false) : json();
    // The parse is told not to throw and gives a discarded value for bad text, which is no object.
    // That test must come first, since value() throws on anything but an object. A reply
    // {"ok":true,"status":{"state":"playing"}} yields the inner object.
    return reply.is_object() && reply.value("ok", false) ? reply.value("status", json()) : json();
}

// The start of the local day that holds `now`, found through the calendar rather than by taking
// off 86400-second steps, as a day with a clock change has 23 or 25 hours.
std::int64_t local_midnight_of(std::int64_t now) {
    const auto at = static_cast<std::time_t>(now);
    std::tm tm{};
    ::localtime_r(&at, &tm);
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    // Lets mktime work out whether summer time held at midnight. On the day clocks go forward at
    // 02:00, keeping the afternoon's flag would give 23:00 of the day before.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

// Takes a missing key, which callers pass in as null, and a value of another type alike: both give
// `none` instead of the exception get<double>() would throw.
double number_or(const json& v, double none) {
    return v.is_number() ? v.get<double>() : none;
}

int metrics_main(const command_args& a) {
    const std::string& dir = a.words[0];
    if (int rc = check_installation(dir); rc != exit_ok) {
        return rc;
    }
    // Taken once, so that the day's start and the month file below are worked out from the same
    // moment.
    const std::int64_t now = std::time(nullptr);
    const json s = player_status(dir);
    // Guards each later read of `s`, because value() on a null status would throw.
    const bool running = s.is_object();
    exposition e;
    e.gauge("qorlum_player_running", "1 when a player answers on the installation's socket",
            running ? 1 : 0);
    e.gauge("qorlum_output_up", "1 while the player plays on an open sound output that is not lost",
            running && s.value("state", "") == "playing" ? 1 : 0);
    // Also 0 without a player, so it has to be read together with qorlum_player_running.
    e.gauge("qorlum_silent_seconds_today",
            "seconds today the callers heard nothing (the output lost or not open)",
            running ? number_or(s.value("silent_today_seconds", json()), 0) : 0);

    // Read from the log and not asked of the player, so today's counts are there when none runs.
    // The range has no upper end.
    const read_plays today = read_play_log(dir, local_midnight_of(now), INT64_MAX);
    const std::vector<day_count> counts = summarise(today.plays);
    // The order is tied to the choice by `f` in the loop below: plays, whole plays, heard seconds.
    // Move a row here and its numbers go out under another name.
    const std::pair<const char*, const char*> families[] = {
        {"qorlum_plays_today", "plays of each message today (local day), from the as-run log"},
        {"qorlum_plays_heard_whole_today", "plays of each message today heard to their end"},
        {"qorlum_heard_seconds_today", "seconds of each message the callers heard today"}};
    // Families outside, messages inside, because the text format wants all samples of one metric
    // together under its header. Two messages give three groups of two samples; a day without
    // plays still gives the three headers.
    for (int f = 0; f < 3; ++f) {
        e.family(families[f].first, "gauge", families[f].second);
        for (const day_count& c : counts) {
            // For a message with 5 plays, 3 of them whole and 92.5 seconds heard, the three passes
            // give 5, 3 and 92.5.
            const double v = f == 0   ? static_cast<double>(c.plays)
                             : f == 1 ? static_cast<double>(c.whole)
                                      : c.heard_seconds;
            // The id beside the name keeps messages that share a name but not an id apart as
            // separate series.
            e.sample(families[f].first, v,
                     metric_label("message", c.name) + "," +
                         metric_label("id", std::to_string(c.id)));
        }
    }

    // Without a player or a subscription this is null and the channel's gauges are left out
    // altogether, rather than shown as zeros that would look like measurements.
    const json sub = running ? s.value("subscription", json()) : json();
    if (sub.is_object()) {
        e.gauge("qorlum_channel_applied_sequence", "the channel's sequence the shop plays",
                number_or(sub.value("applied_sequence", json()), 0));
        e.gauge("qorlum_channel_last_check_timestamp_seconds", "when the channel was last checked",
                number_or(sub.value("last_check", json()), 0));
        // Only an error text counts as a failed check; a missing or null last_error reads as 1.
        e.gauge("qorlum_channel_last_check_ok", "1 when the last check of the channel worked",
                sub.value("last_error", json()).is_string() ? 0 : 1);
        e.gauge("qorlum_channel_check_failures", "checks of the channel failed in a row",
                number_or(sub.value("failures", json()), 0));
    }
    if (running) {
        const json save = s.value("last_save", json());
        // A status without a save leaves both gauges out, so no save is shown at time 0, the year
        // 1970.
        if (save.is_object()) {
            e.gauge("qorlum_last_save_timestamp_seconds", "the last save of the player's run",
                    number_or(save.value("at", json()), 0));
            // A save that does not say "ok" counts as failed, while the log's "writing" below
            // counts as true when absent.
            e.gauge("qorlum_last_save_ok", "1 when the last save worked",
                    save.value("ok", false) ? 1 : 0);
        }
        const json import = s.value("last_import", json());
        if (import.is_object()) {
            e.gauge("qorlum_last_import_timestamp_seconds", "the last import of the player's run",
                    number_or(import.value("at", json()), 0));
        }
        const json as_run = s.value("as_run", json());
        if (as_run.is_object()) {
            e.gauge("qorlum_as_run_writing", "1 while the as-run log is written",
                    as_run.value("writing", true) ? 1 : 0);
            e.gauge("qorlum_as_run_waiting_lines", "plays waiting to be written to the log",
                    number_or(as_run.value("waiting", json()), 0));
            e.gauge("qorlum_as_run_dropped_lines",
                    "plays this run lost while the log could not be written",
                    number_or(as_run.value("dropped", json()), 0));
        }
    }
    // The file's own modification time needs no player either. When this month has no file the
    // gauge is left out.
    const auto [year, month] = local_month(now);
    struct stat st {};
    const std::filesystem::path file = plays_folder(dir) / month_file_name(year, month);
    if (::stat(file.c_str(), &st) == 0) {
        e.gauge("qorlum_as_run_last_write_timestamp_seconds",
                "when this month's file of the as-run log was last written",
                static_cast<double>(st.st_mtime));
    }
    // Comes from the same read of the log as today's plays, and is given with or without a player.
    e.gauge("qorlum_as_run_unreadable_lines", "lines of this month's as-run log that are no play",
            static_cast<double>(today.bad_lines));
    // Everything is gathered first and printed in one piece, so a DIR refused at the top puts no
    // metrics on standard output.
    std::cout << e.text();
    return exit_ok;
}

} // namespace

} // namespace qorlum::tool
