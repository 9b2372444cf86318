/*
 * Decides whether stderr is the journal's stream by comparing the device and inode in
 * JOURNAL_STREAM with what fstat reports, and picks the line prefix from that. The variable alone
 * is not enough, since a process whose stderr was redirected still inherits it.
 */
#include "journal_stream.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace qorlum::cli {

namespace {

// A decimal number that fills [from, to) exactly.
template <class T> bool whole_number(const char* from, const char* to, T& out) {
    // Parsed in a wide type and then cast to T and compared, so a number T cannot hold is refused
    // instead of cut short. An empty range, a sign or trailing characters fail too.
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(from, to, value);
    if (from == to || error != std::errc() || end != to) {
        return false;
    }
    out = static_cast<T>(value);
    return static_cast<unsigned long long>(out) == value;
}

bool stderr_is_journal() {
    struct stat st {};
    return ::fstat(STDERR_FILENO, &st) == 0 &&
           journal_stream_names(std::getenv("JOURNAL_STREAM"), st.st_dev, st.st_ino);
}

} // namespace

bool journal_stream_names(const char* journal_stream, dev_t device, ino_t inode) {
    if (journal_stream == nullptr) {
        return false;
    }
    const char* end = journal_stream + std::strlen(journal_stream);
    const char* colon = std::strchr(journal_stream, ':');
    dev_t d = 0;
    ino_t i = 0;
    // The null test comes first because colon + 1 is used after it. "8:1234" matches only device 8
    // with inode 1234.
    return colon != nullptr && whole_number(journal_stream, colon, d) &&
           whole_number(colon + 1, end, i) && d == device && i == inode;
}

std::string_view priority_prefix(log_priority p) {
    // Asked once: stderr stays the stream it was at the start for the whole run.
    static const bool journal = stderr_is_journal();
    if (!journal) {
        return {};
    }
    switch (p) {
    case log_priority::failure:
        return "<3>";
    case log_priority::warning:
        return "<4>";
    case log_priority::event:
        return "<6>";
    }
    return {};
}

} // namespace qorlum::cli
