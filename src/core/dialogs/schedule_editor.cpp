/*
 * Shows a message record as the editor's texts, radio and boxes, and builds the new record from
 * what came back. untouched starts from editor_setup, so its changes carry the record's own radio
 * and boxes and no texts. editor_ok works on a copy and parses only the texts that are present.
 */
#include "dialogs/schedule_editor.h"

#include "text/schedule_text.h"

#include <string_view>

namespace qorlum {

namespace {

std::string_view read_up_to(const std::string& text, std::size_t limit) {
    // The view borrows the string's characters, so it must not outlive the text; a shorter text is
    // taken whole.
    return std::string_view(text).substr(0, limit);
}

template <class Field, class Parse>
void parse_if_modified(Field& field, const std::optional<std::string>& text, Parse parse) {
    if (text) {
        parse(field, read_up_to(*text, edit_read_limit));
    }
}

} // namespace

importance_radio radio_for(std::uint8_t importance) {
    // The last row whose lowest is not above the value wins, so the rows must ascend: 75 passes 0,
    // 31 and 61 but not 81, which gives normal.
    importance_radio shown = importance_choices.front().radio;
    for (const importance_choice& c : importance_choices) {
        if (importance >= c.lowest) {
            shown = c.radio;
        }
    }
    return shown;
}

editor_view editor_setup(const mes_blk& r) {
    editor_view v;
    v.name = r.name_text();
    v.commence_date = format_date(r.commence);
    v.commence_time = format_time(r.commence);
    v.expiry_date = format_date(r.expiry);
    v.expiry_time = format_time(r.expiry);
    v.from = format_minute(r.from_minute);
    v.to = format_minute(r.to_minute);
    v.importance = radio_for(r.importance);
    v.weekdays = r.weekdays & weekday_box_bits;
    return v;
}

editor_changes untouched(const mes_blk& r) {
    const editor_view v = editor_setup(r);
    editor_changes c;
    c.importance = v.importance;
    c.weekdays = v.weekdays;
    return c;
}

mes_blk editor_ok(const mes_blk& stored, const editor_changes& changes) {
    mes_blk r = stored;
    if (changes.name) {
        r.set_name(read_up_to(*changes.name, name_edit_limit));
    }
    parse_if_modified(r.commence, changes.commence_date, parse_date);
    parse_if_modified(r.commence, changes.commence_time, parse_time);
    parse_if_modified(r.expiry, changes.expiry_date, parse_date);
    parse_if_modified(r.expiry, changes.expiry_time, parse_time);
    parse_if_modified(r.from_minute, changes.from, parse_minute);
    parse_if_modified(r.to_minute, changes.to, parse_minute);
    for (const importance_choice& c : importance_choices) {
        if (changes.importance == c.radio) {
            // The radio's fixed value is stored even if the operator left it alone: a record at 75
            // shows normal and comes out as 72.
            r.importance = c.stored;
        }
    }
    r.override = follow_schedule;
    // Stored 0x82 with boxes 0x05 gives 0x80 | 0x05 = 0x85.
    r.weekdays = static_cast<std::uint8_t>((stored.weekdays & ~weekday_box_bits) |
                                           (changes.weekdays & weekday_box_bits));
    return r;
}

} // namespace qorlum
