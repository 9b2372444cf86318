// The schedule editor's edits given as options, as `edit` takes them: one option per edit the
// operator changed ("--name TEXT", "--days Mon,Wed", "--importance very-low", ...), the others
// left untouched. The command table has checked the options' names and made their texts 8-bit;
// what is read here is what only the editor's rules can tell: the days and the importance.
#pragma once

#include "dialogs/schedule_editor.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qorlum {

struct edit_arguments {
    editor_changes given; // only the text edits; the radio and boxes below
    std::optional<importance_radio> importance;
    std::optional<std::uint8_t> days;
};

// A value the option does not take: the detail of a bad_value line.
struct edit_argument_fault {
    std::string detail;
};

// The value of an option given, by its flag ("--days"); nothing when it was not given.
using edit_option = std::function<std::optional<std::string>(std::string_view flag)>;

// The edits the options ask for.
std::variant<edit_arguments, edit_argument_fault> read_edit_arguments(const edit_option& option);

// The editor's changes for `record`: what was given, the rest as the editor shows the record.
editor_changes changes_for(const mes_blk& record, const edit_arguments& a);

} // namespace qorlum
