/*
 * Turns the option values of an edit command into the changes that the editor's OK step takes.
 * read_edit_arguments pulls each value through the callback: texts are passed on unparsed, while
 * days and importance are matched against the editor's own tables, and the first one that matches
 * nothing ends the reading with a fault. changes_for then lays the result over what the editor
 * shows for a record, so an option that was not given acts like an untouched control.
 */
#include "dialogs/edit_arguments.h"

#include "text/input_quote.h"

#include <cctype>

namespace qorlum {

namespace {

struct text_option {
    const char* flag;
    std::optional<std::string> editor_changes::*edit;
};

// Both functions below walk this table, so a new text edit needs its row here to be read and
// passed on.
constexpr text_option text_options[] = {
    {"--name", &editor_changes::name},
    {"--commence-date", &editor_changes::commence_date},
    {"--commence-time", &editor_changes::commence_time},
    {"--expiry-date", &editor_changes::expiry_date},
    {"--expiry-time", &editor_changes::expiry_time},
    {"--from", &editor_changes::from},
    {"--to", &editor_changes::to},
};

std::string lower(std::string_view text) {
    std::string out;
    for (char ch : text) {
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
    }
    return out;
}

// A radio's option name: its label in lower case, words joined by "-" ("very-low").
std::string radio_option(const importance_choice& c) {
    std::string name = lower(c.label);
    for (char& ch : name) {
        ch = ch == ' ' ? '-' : ch;
    }
    return name;
}

std::optional<importance_radio> radio_named(const std::string& name) {
    for (const importance_choice& c : importance_choices) {
        if (radio_option(c) == name) {
            return c.radio;
        }
    }
    return std::nullopt;
}

// "Mon,Wed,Sun" as the bits of the boxes it ticks; "" ticks none. Day names in any case.
std::optional<std::uint8_t> days_named(const std::string& list) {
    std::uint8_t bits = 0;
    if (list.empty()) {
        return bits;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        // Without a further comma the count is npos - start, which substr cuts to the rest of the
        // text. In "Mon," the name after the comma is empty, matches no box and fails the whole
        // list.
        const std::string day = lower(list.substr(start, comma - start));
        bool known = false;
        for (const weekday_box& box : weekday_boxes) {
            if (lower(box.label) == day) {
                // Or-ing makes a repeated day harmless; "Mon,Wed,Sun" gives 2 | 8 | 1 = 11.
                bits = static_cast<std::uint8_t>(bits | box.bit);
                known = true;
            }
        }
        if (!known) {
            return std::nullopt;
        }
        if (comma == std::string::npos) {
            return bits;
        }
        start = comma + 1;
    }
}

} // namespace

std::variant<edit_arguments, edit_argument_fault> read_edit_arguments(const edit_option& option) {
    edit_arguments req;
    for (const text_option& o : text_options) {
        req.given.*o.edit = option(o.flag);
    }
    if (auto days = option("--days")) {
        req.days = days_named(*days);
        if (!req.days) {
            return edit_argument_fault{"--days " + quoted_input(*days) +
                                       " (a comma-separated list of Mon..Sun)"};
        }
    }
    if (auto importance = option("--importance")) {
        req.importance = radio_named(*importance);
        if (!req.importance) {
            return edit_argument_fault{"--importance " + quoted_input(*importance) +
                                       " (very-low, low, normal, high or very-high)"};
        }
    }
    return req;
}

editor_changes changes_for(const mes_blk& record, const edit_arguments& a) {
    editor_changes changes = untouched(record);
    for (const text_option& o : text_options) {
        changes.*o.edit = a.given.*o.edit;
    }
    changes.importance = a.importance.value_or(changes.importance);
    // An empty days list arrives as a present 0 and clears the boxes, whereas a missing option
    // keeps the record's own.
    changes.weekdays = a.days.value_or(changes.weekdays);
    return changes;
}

} // namespace qorlum
