// An upload on its way to disk: written as it arrives into a file of the console's own folder in
// the installation (mode 0600, where the player can read a pack it is told to import), never
// held in memory, and removed when the request ends, whatever its outcome. A bound cut: past it
// nothing more is written and the file is gone at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qorlum::console {

inline constexpr std::uint64_t message_upload_limit = 20ull * 1024 * 1024;
inline constexpr std::uint64_t pack_upload_limit = 2ull * 1024 * 1024 * 1024;
inline constexpr const char* upload_folder_name = "console-uploads";

class upload_spool {
public:
    // A new file in `dir`'s upload folder; `ok()` false (and `error()` why) when none could be
    // made.
    upload_spool(const std::filesystem::path& dir, std::uint64_t limit);
    ~upload_spool();
    upload_spool(const upload_spool&) = delete;
    upload_spool& operator=(const upload_spool&) = delete;

    // Appends; false when the bound is passed (the file is then removed) or the disk refused.
    bool write(const char* data, std::size_t size);
    // Flushes and closes the file; false when that fails.
    bool finish();
    bool ok() const { return fd_ >= 0 || finished_; }
    bool over() const { return over_; }
    const std::string& error() const { return error_; }
    const std::filesystem::path& path() const { return path_; }
    std::uint64_t size() const { return size_; }

private:
    void discard();
    std::filesystem::path path_;
    int fd_ = -1;
    std::uint64_t limit_;
    std::uint64_t size_ = 0;
    bool over_ = false;
    bool finished_ = false;
    std::string error_;
};

} // namespace qorlum::console
