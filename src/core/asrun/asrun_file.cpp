/*
 * Queues finished plays as ready lines of text and appends them to one file per month. add() only
 * touches memory; flush() does the disk work, through write_batch(), which opens the month's file
 * and writes the lines, and then syncs when it is due. A line leaves pending_ only once it was
 * written whole, so a failure keeps it for the next try. good_size_ is the length a failed write
 * is cut back to, and health_ decides whether a flush reports a change.
 */
#include "asrun/asrun_file.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qorlum {

namespace {

constexpr std::int64_t sync_every_ms = 1000;
constexpr std::int64_t retry_every_ms = 5000;

// Months on one running count, so that they can be subtracted across a new year: December 2026 is
// 24323 and January 2027 is 24324.
int month_number(std::pair<int, int> m) {
    return m.first * 12 + (m.second - 1);
}

// The length of the file up to the end of its last whole line; -1 when it cannot be read.
std::int64_t whole_lines_length(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return -1;
    }
    std::int64_t end = st.st_size;
    std::array<char, 4096> chunk{};
    // Searches backwards for the last newline, so only the tail of a large file is read. For 5000
    // bytes the first read covers 904 to 5000, the second 0 to 904. A file without any newline
    // gives 0 and is emptied by the caller.
    while (end > 0) {
        const std::int64_t from = end > static_cast<std::int64_t>(chunk.size())
                                      ? end - static_cast<std::int64_t>(chunk.size())
                                      : 0;
        const auto want = static_cast<std::size_t>(end - from);
        const ssize_t got = ::pread(fd, chunk.data(), want, from);
        if (got != static_cast<ssize_t>(want)) {
            return -1;
        }
        for (std::size_t i = want; i > 0; --i) {
            if (chunk[i - 1] == '\n') {
                return from + static_cast<std::int64_t>(i);
            }
        }
        end = from;
    }
    return 0;
}

} // namespace

std::filesystem::path plays_folder(const std::filesystem::path& installation) {
    return installation / "plays";
}

std::string month_file_name(int year, int month) {
    std::array<char, 24> name{};
    std::snprintf(name.data(), name.size(), "%04d-%02d.jsonl", year, month);
    return name.data();
}

std::optional<std::pair<int, int>> month_of_file_name(const std::string& name) {
    int y = 0, m = 0;
    char tail[8] = {};
    // Writing the name again and comparing refuses what sscanf lets through: "+027-01.jsonl" has
    // the right length and parses as year 27, but would be written "0027-01.jsonl". prune()
    // deletes by this answer, so it has to be exact.
    if (name.size() != 13 || std::sscanf(name.c_str(), "%4d-%2d.%5s", &y, &m, tail) != 3 ||
        std::strcmp(tail, "jsonl") != 0 || m < 1 || m > 12 || month_file_name(y, m) != name) {
        return std::nullopt;
    }
    return std::pair{y, m};
}

std::pair<int, int> local_month(std::int64_t t) {
    const auto at = static_cast<std::time_t>(t);
    std::tm tm{};
    if (::localtime_r(&at, &tm) == nullptr) {
        return {1970, 1};
    }
    return {tm.tm_year + 1900, tm.tm_mon + 1};
}

asrun_file::asrun_file(std::filesystem::path installation, int keep_months)
    : dir_(plays_folder(installation)), keep_months_(keep_months < 1 ? 1 : keep_months) {}

asrun_file::~asrun_file() {
    close_file();
}

void asrun_file::add(const play_record& r) {
    // A full queue gives up its oldest line to make room for the new one.
    if (pending_.size() >= pending_limit) {
        pending_.erase(pending_.begin());
        ++health_.dropped;
    }
    // The month is that of the start, so a play that runs from 31 January into February stays in
    // January's file. The text is made here and is not made again on a retry.
    pending_.push_back({local_month(r.start), play_line(r) + '\n'});
    health_.waiting = pending_.size();
}

void asrun_file::close_file() {
    if (fd_ >= 0) {
        // Lines of the old month are synced before its descriptor goes, since a later flush can
        // sync only the file that is open then.
        if (unsynced_) {
            ::fdatasync(fd_);
            unsynced_ = false;
        }
        ::close(fd_);
        fd_ = -1;
    }
}

