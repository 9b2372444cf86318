// The sound cache: built sounds kept between builds in a directory, one file per recipe key
// (cache_entry.h), so a pack that uses a sound built before copies its stream instead of
// reading, levelling and encoding the audio file again.
//
// Entries are written to a temporary file in the directory, flushed and renamed into place,
// so a build running at the same time finds a whole entry or none; an entry that fails its
// check when read is built again and replaced. Using an entry sets its modification time, and
// after each store the oldest entries are removed until the directory holds at most `limit`
// bytes. A cache that cannot be made or written never fails a build: the reason is told once
// through `warn` and the build goes on without it.
#pragma once

#include "built_sound.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace qorlum::builder {

inline constexpr std::uint64_t default_cache_limit = 2ull << 30; // 2 GiB

// $XDG_CACHE_HOME/qorlum/sounds, else ~/.cache/qorlum/sounds; nothing without either.
std::optional<std::filesystem::path> default_cache_dir();

class sound_cache {
public:
    using warn_fn = std::function<void(const std::string&)>;
    sound_cache(std::filesystem::path dir, std::uint64_t limit, warn_fn warn);

    const std::filesystem::path& dir() const { return dir_; }
    bool usable() const { return usable_; }

    // The entry of `key` when there is a whole one (its use noted), nothing otherwise. Safe to
    // call from any thread.
    std::optional<built_sound> find(const sha256_sum& key);
    // Keeps `sound` (its stream in its file) as the entry of `key`, then trims the directory.
    // A failure gives the cache up, once; the build does not depend on it.
    void store(const sha256_sum& key, const built_sound& sound);

private:
    std::filesystem::path entry_path(const sha256_sum& key) const;
    void give_up(const std::string& why);
    void trim();

    std::filesystem::path dir_;
    std::uint64_t limit_;
    warn_fn warn_;
    std::atomic<bool> usable_{true};
    std::mutex trim_mutex_; // one trim at a time in this process
};

} // namespace qorlum::builder
