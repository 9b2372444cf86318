// history.jsonl in a channel directory: one line per change the studio made (a publish, a
// refresh, a widening, a halt, a rollback), appended and flushed, never rewritten, so the
// studio can tell what its shops were offered when and signed by which key. A rollback reads
// it to find the previous pack; the publisher keeps the packs of the last three lines that
// name different packs. A line that does not parse (a stop in the middle of an append) is
// skipped by readers.
#pragma once

#include "fleet/channel_index.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qorlum::fleet {

inline constexpr const char* history_name = "history.jsonl";

struct history_entry {
    std::int64_t time = 0;
    std::string action; // publish, refresh, rollout, halt, rollback
    std::uint64_t sequence = 0;
    std::string pack;
    std::string sha256;
    std::uint64_t size = 0;
    int rollout = 100;
    bool halted = false;
    std::string key_id; // the signing key, as minisign prints it
};

history_entry history_of(const channel_index& index, std::string action, std::int64_t time,
                         std::string key_id);
bool append_history(const std::filesystem::path& channel_dir, const history_entry& e);
std::vector<history_entry> read_history(const std::filesystem::path& channel_dir);

} // namespace qorlum::fleet
