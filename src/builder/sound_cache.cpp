#include "sound_cache.h"

#include "cache_entry.h"

#include "library/staged_file.h"
#include "text/input_quote.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qorlum::builder {

namespace {

constexpr const char* entry_suffix = ".sound";
constexpr const char* staged_prefix = ".spool-";
// A temporary file this old was left by a build that was killed: no build takes a day.
constexpr auto stale_temporary = std::chrono::hours(24);

struct cached_file {
    std::filesystem::file_time_type used;
    std::uint64_t size;
    std::filesystem::path path;
};

// 64 hex digits and the suffix: the only files trim() may remove.
bool is_entry_name(const std::string& name) {
    const std::string suffix = entry_suffix;
    if (name.size() != 64 + suffix.size() || !name.ends_with(suffix)) {
        return false;
    }
    return std::all_of(name.begin(), name.begin() + 64,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

std::optional<std::filesystem::path> default_cache_dir() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return std::filesystem::path(xdg) / "qorlum" / "sounds";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".cache" / "qorlum" / "sounds";
    }
    return std::nullopt;
}

sound_cache::sound_cache(std::filesystem::path dir, std::uint64_t limit, warn_fn warn)
    : dir_(std::move(dir)), limit_(limit), warn_(std::move(warn)) {
    std::error_code ec;
    const bool made = std::filesystem::create_directories(dir_, ec);
    if (ec || !std::filesystem::is_directory(dir_, ec)) {
        give_up("cannot be made");
        return;
    }
    // A cache it makes is searched and written by its owner only (the entries hold the sounds
    // of the user's packs); a directory that was there keeps the modes its owner gave it.
    if (made) {
        ::chmod(dir_.c_str(), 0700);
    }
}

std::filesystem::path sound_cache::entry_path(const sha256_sum& key) const {
    return dir_ / (hex_of(key) + entry_suffix);
}

void sound_cache::give_up(const std::string& why) {
    if (usable_.exchange(false) && warn_) {
        warn_("the sound cache " + clipped_input(dir_.string()) + " " + why +
              "; building without it");
    }
}

std::optional<built_sound> sound_cache::find(const sha256_sum& key) {
    if (!usable_) {
        return std::nullopt;
    }
    auto file = spool_file::open_read(entry_path(key));
    if (!file) {
        return std::nullopt;
    }
    file->touch();
    return read_entry(std::move(*file), key);
}

void sound_cache::store(const sha256_sum& key, const built_sound& sound) {
    if (!usable_) {
        return;
    }
    // A name of its own: the workers of one build may store the same sound at once.
    auto out = staged_file::create_unique(entry_path(key), staged_prefix);
    if (!out) {
        give_up(std::string("cannot be written (") + std::strerror(errno) + ")");
        return;
    }
    // The checksum first (the head's fields, then the stream), then head and stream together.
    built_sound fields;
    fields.survey = sound.survey;
    fields.report = sound.report;
    fields.digest = sound.digest;
    fields.length = sound.length;
    fields.stream_size = sound.stream_size;
    auto head = encode_entry_head(key, fields, {});
    head.resize(entry_head_size - entry_checksum_size);
    sha256_stream sum;
    sum.add(head);
    bool ok = read_stream(sound, [&](std::span<const std::uint8_t> p) {
        sum.add(p);
        return true;
    });
    ok = ok && out->append(encode_entry_head(key, fields, sum.finish())) &&
         read_stream(sound, [&](std::span<const std::uint8_t> p) { return out->append(p); });
    // A directory that cannot be flushed loses at most an entry the next build makes again.
    if (!ok || (!out->commit() && !out->renamed())) {
        give_up(std::string("cannot be written (") + std::strerror(errno) + ")");
        return;
    }
    trim();
}

// Removes the least recently used entries until the rest fit the limit. Another build may be
// reading one of them: it holds the file open, and its copy stays whole until it closes it.
void sound_cache::trim() {
    std::lock_guard lock(trim_mutex_);
    std::vector<cached_file> entries;
    std::uint64_t total = 0;
    std::error_code ec;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& f : std::filesystem::directory_iterator(dir_, ec)) {
        const std::string name = f.path().filename().string();
        const auto used = f.last_write_time(ec);
        if (ec || !f.is_regular_file(ec)) {
            continue;
        }
        if (name.starts_with(staged_prefix)) {
            if (now - used > stale_temporary) {
                ::unlink(f.path().c_str());
            }
            continue;
        }
        if (!is_entry_name(name)) {
            continue; // not ours: never removed
        }
        const std::uint64_t size = f.file_size(ec);
        if (!ec) {
            entries.push_back({used, size, f.path()});
            total += size;
        }
    }
    if (total <= limit_) {
        return;
    }
    std::sort(entries.begin(), entries.end(),
              [](const cached_file& a, const cached_file& b) { return a.used < b.used; });
    for (const cached_file& e : entries) {
        if (total <= limit_) {
            break;
        }
        if (::unlink(e.path.c_str()) == 0 || errno == ENOENT) {
            total -= e.size;
        }
    }
}

} // namespace qorlum::builder
