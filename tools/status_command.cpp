// qorlum-tool status: what the player running in DIR plays now, asked over its control socket: its
// state, the music and the message, the next message and when it comes, the device, the level, and
// the last import and save of its run, and the channel it follows. With --watch, then one line per
// event until the player stops.
#include "local_time.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "control/control_client.h"
#include "control/control_socket.h"
#include "tool_libraries.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <ctime>
#include <iostream>
#include <pwd.h>
#include <sys/stat.h>

namespace qorlum::tool {

namespace {

// Declared ahead because the row names it as its handler.
int status_main(const command_args& a);

const command_row status_row{
    "status",
    {"status DIR [--watch] [--json]"},
    "what a running player plays now",
    "Asks the player running in DIR (qorlumr or serve) what it plays: state (with since when "
    "an output lost or not opening has been retried), music and message by name, the countdown "
    "to the next message, the device, the level, the last import and save, the seconds of "
    "silence today, nothing to play, and the channel it follows, if any: its address, the last "
    "check and what it found, the applied sequence, a pack waiting for its go-live time, a check "
    "that fails; and a player on a read-only directory, which saves no change. Exit 0 when the "
    "player answered; 3 when no player runs there; 2 for bad arguments or a player that does not "
    "answer.",
    {{"--watch", "", "keep going and print a line per event", value_type::none},
     {"--json", "",
      "print the player's status as one JSON object, also when none runs ({\"state\": \"not "
      "running\", \"dir\": DIR}, exit 3). With --watch, JSON Lines: one compact object a line, "
      "each {\"event\": KIND, ...}: first {\"event\": \"status\", \"status\": {the whole "
      "state}}, then a status again whenever it changes and {\"event\": KIND, \"text\": "
      "TEXT} for an event (output, save, import, reminder), last {\"event\": \"stopped\"} when "
      "the player ends",
      value_type::none}},
    {{.words = {{"DIR"}}, .options = {"--watch", "--json"}, .local = status_main}}};

using nlohmann::json;

// Covers a missing key as well as a wrong type: callers fetch with a null default, and null is not
// a string. The placeholder is the caller's choice: "none" where nothing is a normal answer, "?"
// where a value was expected, empty where the words around it suffice.
std::string text(const json& v, const char* none = "none") {
    return v.is_string() ? v.get<std::string>() : std::string(none);
}

// A null, a string or a fraction gives "?", so a time the player left out does not show as 1970.
std::string clock_time(const json& epoch) {
    if (!epoch.is_number_integer()) {
        return "?";
    }
    return local_time_text(epoch.get<std::int64_t>());
}

// The player counts music from 0 and people count from 1: a value of 0 shows as "background music
// 1". It is fetched as json and not as int because value() throws when the stored type does not
// convert to that of its default.
std::string music_text(const json& s) {
    const json m = s.value("music", json());
    return m.is_number_integer() ? "background music " + std::to_string(m.get<int>() + 1) : "none";
}

// The countdown is optional. A next message "Offers" with 42 seconds to go gives "Offers, in 42
// s"; without a number the name stands alone.
std::string next_text(const json& s) {
    const json next = s.value("next", json());
    if (!next.is_string()) {
        return "no message is due";
    }
    const json in = s.value("next_in_seconds", json());
    return next.get<std::string>() +
           (in.is_number_integer() ? ", in " + std::to_string(in.get<int>()) + " s" : "");
}

// The channel the player follows, when it follows one: its address, the last check and what it
// found, the applied sequence and a pack that waits for its go-live time.
void print_subscription(const json& sub) {
    if (!sub.is_object()) {
        return;
    }
    const json last = sub.value("last_check", json());
    std::cout << "channel\t" << text(sub.value("url", json()), "?") << ", every "
              << sub.value("every", 0) << " s\n"
              << "last check\t"
              << (last.is_number_integer()
                      ? text(sub.value("last_result", json()), "?") + " at " + clock_time(last)
                      : std::string("none yet"))
              << (sub.value("checking", false) ? " (checking now)" : "") << '\n'
              << "applied sequence\t" << sub.value("applied_sequence", 0) << '\n';
    const json waiting = sub.value("waiting", json());
    if (waiting.is_object()) {
        std::cout << "waiting\tsequence " << waiting.value("sequence", 0) << " goes live at "
                  << clock_time(waiting.value("go_live", json())) << '\n';
    }
    if (const json skew = sub.value("clock_skew", json()); skew.is_string()) {
        std::cout << "clock\t" << skew.get<std::string>() << '\n';
    }
    const json error = sub.value("last_error", json());
    if (error.is_string()) {
        std::cout << "trouble\tthe channel check fails (" << sub.value("failures", 0)
                  << " in a row): " << error.get<std::string>() << '\n';
    }
}

// The state, with since when the output has been lost or not opening.
std::string state_text(const json& s) {
    // A lost output is always shown with a time, "?" if the player gave none. A retrying output
    // gets one only when it is known, and otherwise falls through to the bare state. An import is
    // mentioned only while the state is "playing", so it does not hide trouble with the output.
    const std::string state = text(s.value("state", json()), "?");
    const json since = s.value("silent_since", json());
    if (state == "output lost") {
        return "output lost since " + clock_time(since) + ", retrying";
    }
    if (state == "output retrying" && since.is_number_integer()) {
        return "output retrying since " + clock_time(since);
    }
    if (state == "playing" && s.value("importing", false)) {
        return "playing, importing";
    }
    return state;
}

void print_status(const json& s) {
    const json device = s.value("device", json::object());
    const json import = s.value("last_import", json());
    const json save = s.value("last_save", json());
    std::cout << "state\t" << state_text(s) << '\n'
              << "music\t" << music_text(s) << '\n'
              << "message\t" << text(s.value("message", json())) << '\n'
              << "next\t" << next_text(s) << '\n'
              << "device\t" << text(device.value("key", json())) << " ("
              << text(device.value("name", json()), "") << ", id " << device.value("id", -1)
              << ")\n"
              << "level\t" << s.value("level", 0) << '\n'
              << "last import\t"
              << (import.is_object() ? text(import.value("result", json()), "?") + " at " +
                                           clock_time(import.value("at", json()))
                                     : std::string("none since the player started"))
              << '\n'
              << "last save\t"
              << (save.is_object() ? std::string(save.value("ok", false) ? "saved" : "failed") +
                                         " at " + clock_time(save.value("at", json()))
                                   : std::string("none since the player started"))
              << '\n';
    print_subscription(s.value("subscription", json()));
    const std::int64_t silent = s.value("silent_today_seconds", std::int64_t{0});
    if (silent > 0) {
        std::cout << "silence\tsilent for " << silent << " s today\n";
    }
    if (s.value("nothing_to_play", false)) {
        std::cout << "trouble\tnothing to play: no message and no music holds audio; import a "
                     "pack\n";
    }
    const json as_run = s.value("as_run", json());
    if (as_run.is_object() && !as_run.value("writing", true)) {
        std::cout << "trouble\tthe as-run log is not written: "
                  << text(as_run.value("trouble", json()), "?") << " ("
                  << as_run.value("waiting", 0) << " plays wait)\n";
    }
    if (s.value("read_only", false)) {
        std::cout << "trouble\tread-only: changes are not saved\n";
    }
    if (s.value("save_failing", false)) {
        std::cout << "trouble\tthe changes could not be saved; the player tries again\n";
    }
    if (s.value("pack_out_of_date", false)) {
        std::cout << "trouble\tthe messages are out of date\n";
    }
}

// One line of a watch: what plays, or the event's own text.
void print_event(const json& e) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    char at[16] = "";
    if (::localtime_r(&now, &tm) != nullptr) {
        std::strftime(at, sizeof at, "%H:%M:%S", &tm);
    }
    const std::string kind = e.value("event", "");
    if (kind == "status") {
        const json s = e.value("status", json::object());
        std::cout << at << " status: " << state_text(s) << "; music " << music_text(s)
                  << "; message " << text(s.value("message", json())) << "; next " << next_text(s)
                  << "; level " << s.value("level", 0) << std::endl;
    } else if (kind == "play") {
        const json r = e.value("play", json::object());
        const json name = r.value("name", json());
        std::cout << at << " play: " << text(r.value("kind", json()), "?") << ' '
                  << (name.is_string() ? name.get<std::string>()
                                       : "id " + std::to_string(r.value("id", 0)))
                  << " from " << text(r.value("start_local", json()), "?") << " to "
                  << text(r.value("end_local", json()), "?") << ", "
                  << text(r.value("ended", json()), "?") << ", " << r.value("heard_seconds", 0.0)
                  << " s heard" << std::endl;
    } else {
        std::cout << at << ' ' << kind << ": " << text(e.value("text", json()), "") << std::endl;
    }
}

// Who owns the control socket in `dir`, by name where the system has one.
std::string owner_of(const std::string& dir) {
    struct stat st {};
    const std::string socket = (std::filesystem::path(dir) / control_socket_name).string();
    // A directory shared with its group alone hides its socket from the rest: its owner is
    // the player's user then.
    if (::stat(socket.c_str(), &st) != 0 && ::stat(dir.c_str(), &st) != 0) {
        return "another user";
    }
    const passwd* user = ::getpwuid(st.st_uid);
    return user != nullptr ? std::string(user->pw_name) : "uid " + std::to_string(st.st_uid);
}

// With --json the answer is JSON whatever happens: the state the player could not be asked
// for, in the shape of the answer that was asked for, before the error line and its status.
int failed_as_json(bool as_json, bool watching, const std::string& dir, std::string_view state,
                   int status) {
    if (as_json) {
        const json s = {{"state", state}, {"dir", dir}};
        std::cout << (watching ? json{{"event", "status"}, {"status", s}} : s).dump() << std::endl;
    }
    return status;
}

int status_main(const command_args& a) {
    const std::vector<std::string>& args = a.words;
    const bool watching = a.has("--watch");
    const bool as_json = a.has("--json");
    const auto asked = [&](std::string_view state, int status) {
        return failed_as_json(as_json, watching, args[0], state, status);
    };
    if (!is_dir(args[0])) {
        return fail(error_code::not_a_directory, args[0]);
    }
    int why = 0;
    auto client = control_client::connect(args[0], &why);
    if (!client && (why == EACCES || why == EPERM)) {
        // A player runs there as another user (the phone system's): its socket admits that
        // user and root only, which is no reason to say that nobody plays.
        return asked(
            "not readable",
            fail_advised(
                error_code::unreadable_file,
                quoted_input((std::filesystem::path(args[0]) / control_socket_name).string()) +
                    " belongs to " + owner_of(args[0]) +
                    "; only the player's own user, or a member of the directory's group where it "
                    "is shared with it (mode 2770), may ask it (sudo -u USER qorlum-tool status "
                    "DIR)"));
    }
    if (!client) {
        return asked("not running", fail(error_code::not_running, quoted_input(args[0])));
    }
    const json request = {{"command", watching ? "watch" : "status"}};
    // Read even when the send failed: a player that turns a client away says why first.
    (void)client->send(request.dump());
    const auto answer = client->receive(player_answer_ms);
    if (!answer && client->timed_out()) {
        return asked("not answering",
                     fail_advised(error_code::locked, "the player in " + args[0] +
                                                          " does not answer (stopped or hung?); "
                                                          "see its log, or restart it"));
    }
    const json reply = answer ? json::parse(*answer, nullptr, false) : json();
    if (reply.is_object() && !reply.value("ok", false) && reply.contains("error")) {
        return asked("refused", print_answer(answer_from_json(reply))); // and told why
    }
    if (!reply.is_object() || !reply.value("ok", false)) {
        return asked("not running", fail(error_code::not_running, quoted_input(args[0])));
    }
    if (as_json && watching) {
        // JSON Lines: the whole state first, in the shape of the status events that follow.
        std::cout
            << json{{"event", "status"}, {"status", reply.value("status", json::object())}}.dump()
            << std::endl;
    } else if (as_json) {
        std::cout << reply.value("status", json::object()).dump(2) << std::endl;
    } else {
        print_status(reply.value("status", json::object()));
    }
    if (!watching) {
        return exit_ok;
    }
    while (auto line = client->receive()) {
        const json e = json::parse(*line, nullptr, false);
        if (e.is_object() && as_json) {
            std::cout << e.dump() << std::endl;
        } else if (e.is_object()) {
            print_event(e);
        }
    }
    if (as_json) {
        std::cout << json{{"event", "stopped"},
                          {"text", "the player in " + args[0] + " has stopped"}}
                         .dump()
                  << std::endl;
    } else {
        std::cout << "the player in " << args[0] << " has stopped" << std::endl;
    }
    return exit_ok;
}

const tool_command status_cmd{status_row};

} // namespace

} // namespace qorlum::tool
