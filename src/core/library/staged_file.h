// Replacing a file: the new content is written to a staged file beside the target, flushed to
// the disk, renamed over the target and the directory flushed, so the target is always either
// the old file or the whole new one. A staged file that is never committed is removed when it
// is destroyed (a resumed download's is kept for the next run), so a failure on the way leaves
// the target as it was and nothing beside it.
//
// Every file the user would lose is replaced through this unit; nothing else calls rename(2).
#pragma once

#include "library/raw_file.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace qorlum {

// `base` + "." + this process's id: a staged name no other process writes to.
std::filesystem::path per_process_name(const std::filesystem::path& base);

// Removes from `dir` every file named `base` + "." + digits: what a writer killed between the
// write and the rename of a replacement left behind. Only the one writer of a directory may
// call it, while it holds the directory: another writer's staged file is never removed.
void remove_stale_temporaries(const std::filesystem::path& dir, std::string_view base);

// Flushes a directory's entries (a rename, a new file) to the disk; false when it cannot.
bool sync_directory(const std::filesystem::path& dir);

// Renames `from` (a file or a whole directory written and flushed beside its place) over `to`
// and flushes the directory holding `to`. False when either fails, errno saying why; when the
// rename failed `from` is still there.
bool rename_into_place(const std::filesystem::path& from, const std::filesystem::path& to);

class staged_file {
public:
    enum class replacing : std::uint8_t {
        allowed, // the target, if there, is replaced
        never,   // the commit fails (EEXIST) when a file has the target's name
    };

    // A new file at `staged` (one left there is emptied) that is to become `target`; `mode`
    // before the umask. Nothing when it cannot be created, errno saying why.
    static std::optional<staged_file> create(std::filesystem::path target,
                                             std::filesystem::path staged, unsigned mode = 0666);
    // A new file beside the target under a name of its own, `prefix`XXXXXX, mode 0600: for
    // writers of one directory that may stage the same target at once.
    static std::optional<staged_file> create_unique(std::filesystem::path target,
                                                    std::string_view prefix);
    // What an earlier run left at `staged` (created when missing), to go on appending to. It
    // stays when the staged file is destroyed uncommitted, so the next run resumes from it;
    // only discard() removes it.
    static std::optional<staged_file> resume(std::filesystem::path target,
                                             std::filesystem::path staged);

    ~staged_file();
    staged_file(staged_file&& other) noexcept;
    staged_file& operator=(staged_file&&) = delete;
    staged_file(const staged_file&) = delete;
    staged_file& operator=(const staged_file&) = delete;

    // Adds bytes at the end; false (errno set) when not all of them were written. A staged file
    // any write, cut or flush of which failed is never committed: its commit fails.
    bool append(std::span<const std::uint8_t> bytes);
    // Appends `length` bytes read from the source's current position, or (length < 0) all it
    // holds from there. False when the source ends early (errno 0) or a read or write fails.
    bool append_from(raw_file& source, std::int64_t length);
    // Writes over bytes already there (a header written once its values are known); the end
    // appends go to is unchanged.
    bool write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Cuts the file to `size` bytes: the next append goes there.
    bool truncate(std::uint64_t size);
    std::uint64_t size() const { return size_; }
    const std::filesystem::path& path() const { return staged_; }
    const std::filesystem::path& target() const { return target_; }
    bool set_permissions(std::filesystem::perms perms);
    // The descriptor, for a writer of its own that takes one (libsndfile) and writes through
    // it; what it writes counts as written, so the commit flushes it. size() knows nothing of it.
    int writer_descriptor() {
        dirty_ = true;
        return file_.descriptor();
    }

    // Flushes what was written to the disk (commit does it too); false when it cannot.
    bool flush();
    // Flushes the file, renames it over the target and flushes the directory. False when a
    // write failed before, or the flush or the rename fails (the target is untouched and the staged
    // file removed, errno saying why) or when the directory cannot be flushed: renamed() then tells
    // that the new file is in place but perhaps not yet on the disk.
    bool commit(replacing how = replacing::allowed);
    bool renamed() const { return renamed_; }
    // Removes the staged file now, uncommitted; errno is left as it was.
    void discard();

private:
    staged_file(std::filesystem::path target, std::filesystem::path staged, raw_file file,
                bool keep);

    std::filesystem::path target_;
    std::filesystem::path staged_;
    raw_file file_;
    bool failed(); // notes errno as the first failure; false
    std::uint64_t size_ = 0;
    int failure_ = 0;    // errno of the first write that failed
    bool keep_ = false;  // left in place when destroyed uncommitted
    bool dirty_ = false; // written since the last flush
    bool renamed_ = false;
    bool removed_ = false;
};

// Creates `staged`, writes `bytes`, commits over `target`: true only when all of it held.
bool replace_file(const std::filesystem::path& target, const std::filesystem::path& staged,
                  std::span<const std::uint8_t> bytes);

} // namespace qorlum
