// qorlum-tool state (dump, roundtrip) and schedule.
//
// dump and schedule only read: a fresh program's load deletes nothing (no slot is in use before
// it), and they never save.
#include "control/json_records.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"
#include "writer_lock.h"

#include "model/program.h"
#include "state/state_file.h"
#include "tool_libraries.h"

#include <iostream>

namespace qorlum::tool {

namespace {

// Gives dump its "loaded_from" value: the name of the file the load took its data from, or the
// word "defaults" when it took neither. The defaults case breaks out to the last return, which
// also answers for a value outside the three enumerators.
const char* origin_name(state_origin o) {
    switch (o) {
    case state_origin::file:
        return state_file_name;
    case state_origin::backup:
        return state_backup_name;
    case state_origin::defaults:
        break;
    }
    return "defaults";
}

// Starts from an explicit array because a default json value is null: an empty table then prints
// as [] and readers can always iterate over it.
template <class T> nlohmann::json table_json(const blklist<T>& table) {
    nlohmann::json a = nlohmann::json::array();
    for (const T& r : table.entries()) {
        a.push_back(to_json(r));
    }
    return a;
}

int state_dump(const std::filesystem::path& dir) {
    program p(dir);
    // The load has to come before any field is read, and its result is kept because it alone tells
    // which source filled the tables. Falling back to defaults is no failure here: the dump still
    // prints and returns exit_ok.
    state_origin origin = load_state(p);
    nlohmann::json j;
    j["loaded_from"] = origin_name(origin);
    j["settings"] = to_json(p.settings);
    j["messages"] = table_json(p.messages);
    j["background_music"] = table_json(p.background_music);
    j["linked_music"] = table_json(p.linked_music);
    j["pack_info"] = to_json(p.pack_info);
    j["reminder"] = to_json(p.reminder);
    j["load_source"] = to_json(p.load_source);
    std::cout << j.dump(2) << '\n';
    return exit_ok;
}

// The one writer among these: it holds the installation's lock while it loads and saves.
int state_roundtrip(const std::filesystem::path& dir) {
    // Taken before the program is loaded and held until the function returns, so no other holder
    // of this lock can write between the load and the save and have its change overwritten by
    // older data.
    auto lock = lock_for_writing(dir);
    if (!lock) {
        return exit_usage;
    }
    program p(dir);
    load_to_write(p);
    if (!save_state(p)) {
        return fail(error_code::unwritable_file, quoted_input((dir / state_file_name).string()));
    }
    return exit_ok;
}

// The directory check shared by both verbs: a failing check returns its own status and `run` is
// not called. `words[0]` is read untested because both rows demand DIR.
int state_verb(const command_args& a, int (*run)(const std::filesystem::path&)) {
    if (int rc = check_installation(a.words[0]); rc != exit_ok) {
        return rc;
    }
    return run(a.words[0]);
}

// Declared ahead because the row below names it as its handler, while the body follows the row.
int schedule(const command_args& a);

const tool_command state_cmd{command_row{
    "state",
    {"state dump DIR", "state roundtrip DIR"},
    "show the state file as JSON, or load and save it again",
    "dump prints the installation's tables and blocks as JSON and changes nothing. roundtrip "
    "loads the state and saves it again under the installation's lock (a damaged file is kept "
    "as qorlum.dat.damaged and the backup saved in its place).",
    {},
    {{.word = "dump",
      .words = {{"DIR"}},
      .local = [](const command_args& a) { return state_verb(a, state_dump); }},
     {.word = "roundtrip", .words = {{"DIR"}}, .local = [](const command_args& a) {
          return state_verb(a, state_roundtrip);
      }}}}};

// The handler leans on two settings of --at: `required` lets it read the number without a test,
// and the INT32 bounds make its narrowing to 32 bits lossless. The highest time accepted is
// 2147483647, which is 2038-01-19 03:14:07 UTC.
const tool_command schedule_cmd{command_row{
    "schedule",
    {"schedule DIR --at TIME"},
    "which messages and music the schedule allows at a time",
    "Prints a JSON array: every message with whether it is eligible at TIME and its weight, "
    "then every background music with whether it is eligible. Changes nothing.",
    {{.flag = "--at",
      .value = "TIME",
      .help = "the time to test: seconds since 1970, now, +N or -N with s, m, h or d, "
              "YYYY-MM-DD [HH:MM[:SS]] local time, or ISO 8601 with Z or an offset",
      .type = value_type::time,
      .lo = INT32_MIN,
      .hi = INT32_MAX,
      .required = true}},
    {{.words = {{"DIR"}}, .options = {"--at"}, .local = schedule}}}};

int schedule(const command_args& a) {
    const std::vector<std::string>& args = a.words;
    const std::int64_t epoch = *a.number("--at");
    if (int rc = check_installation(args[0]); rc != exit_ok) {
        return rc;
    }
    // A snapshot fresh from process start, refreshed once at EPOCH: its day number is that
    // of EPOCH, whatever the wall clock says while the tool runs.
    const auto at_time = static_cast<std::int32_t>(epoch);
    // The lambda holds its own copy of the time and returns it on every call, so the program's
    // clock stands still and each row below is judged at the same moment.
    program p(args[0], [at_time] { return at_time; });
    load_state(p);
    // One array: every message with its weight, then every background music.
    nlohmann::json out = nlohmann::json::array();
    // The weight is printed for ineligible messages too, so read it together with "eligible".
    for (int i = 0; i < p.messages.count; ++i) {
        const mes_blk& r = p.messages.items[i];
        out.push_back({{"table", "messages"},
                       {"index", i},
                       {"eligible", eligible(r, p.clock)},
                       {"weight", weight(r, p.clock)}});
    }
    // The index starts at 0 again and there is no "weight" key, so a row is identified by "table"
    // and "index" together.
    for (int i = 0; i < p.background_music.count; ++i) {
        out.push_back({{"table", "background_music"},
                       {"index", i},
                       {"eligible", eligible(p.background_music.items[i], p.clock)}});
    }
    std::cout << out.dump(2) << '\n';
    return exit_ok;
}

} // namespace

} // namespace qorlum::tool
