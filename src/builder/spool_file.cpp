/*
 * Opens spool files and appends to them at size_, which starts at 0 for an anonymous file and at
 * the present length for one opened to read.
 */
#include "spool_file.h"

#include <fcntl.h>

namespace qorlum::builder {

std::optional<spool_file> spool_file::anonymous(const std::filesystem::path& dir) {
    raw_file f = raw_file::anonymous(dir);
    if (!f) {
        return std::nullopt;
    }
    return spool_file(std::move(f), 0);
}

std::optional<spool_file> spool_file::open_read(const std::filesystem::path& path) {
    // Not through a symbolic link: an entry is a file the cache made itself.
    raw_file f = raw_file::adopt_read(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    const std::int64_t size = f.size();
    // For sound_cache::find, nothing here is a miss.
    if (!f || size < 0) {
        return std::nullopt;
    }
    return spool_file(std::move(f), static_cast<std::uint64_t>(size));
}

// size_ moves only after a successful write, so a failed append leaves the offset unchanged.
bool spool_file::append(std::span<const std::uint8_t> bytes) {
    if (!file_.write_at(size_, bytes)) {
        return false;
    }
    size_ += bytes.size();
    return true;
}

} // namespace qorlum::builder
