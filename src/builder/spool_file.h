// A file of bytes a built sound's stream is kept in: an anonymous one it is spooled to (it has
// no name, so it vanishes with the descriptor whatever ends the build) or a cache entry opened
// for reading. Writes append everything or fail; reads are positioned, so workers and the
// pack's writer never share a file offset.
#pragma once

#include "library/raw_file.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace qorlum::builder {

class spool_file {
public:
    spool_file() = default;

    // A file without a name in `dir`; nothing when none can be made there.
    static std::optional<spool_file> anonymous(const std::filesystem::path& dir);
    // An existing regular file, for reading.
    static std::optional<spool_file> open_read(const std::filesystem::path& path);

    bool append(std::span<const std::uint8_t> bytes);
    // Bytes read from `offset` into out: fewer only at the end of the file or on an error.
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
        return file_.read_at(offset, out);
    }
    // Sets the modification time to now: the cache's order of use.
    void touch() { (void)file_.touch(); }
    std::uint64_t size() const { return size_; }

private:
    spool_file(raw_file file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
    raw_file file_;
    std::uint64_t size_ = 0; // bytes appended (or found, when opened)
};

} // namespace qorlum::builder
