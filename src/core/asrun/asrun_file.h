// The as-run log's files: `plays/YYYY-MM.jsonl` in the installation, one line of JSON per play,
// the month being the local month the play started in. Only the player that holds the
// installation writes them.
//
// Lines are appended from the idle pass, never from the buffer fill. Each batch goes out in one
// write; fdatasync follows at most once a second, so a power cut loses at most the last
// second's lines and a kill none that were written. A write that fails part way is cut back to
// the last whole line at once; a torn tail left by a crash in the middle of a write is cut when
// the file is next opened, so a reader never meets half a line.
//
// A full or read-only disk never stops the caller: the lines wait in memory (the oldest
// dropped past `pending_limit`, and counted), the log says once that it stopped and why, tries
// again every 5 seconds and says once that it resumed. Months older than `keep_months` are
// removed when a month's file is first opened.
#pragma once

#include "asrun/play_record.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qorlum {

inline constexpr int default_keep_months = 13;
inline constexpr std::size_t pending_limit = 20000;

// The folder of the log in an installation, and the name of a month's file.
std::filesystem::path plays_folder(const std::filesystem::path& installation);
std::string month_file_name(int year, int month); // "2027-01.jsonl"
// A name month_file_name makes, and its year and month.
std::optional<std::pair<int, int>> month_of_file_name(const std::string& name);
inline bool is_month_file_name(const std::string& name) {
    return month_of_file_name(name).has_value();
}
// The local year and month of `t`.
std::pair<int, int> local_month(std::int64_t t);

// What a flush changed in the log's health, for the one line that says so.
enum class log_change : std::uint8_t { none, stopped, resumed };

struct log_health {
    bool writing = true;                    // the last write (if any) went through
    std::string trouble;                    // why not, while not writing
    std::optional<std::int64_t> since;      // not writing since then
    std::optional<std::int64_t> last_write; // the last batch written (seconds since 1970)
    std::uint64_t lines = 0;                // lines written by this process
    std::uint64_t dropped = 0;              // lines lost while the log could not be written
    std::size_t waiting = 0;                // lines not yet written
};

class asrun_file {
public:
    explicit asrun_file(std::filesystem::path installation, int keep_months = default_keep_months);
    ~asrun_file();
    asrun_file(const asrun_file&) = delete;
    asrun_file& operator=(const asrun_file&) = delete;

    void set_keep_months(int months) { keep_months_ = months < 1 ? 1 : months; }
    // Queues the line of a finished play.
    void add(const play_record& r);
    // Writes what waits, and syncs when a second has passed since the last sync (or `force`:
    // the player stops). `steady_ms` paces the syncs and retries (a clock that never goes back),
    // `now` (seconds since 1970) dates the health. Cheap when nothing waits.
    log_change flush(std::int64_t steady_ms, std::int64_t now, bool force = false);
    const log_health& health() const { return health_; }
    bool has_waiting() const { return !pending_.empty() || unsynced_; }

private:
    struct line {
        std::pair<int, int> month;
        std::string text; // with its newline
    };
    bool open_month(std::pair<int, int> month);
    void close_file();
    bool write_batch(std::int64_t now);
    void prune(std::pair<int, int> month) const;
    log_change fail(std::int64_t steady_ms, std::int64_t now, int error);

    std::filesystem::path dir_;
    int keep_months_;
    std::vector<line> pending_;
    int fd_ = -1;
    std::pair<int, int> open_month_{0, 0};
    std::int64_t good_size_ = 0; // the file's length up to its last whole line
    bool unsynced_ = false;
    std::int64_t last_sync_ms_ = 0;
    std::int64_t retry_at_ms_ = 0;
    log_health health_;
};

} // namespace qorlum