bool asrun_file::open_month(std::pair<int, int> month) {
    if (fd_ >= 0 && open_month_ == month) {
        return true;
    }
    close_file();
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    const std::filesystem::path file = dir_ / month_file_name(month.first, month.second);
    // Made as every file of the installation is: the umask decides, so a programme shared with
    // its group stays writable by the group.
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        return false;
    }
    // A crash in the middle of a write may have left half a line at the end: it goes now,
    // before anything is appended after it.
    const std::int64_t whole = whole_lines_length(fd_);
    struct stat st {};
    if (whole < 0 || ::fstat(fd_, &st) != 0 ||
        (whole != st.st_size && ::ftruncate(fd_, whole) != 0)) {
        // close() may change errno, and flush() reports the one left here as the reason.
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        errno = error;
        return false;
    }
    good_size_ = whole;
    open_month_ = month;
    prune(month);
    return true;
}

void asrun_file::prune(std::pair<int, int> month) const {
    // Counted back from the month being opened, which is itself one of those kept. With 13 months
    // and January 2027, 24324 - 12 = 24312 is January 2026, so December 2025 and older are
    // removed.
    const int oldest_kept = month_number(month) - (keep_months_ - 1);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir_, ec)) {
        const auto file_month = month_of_file_name(entry.path().filename().string());
        if (file_month && month_number(*file_month) < oldest_kept) {
            std::filesystem::remove(entry.path(), ec);
        }
    }
}

bool asrun_file::write_batch(std::int64_t now) {
    std::size_t done = 0;
    // Cleared so that an error from some earlier call is not taken for the reason; flush() falls
    // back to EIO when it is still 0.
    errno = 0;
    while (done < pending_.size()) {
        const std::pair<int, int> month = pending_[done].month;
        if (!open_month(month)) {
            break;
        }
        std::string batch;
        std::size_t n = done;
        // Takes the run of waiting lines that share a month. Two January lines followed by one of
        // February make two batches, each in its own file.
        while (n < pending_.size() && pending_[n].month == month) {
            batch += pending_[n].text;
            ++n;
        }
        ssize_t wrote = ::write(fd_, batch.data(), batch.size());
        if (wrote >= 0 && wrote < static_cast<ssize_t>(batch.size())) {
            // A short write: the rest, once, to learn why (a full disk, a size limit).
            const ssize_t more =
                ::write(fd_, batch.data() + wrote, batch.size() - static_cast<std::size_t>(wrote));
            wrote = more < 0 ? wrote : wrote + more;
        }
        if (wrote != static_cast<ssize_t>(batch.size())) {
            const int error = errno != 0 ? errno : ENOSPC;
            // Part of the batch reached the file: it is cut back to the last whole line, so
            // the lines wait whole for the next try.
            if (wrote > 0 && ::ftruncate(fd_, good_size_) != 0) {
                close_file(); // the next open cuts the torn tail
            }
            errno = error;
            break;
        }
        // Moves only after a whole batch, so it marks the end of a line whenever the next write
        // has to be cut back.
        good_size_ += wrote;
        unsynced_ = true;
        health_.lines += n - done;
        health_.last_write = now;
        done = n;
    }
    // Batches that went through before a failure are dropped from the queue too; otherwise the
    // next try would write them twice.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
    health_.waiting = pending_.size();
    return pending_.empty();
}

log_change asrun_file::fail(std::int64_t steady_ms, std::int64_t now, int error) {
    // Each failure pushes the next try back, but only the first one of a series returns stopped
    // and sets the time and reason.
    retry_at_ms_ = steady_ms + retry_every_ms;
    if (!health_.writing) {
        return log_change::none;
    }
    health_.writing = false;
    health_.since = now;
    health_.trouble = "cannot write " + dir_.string() + ": " + std::strerror(error);
    return log_change::stopped;
}

log_change asrun_file::flush(std::int64_t steady_ms, std::int64_t now, bool force) {
    if (pending_.empty() && !unsynced_) {
        return log_change::none;
    }
    // While writing fails, calls before the retry time return without touching the disk. A forced
    // flush tries anyway, as there may be no later one.
    if (!health_.writing && steady_ms < retry_at_ms_ && !force) {
        return log_change::none;
    }
    if (!pending_.empty() && !write_batch(now)) {
        return fail(steady_ms, now, errno != 0 ? errno : EIO);
    }
    if (unsynced_ && (force || steady_ms - last_sync_ms_ >= sync_every_ms)) {
        if (::fdatasync(fd_) != 0) {
            return fail(steady_ms, now, errno);
        }
        unsynced_ = false;
        last_sync_ms_ = steady_ms;
    }
    // Reached only when nothing above failed, so a log that was stopped is reported as resumed
    // exactly once.
    if (health_.writing) {
        return log_change::none;
    }
    health_.writing = true;
    health_.trouble.clear();
    health_.since.reset();
    return log_change::resumed;
}

} // namespace qorlum
