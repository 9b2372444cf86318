/*
 * Builds a file under a staged name and moves it to its target once its bytes are flushed. Data
 * goes through append or write_at, which mark the file dirty and record the first error; commit
 * refuses to publish after such an error, then flushes, closes, renames and flushes the directory.
 * The flags renamed_ and removed_ make commit and discard act at most once, and the destructor
 * discards whatever was not committed unless the file was resumed.
 */
#include "library/staged_file.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace qorlum {

std::filesystem::path per_process_name(const std::filesystem::path& base) {
    std::filesystem::path name = base;
    name += ".";
    name += std::to_string(::getpid());
    return name;
}

bool sync_directory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    // close may overwrite errno, and the caller needs the one fsync left.
    const int why = errno;
    ::close(fd);
    errno = why;
    return ok;
}

namespace {

// A bare name such as "a.bin" has an empty parent, which cannot be opened, so it becomes ".".
std::filesystem::path directory_of(const std::filesystem::path& p) {
    const auto dir = p.parent_path();
    return dir.empty() ? std::filesystem::path(".") : dir;
}

} // namespace

bool rename_into_place(const std::filesystem::path& from, const std::filesystem::path& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 && sync_directory(directory_of(to));
}

staged_file::staged_file(std::filesystem::path target, std::filesystem::path staged, raw_file file,
                         bool keep)
    : target_(std::move(target)), staged_(std::move(staged)), file_(std::move(file)), keep_(keep) {
    // A resumed file already holds bytes, and append continues after them.
    const std::int64_t there = file_.size();
    size_ = there > 0 ? static_cast<std::uint64_t>(there) : 0;
}

staged_file::staged_file(staged_file&& o) noexcept
    : target_(std::move(o.target_)), staged_(std::move(o.staged_)), file_(std::move(o.file_)),
      size_(o.size_), failure_(o.failure_), keep_(o.keep_), dirty_(o.dirty_), renamed_(o.renamed_),
      removed_(o.removed_) {
    // Without this the destructor of the moved-from object would go on to discard.
    o.removed_ = true; // the moved-from file owns nothing
}

staged_file::~staged_file() {
    if (!keep_) {
        discard();
    }
}

std::optional<staged_file> staged_file::create(std::filesystem::path target,
                                               std::filesystem::path staged, unsigned mode) {
    raw_file f = raw_file::create(staged, mode);
    if (!f) {
        return std::nullopt;
    }
    return staged_file(std::move(target), std::move(staged), std::move(f), false);
}

std::optional<staged_file> staged_file::create_unique(std::filesystem::path target,
                                                      std::string_view prefix) {
    std::filesystem::path made;
    // Made in the target's own directory, so that the later rename does not cross file systems.
    raw_file f = raw_file::create_unique(directory_of(target), prefix, made);
    if (!f) {
        return std::nullopt;
    }
    return staged_file(std::move(target), std::move(made), std::move(f), false);
}

std::optional<staged_file> staged_file::resume(std::filesystem::path target,
                                               std::filesystem::path staged) {
    raw_file f = raw_file::open_write(staged);
    if (!f) {
        return std::nullopt;
    }
    // With keep set, the destructor leaves the staged file on disk for a later resume; an explicit
    // discard or a failed commit still removes it.
    return staged_file(std::move(target), std::move(staged), std::move(f), true);
}

bool staged_file::append(std::span<const std::uint8_t> bytes) {
    // Writes at the tracked size, not at the descriptor's offset, so an earlier write_at into the
    // middle does not move where appending continues.
    if (!write_at(size_, bytes)) {
        return false;
    }
    size_ += bytes.size();
    return true;
}

