// Log lines for the journal: when standard error is a stream that journald reads (systemd sets
// JOURNAL_STREAM to its device and inode), each line begins with its syslog priority, "<3>" for
// a failure, "<4>" for a warning, "<6>" for an event, so `journalctl -p warning` finds what is
// wrong. On a terminal or a file the lines stay as they are.
#pragma once

#include <string_view>
#include <sys/types.h>

namespace qorlum::cli {

enum class log_priority { failure = 3, warning = 4, event = 6 };

// Whether JOURNAL_STREAM's "DEVICE:INODE" names the file of that device and inode; false for
// none or one that does not parse.
bool journal_stream_names(const char* journal_stream, dev_t device, ino_t inode);

// The prefix for a line of stderr at `p`: "<N>" when stderr is the journal's stream (checked
// once), else nothing.
std::string_view priority_prefix(log_priority p);

} // namespace qorlum::cli
