// qorlum-tool import DIR [--pack FILE | --disk PATH ...] [--now EPOCH]: a pack imported into an
// installation directory, run as the load dialog runs it, one step at a time, then the state
// saved.
//
// Beside a running player the pack goes to the player, which imports it in its own loop while
// the programme plays on. Otherwise the command holds the installation's lock while it runs and
// tells the truth: it exits 0 only
// when a pack was applied and every sound arrived; a pack that is missing, refused, stopped or
// short of sounds is one line on stderr and exit 1. A pack that is missing or refused leaves the
// installation as it was. The pack file given with --pack is the user's and is kept.
#include "disk_import_run.h"
#include "player_forward.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"
#include "writer_lock.h"

#include "import/import_outcome.h"
#include "import/pack_error.h"
#include "import/pack_import.h"
#include "library/raw_file.h"
#include "library/state_file.h"
#include "program.h"

#include <nlohmann/json.hpp>

#include <iostream>

namespace qorlum::tool {

namespace {

constexpr const char* import_usage =
    "import DIR [--pack FILE | --disk PATH [--disk PATH ...]] [--now EPOCH]";

struct import_request {
    std::filesystem::path dir;
    std::optional<std::filesystem::path> pack;
    std::vector<std::filesystem::path> disks;
    time_source clock = system_time;
};

int import_failed(const std::string& why) {
    fail_advised(tool_error::import_failed, why);
    return exit_none;
}

// A running player's answer, printed as the command prints its own run.
int print_forwarded(const nlohmann::json& answer) {
    for (const auto& sound : answer.value("sounds", nlohmann::json::array())) {
        std::cout << sound.dump() << '\n';
    }
    return answer_status(answer);
}

int run_import(const import_request& req) {
    if (!req.pack && req.disks.empty()) {
        // Nothing is locked, loaded to write or saved before a pack is there. A fresh
        // program's load reads only (its reclaim deletes nothing).
        program probe(req.dir);
        load_state(probe);
        if (auto missing = missing_pack_line(probe)) {
            return import_failed(*missing);
        }
    }
    auto lock = lock_for_writing(req.dir);
    if (!lock) {
        return exit_usage;
    }
    program p(req.dir, req.clock);
    load_to_write(p);
    if (req.pack) {
        p.import.pack_path = std::filesystem::absolute(*req.pack);
    }
    int failed_sounds = 0;
    p.import.on_sound_complete = [&failed_sounds](const completed_sound& s) {
        nlohmann::json line = {{"id", s.id}, {"length", s.length}, {"slot", s.slot}, {"ok", s.ok}};
        std::cout << line.dump() << '\n';
        failed_sounds += s.ok ? 0 : 1;
    };
    if (!req.disks.empty()) {
        const disk_run run = run_disk_imports(p, req.disks);
        if (!run.refused.empty()) {
            return import_failed(run.refused);
        }
        const auto why = shortfall(p, failed_sounds, run.saved);
        return why ? import_failed(*why) : exit_ok;
    }
    // The load source is the pack file for this run only, as when the player imports its
    // initial pack; the stored choice is kept.
    const std::uint8_t kind = p.load_source.source_kind;
    p.load_source.source_kind = source_pack_file;
    if (begin_import(p)) {
        while (import_step(p)) {
        }
    }
    if (!import_applied(p)) {
        // Refused at the start or by the check of the whole pack: nothing changed, so nothing
        // is saved.
        const auto where = first_present(pack_places(p));
        return import_failed(
            (where ? quoted_input(where->string()) + ": " : std::string()) + refusal_reason(p) +
            (refused_for_the_installation(p) ? ""
                                             : "; qorlum-tool pack inspect shows what it holds"));
    }
    p.load_source.source_kind = kind;
    const bool saved = save_state(p);
    const auto why = shortfall(p, failed_sounds, saved);
    return why ? import_failed(*why) : exit_ok;
}

const tool_command import_cmd{"import", import_usage, [](const std::vector<std::string>& in) {
                                  std::vector<std::string> args = in;
                                  bool missing = false;
                                  auto pack = take_option(args, "--pack", missing);
                                  auto now_text = take_option(args, "--now", missing);
                                  import_request req;
                                  while (auto disk = take_option(args, "--disk", missing)) {
                                      req.disks.emplace_back(*disk);
                                  }
                                  if (missing || args.size() != 1 || (pack && !req.disks.empty())) {
                                      return fail(tool_error::usage, import_usage);
                                  }
                                  if (now_text) {
                                      auto v = parse_integer(*now_text, INT32_MIN, INT32_MAX);
                                      if (!v) {
                                          return fail_number("--now", *now_text, INT32_MIN,
                                                             INT32_MAX);
                                      }
                                      req.clock = [t = static_cast<std::int32_t>(*v)] { return t; };
                                  }
                                  req.dir = args[0];
                                  if (int rc = check_installation(req.dir); rc != exit_ok) {
                                      return rc;
                                  }
                                  if (pack && !raw_file::open_read(*pack)) {
                                      return fail(tool_error::unreadable_file, quoted_input(*pack));
                                  }
                                  if (pack) {
                                      req.pack = *pack;
                                  }
                                  if (auto answer = forward_to_player(req.dir, "import", in)) {
                                      return print_forwarded(*answer);
                                  }
                                  return run_import(req);
                              }};

} // namespace

} // namespace qorlum::tool