// Copies from the source's current position in blocks of 64 KiB; a negative length means up to its
// end. A length of 150000 is copied as 65536, 65536 and 18928 bytes.
bool staged_file::append_from(raw_file& source, std::int64_t length) {
    std::array<std::uint8_t, 64 * 1024> block{};
    const bool to_the_end = length < 0;
    for (std::int64_t left = length; to_the_end || left > 0;) {
        const std::size_t want = to_the_end ? block.size()
                                            : static_cast<std::size_t>(std::min<std::int64_t>(
                                                  left, static_cast<std::int64_t>(block.size())));
        // Reaching the end of a file sets no errno, so clearing it first lets a short count be
        // told from a read error.
        errno = 0;
        const std::size_t got = source.read(std::span(block.data(), want));
        if (got > 0 && !append(std::span(block.data(), got))) {
            return false;
        }
        if (got < want) {
            // A short read is success only when copying to the end; with a fixed length the source
            // held too little.
            return to_the_end && errno == 0;
        }
        left -= static_cast<std::int64_t>(got);
    }
    return true;
}

bool staged_file::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    dirty_ = true;
    return file_.write_at(offset, bytes) || failed();
}

bool staged_file::truncate(std::uint64_t size) {
    dirty_ = true;
    if (!file_.truncate(size)) {
        return failed();
    }
    size_ = size;
    return true;
}

// Keeps the first error, since later ones are often its consequence, with EIO standing in when
// errno is 0. Returns false so that callers can return its result directly.
bool staged_file::failed() {
    if (failure_ == 0) {
        failure_ = errno != 0 ? errno : EIO;
    }
    return false;
}

bool staged_file::set_permissions(std::filesystem::perms perms) {
    std::error_code ec;
    // Goes by the staged name, so it must run before commit, which takes that name away.
    std::filesystem::permissions(staged_, perms, std::filesystem::perm_options::replace, ec);
    return !ec;
}

bool staged_file::flush() {
    if (dirty_ && !file_.sync()) {
        return failed();
    }
    dirty_ = false;
    return true;
}

bool staged_file::commit(replacing how) {
    if (renamed_ || removed_) {
        return false;
    }
    // The flush has to precede the rename, or a crash could leave the target's name on incomplete
    // data.
    if (failure_ != 0 || !flush()) {
        const int why = failure_ != 0 ? failure_ : errno;
        discard();
        errno = why;
        return false;
    }
    file_.close();
    bool moved;
    if (how == replacing::never) {
        // A link fails when the name is taken, where a rename would replace what has it.
        moved = ::link(staged_.c_str(), target_.c_str()) == 0;
        if (moved) {
            ::unlink(staged_.c_str());
        }
    } else {
        moved = std::rename(staged_.c_str(), target_.c_str()) == 0;
    }
    if (!moved) {
        discard();
        return false;
    }
    // Set before the directory flush: if that fails, commit returns false though the new file is
    // in place, and nothing may be discarded any more.
    renamed_ = true;
    removed_ = true;
    return sync_directory(directory_of(target_));
}

void staged_file::discard() {
    if (removed_) {
        return;
    }
    // Callers report the errno of what failed before the cleanup, so close and unlink must not
    // replace it.
    const int why = errno;
    file_.close();
    remove_file(staged_);
    removed_ = true;
    errno = why;
}

bool replace_file(const std::filesystem::path& target, const std::filesystem::path& staged,
                  std::span<const std::uint8_t> bytes) {
    auto file = staged_file::create(target, staged);
    // When append or commit fails, the staged file is gone by the time this returns.
    return file && file->append(bytes) && file->commit();
}

void remove_stale_temporaries(const std::filesystem::path& dir, std::string_view base) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        // For base "state", the name "state.12" goes on to the digit test, while "state." is too
        // short and "state2.12" lacks the dot in its place.
        if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0 ||
            name[base.size()] != '.') {
            continue;
        }
        const std::string_view pid = std::string_view(name).substr(base.size() + 1);
        if (pid.find_first_not_of("0123456789") == std::string_view::npos &&
            entry.is_regular_file(ec)) {
            remove_file(entry.path());
        }
    }
}

} // namespace qorlum
