// The schedule editor's edits given as words, as `qorlum-tool edit` takes them on its command
// line and a running player takes them from its socket: one option per edit the operator
// changed ("--name TEXT", "--days Mon,Wed", "--importance very-low", ...), the others left
// untouched. Read here once for both, so a request is checked exactly as a command line is.
#pragma once

#include "dialogs/schedule_editor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qorlum {

inline constexpr const char* edit_options_usage =
    "--message INDEX [--name TEXT] [--commence-date TEXT] [--commence-time TEXT] "
    "[--expiry-date TEXT] [--expiry-time TEXT] [--from TEXT] [--to TEXT] [--days LIST] "
    "[--importance very-low|low|normal|high|very-high]";

struct edit_arguments {
    std::string index_text;
    editor_changes given; // only the text edits; the radio and boxes below
    std::optional<importance_radio> importance;
    std::optional<std::uint8_t> days;
};

// What is wrong with the words: `usage` for a missing or unknown option (the detail is then
// the usage), else a value the option does not take.
struct edit_argument_fault {
    bool usage = false;
    std::string detail;
};

// Reads the edit options out of `args`, which keeps what is not an edit option (the tool's
// DIR). Texts are UTF-8 and stored as 8-bit characters.
std::variant<edit_arguments, edit_argument_fault>
take_edit_arguments(std::vector<std::string>& args);

// The editor's changes for `record`: what was given, the rest as the editor shows the record.
editor_changes changes_for(const mes_blk& record, const edit_arguments& a);

} // namespace qorlum
