// The schedule editor's model: what its controls show for one message record (the set-up) and
// the OK step that turns what the operator changed into the new record. It holds no state and
// knows no toolkit, so the dialog `edit_dlg` and `qorlum-tool edit` run the same steps.
//
// How the dialog uses it:
//   1. When it opens: `editor_view v = editor_setup(record)`; put v's texts into the edits,
//      select `v.importance`'s radio and tick the boxes of `weekday_boxes` whose bit is set in
//      `v.weekdays`. Setting the texts must leave every edit's modified flag clear. The name edit
//      takes at most `name_edit_limit` typed characters but shows a longer stored name (29 from a
//      pack) whole: a limit that cuts the text already set (as a Qt line edit's maxLength does)
//      must not be used for it.
//   2. On OK: fill an `editor_changes` with the text of each edit whose modified flag is set
//      (an untouched edit stays nullopt and its field keeps its exact stored value, even a
//      29-character name from a pack), the radio selected and the bits of the ticked boxes; then
//      `session.commit_message(index, editor_ok(record, changes))`.
//   3. Cancel calls nothing.
// Texts are 8-bit characters (Latin-1) both ways.
#pragma once

#include "library/records.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qorlum {

// At most this many characters of the name edit are read (and it accepts no more).
inline constexpr std::size_t name_edit_limit = 27;
// At most this many characters of every other edit are read.
inline constexpr std::size_t edit_read_limit = 24;

enum class importance_radio { very_low, low, normal, high, very_high };

struct importance_choice {
    importance_radio radio;
    const char* label;   // the radio's text
    std::uint8_t lowest; // the radio is shown for importance lowest.. (up to the next one)
    std::uint8_t stored; // the value OK stores when the radio is selected
};

// In the order of the radios, left to right.
inline constexpr std::array<importance_choice, 5> importance_choices{{
    {importance_radio::very_low, "Very Low", 0, 20},
    {importance_radio::low, "Low", 31, 50},
    {importance_radio::normal, "Normal", 61, 72},
    {importance_radio::high, "High", 81, 85},
    {importance_radio::very_high, "Very High", 91, 95},
}};

struct weekday_box {
    const char* label;
    std::uint8_t bit; // in `weekdays`: Sunday 1, Monday 2, ... Saturday 64
};

// In the order of the check boxes, Monday first.
inline constexpr std::array<weekday_box, 7> weekday_boxes{{
    {"Mon", 2},
    {"Tue", 4},
    {"Wed", 8},
    {"Thu", 16},
    {"Fri", 32},
    {"Sat", 64},
    {"Sun", 1},
}};

// The bits the check boxes show and set; bit 7 is kept by OK.
inline constexpr std::uint8_t weekday_box_bits = 0x7F;

// The radio shown for an importance value.
importance_radio radio_for(std::uint8_t importance);

// What the controls show for a record.
struct editor_view {
    std::string name; // whole, up to the 29 characters a pack may store
    std::string commence_date;
    std::string commence_time;
    std::string expiry_date;
    std::string expiry_time;
    std::string from;
    std::string to;
    importance_radio importance = importance_radio::normal;
    std::uint8_t weekdays = 0; // bits of the ticked boxes (bit 7 never set)
};

editor_view editor_setup(const mes_blk& r);

// What the operator left in the controls at OK: the text of every modified edit (nullopt for an
// untouched one; longer texts are cut to what the edit is read up to), the selected radio, and
// the bits of the ticked boxes (bit 7 is ignored).
struct editor_changes {
    std::optional<std::string> name;
    std::optional<std::string> commence_date;
    std::optional<std::string> commence_time;
    std::optional<std::string> expiry_date;
    std::optional<std::string> expiry_time;
    std::optional<std::string> from;
    std::optional<std::string> to;
    importance_radio importance = importance_radio::normal;
    std::uint8_t weekdays = 0;
};

// Changes that touch no edit and leave the radios and boxes as the set-up of `r` shows them.
editor_changes untouched(const mes_blk& r);

// The OK step on a copy of `stored`, in this order: the name; the commence date, then its time
// (so the time applies to the date just parsed), the expiry date and time, the window's from and
// to; the selected radio's stored importance; override back to 0 (follow the schedule); the
// weekday bits 0..6 from the boxes, bit 7 as it was. Every other field is kept.
mes_blk editor_ok(const mes_blk& stored, const editor_changes& changes);

} // namespace qorlum
