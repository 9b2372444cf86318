// A file of bytes held by its descriptor: an anonymous one a built sound's stream is spooled
// to (it has no name, so it vanishes with the descriptor whatever ends the build), a named
// temporary one that is renamed into place, or an entry opened for reading. Writes append
// everything or fail; reads are positioned, so workers and the pack's writer never share a
// file offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace qorlum::tool {

class spool_file {
public:
    spool_file() = default;
    ~spool_file();
    spool_file(spool_file&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }
    spool_file& operator=(spool_file&& other) noexcept;
    spool_file(const spool_file&) = delete;
    spool_file& operator=(const spool_file&) = delete;

    // A file without a name in `dir`; nothing when none can be made there.
    static std::optional<spool_file> anonymous(const std::filesystem::path& dir);
    // A new file `dir`/.NAME-XXXXXX (its name in `made`), mode 0600.
    static std::optional<spool_file> temporary(const std::filesystem::path& dir,
                                               std::filesystem::path& made);
    // An existing regular file, for reading.
    static std::optional<spool_file> open_read(const std::filesystem::path& path);

    bool append(std::span<const std::uint8_t> bytes);
    // Writes over bytes already there (a header written once its values are known).
    bool write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Bytes read from `offset` into out: fewer only at the end of the file or on an error.
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;
    bool sync();
    // Sets the modification time to now: the cache's order of use.
    void touch();
    std::uint64_t size() const { return size_; }

private:
    explicit spool_file(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    int fd_ = -1;
    std::uint64_t size_ = 0; // bytes appended (or found, when opened)
};

} // namespace qorlum::tool
