// qorlum-tool import DIR [--pack FILE] [--now EPOCH]: a pack-file import into an installation
// directory, run as the load dialog runs it, one step at a time, then the state saved.
#include "disk_import_run.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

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

int run_import(const std::filesystem::path& dir, const std::optional<std::string>& pack,
               const std::vector<std::filesystem::path>& disks, std::optional<std::int32_t> now) {
    time_source clock = system_time;
    if (now) {
        clock = [t = *now] { return t; };
    }
    program p(dir, clock);
    load_state(p);
    if (pack) {
        p.import.pack_path = std::filesystem::absolute(*pack);
    }
    p.import.on_sound_complete = [](const completed_sound& s) {
        nlohmann::json line = {{"id", s.id}, {"length", s.length}, {"slot", s.slot}, {"ok", s.ok}};
        std::cout << line.dump() << '\n';
    };
    if (!disks.empty()) {
        return run_disk_imports(p, disks);
    }
    // The load source is the pack file for this run only, as when the player imports its
    // initial pack; the stored choice is kept.
    const std::uint8_t kind = p.load_source.source_kind;
    p.load_source.source_kind = source_pack_file;
    const bool applied = begin_import(p);
    if (applied) {
        while (import_step(p)) {
        }
    }
    p.load_source.source_kind = kind;
    if (!save_state(p)) {
        return fail(tool_error::unwritable_file, (dir / state_file_name).string());
    }
    // A pack refused by the check of its items, or an import that stopped, is no success.
    return applied && p.import.error == pack_error::none ? exit_ok : exit_none;
}

const tool_command import_cmd{"import", import_usage, [](const std::vector<std::string>& in) {
                                  std::vector<std::string> args = in;
                                  bool missing = false;
                                  auto pack = take_option(args, "--pack", missing);
                                  auto now_text = take_option(args, "--now", missing);
                                  std::vector<std::filesystem::path> disks;
                                  while (auto disk = take_option(args, "--disk", missing)) {
                                      disks.emplace_back(*disk);
                                  }
                                  if (missing || args.size() != 1 || (pack && !disks.empty())) {
                                      return fail(tool_error::usage, import_usage);
                                  }
                                  std::optional<std::int32_t> now;
                                  if (now_text) {
                                      auto v = parse_integer(*now_text, INT32_MIN, INT32_MAX);
                                      if (!v) {
                                          return fail(tool_error::bad_number, *now_text);
                                      }
                                      now = static_cast<std::int32_t>(*v);
                                  }
                                  if (int rc = check_installation(args[0]); rc != exit_ok) {
                                      return rc;
                                  }
                                  if (pack && !raw_file::open_read(*pack)) {
                                      return fail(tool_error::unreadable_file, *pack);
                                  }
                                  return run_import(args[0], pack, disks, now);
                              }};

} // namespace

} // namespace qorlum::tool
