// Replacing a file whole: the new content is written to a temporary file beside the target,
// flushed to the disk, renamed over the target and the directory flushed, so the target is
// always either the old file or the whole new one. A replacement that fails on the way leaves
// the target as it was and removes its temporary file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace qorlum {

// `base` + "." + this process's id: a temporary name no other process writes to.
std::filesystem::path per_process_name(const std::filesystem::path& base);

// Removes from `dir` every file named `base` + "." + digits: what a writer killed between the
// write and the rename of a replacement left behind. Only the one writer of a directory may
// call it, while it holds the directory: another writer's temporary file is never removed.
void remove_stale_temporaries(const std::filesystem::path& dir, std::string_view base);

// Flushes a directory's entries (a rename, a new file) to the disk; false when it cannot.
bool sync_directory(const std::filesystem::path& dir);

// One replacement in two steps, for a caller that has work between the write and the rename
// (the state file keeps the file it replaces as its backup there).
class file_replacement {
public:
    file_replacement(std::filesystem::path target, std::filesystem::path temp)
        : target_(std::move(target)), temp_(std::move(temp)) {}
    // Removes the temporary file unless it was renamed into place.
    ~file_replacement();
    file_replacement(const file_replacement&) = delete;
    file_replacement& operator=(const file_replacement&) = delete;

    // Creates the temporary file, writes every byte and flushes it; false when any of it fails.
    bool write(std::span<const std::uint8_t> bytes);
    // Renames the written file over the target and flushes the directory. False when the rename
    // fails (the target is untouched) or the directory cannot be flushed (`renamed()` then
    // tells that the new file is in place but perhaps not yet on the disk).
    bool commit();
    bool renamed() const { return renamed_; }

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    bool written_ = false;
    bool renamed_ = false;
};

// write and commit in one.
bool replace_file(const std::filesystem::path& target, const std::filesystem::path& temp,
                  std::span<const std::uint8_t> bytes);

} // namespace qorlum
