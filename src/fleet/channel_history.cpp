/*
 * Appends the changes of a channel to its history file as one JSON object per line, and reads them
 * back. Writing reports success only once the line is flushed to disk, while reading is lenient: a
 * line that is damaged or names no valid pack is left out, and the others still count.
 */
#include "fleet/channel_history.h"

#include "fleet/file_digest.h"

#include "library/staged_file.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <sstream>

namespace qorlum::fleet {

namespace {

constexpr std::size_t history_size_max = std::size_t{64} << 20;

} // namespace

// The values are matched by position, so they must follow the order of `history_entry`'s fields;
// swapping two strings such as `pack` and `sha256` would still compile.
history_entry history_of(const channel_index& index, std::string action, std::int64_t time,
                         std::string key_id) {
    return {time,       std::move(action), index.sequence, index.pack,       index.sha256,
            index.size, index.rollout,     index.halted,   std::move(key_id)};
}

bool append_history(const std::filesystem::path& channel_dir, const history_entry& e) {
    nlohmann::ordered_json j;
    j["time"] = e.time;
    j["action"] = e.action;
    j["sequence"] = e.sequence;
    j["pack"] = e.pack;
    j["sha256"] = e.sha256;
    j["size"] = e.size;
    j["rollout"] = e.rollout;
    j["halted"] = e.halted;
    j["key_id"] = e.key_id;
    const std::string line = j.dump() + "\n";
    const auto path = channel_dir / history_name;
    // Asked before the open, which creates the file. A new file needs its directory flushed too,
    // or its name may be lost in a power cut.
    const bool made = !std::filesystem::exists(path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    // The line goes out in one call, and a short write counts as a failure.
    const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                    ::fsync(fd) == 0;
    ::close(fd);
    return ok && (!made || sync_directory(channel_dir));
}

std::vector<history_entry> read_history(const std::filesystem::path& channel_dir) {
    std::vector<history_entry> out;
    const auto text = read_small_file(channel_dir / history_name, history_size_max);
    if (!text) {
        return out;
    }
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        // With exceptions off, a line that does not parse gives a discarded value, which is no
        // object.
        const auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_object()) {
            continue;
        }
        history_entry e;
        try { // a field of another type: the line is skipped as a damaged one
            // A missing field takes its default, so a line without "rollout" counts as 100.
            e.time = j.value("time", std::int64_t{0});
            e.action = j.value("action", std::string());
            e.sequence = j.value("sequence", std::uint64_t{0});
            e.pack = j.value("pack", std::string());
            e.sha256 = j.value("sha256", std::string());
            e.size = j.value("size", std::uint64_t{0});
            e.rollout = j.value("rollout", 100);
            e.halted = j.value("halted", false);
            e.key_id = j.value("key_id", std::string());
        } catch (const nlohmann::json::exception&) {
            continue;
        }
        if (valid_pack_name(e.pack) && valid_sha256(e.sha256)) {
            out.push_back(std::move(e));
        }
    }
    return out;
}

} // namespace qorlum::fleet
