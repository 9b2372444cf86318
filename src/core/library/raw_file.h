// `raw_file`: an open file of raw bytes, owned (closed on destruction), over POSIX descriptors.
//
// Reads fill as much as the file holds (retrying interrupted and partial reads), writes write
// everything or report failure, so callers see a short count only at the real end of a file.
// The positioned forms (read_at, write_at) leave the file offset alone, so threads reading one
// file never move each other's place.
//
// Only regular files are opened for reading: a FIFO, a device or a directory under a data
// file's name is refused at once, so no read of the program can block on one or read a
// stream that never ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace qorlum {

// Why a file did not open for reading.
enum class open_failure : std::uint8_t {
    none,
    not_found,  // nothing under that name (or a directory on the way is missing)
    not_a_file, // a FIFO, a device, a socket or a directory
    unreadable, // there, but it cannot be opened (permissions, I/O error)
};

class raw_file {
public:
    raw_file() = default;
    ~raw_file() { close(); }
    raw_file(raw_file&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    raw_file& operator=(raw_file&& other) noexcept;
    raw_file(const raw_file&) = delete;
    raw_file& operator=(const raw_file&) = delete;

    // A regular file, or no file and (when `why` is given) the reason.
    static raw_file open_read(const std::filesystem::path& path, open_failure* why = nullptr);
    // Takes `fd` over (a descriptor another process passed) under the checks open_read makes:
    // a regular file open for reading, read from its start; otherwise it is closed.
    static raw_file adopt_read(int fd, open_failure* why = nullptr);
    // For writing, emptied when it is there; `mode` (before the umask) when it is made.
    static raw_file create(const std::filesystem::path& path, unsigned mode = 0666);
    // For writing, created when missing, its bytes kept and the offset at its end.
    static raw_file open_write(const std::filesystem::path& path);
    static raw_file open_append(const std::filesystem::path& path);
    // A new file `dir`/`prefix`XXXXXX (six random characters; the name in `made`), mode 0600,
    // open for reading and writing.
    static raw_file create_unique(const std::filesystem::path& dir, std::string_view prefix,
                                  std::filesystem::path& made);
    // A file without a name in `dir`, open for reading and writing: it vanishes with its
    // descriptor whatever ends the process.
    static raw_file anonymous(const std::filesystem::path& dir);
    // A descriptor of its own on what `fd` is open on (standard output for "-"), closed on
    // destruction while `fd` stays open; no file when it cannot be duplicated.
    static raw_file duplicate_of(int fd);

    bool is_open() const { return fd_ >= 0; }
    explicit operator bool() const { return is_open(); }
    // For a writer that takes a descriptor (libsndfile's sf_open_fd); it stays this file's.
    int descriptor() const { return fd_; }

    // Bytes read into out: fewer than out.size() only at the end of the file or on an error.
    std::size_t read(std::span<std::uint8_t> out);
    bool write_all(std::span<const std::uint8_t> bytes);
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;
    bool write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    bool truncate(std::uint64_t size);      // the offset stays where it was
    bool seek(std::int64_t offset);         // from the start of the file
    bool seek_relative(std::int64_t delta); // from the current position
    std::int64_t size() const;              // -1 when unknown
    bool sync();                            // flushes the data to the disk
    bool touch();                           // the modification time becomes now
    void close();

private:
    explicit raw_file(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Deletes a file; a failure is not an error for any caller (the file is gone or never was).
void remove_file(const std::filesystem::path& path);

} // namespace qorlum
