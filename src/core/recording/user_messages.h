// User messages: the message records whose `music_link` is 0xFD or 0xFC, which the operator
// makes, records, names, schedules and deletes, as opposed to the messages of packs.
//
// These are the data operations behind the record dialog's list and its New User Message and
// Delete Message commands, and the binding of a processed recording to its message. They change
// the tables and the store in memory and save nothing; `player_session` wraps them in its named
// operations, which mark the state for saving, and the tools call them between a load and a
// save. An audio file given up here goes through the store's release, so it stays on disk while
// a player holds it open or the saved state file still names it.
#pragma once

#include "library/blklist.h"
#include "library/records.h"
#include "model/own_messages.h"
#include "recording/telephone_processing.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qorlum {

struct program;

inline constexpr const char* new_message_name = "User Message";
inline constexpr std::int32_t new_message_lifetime = 1209600; // 14 days
inline constexpr std::uint8_t new_message_importance = 85;    // High

// A row of the record dialog's list: the record's name and its message-table index.
struct user_message_row {
    int index = -1;
    std::string name;
};

// Whether the record dialog lists record `r`: a user message with audio.
bool listed_user_message(const mes_blk& r);
// Whether listed record `r` is the shop's own, which no pack replaces: one `own` names, or, where
// `own` is not whole, one whose id and length none of `incoming` (the pack's messages being
// applied) carries. A listed record that came in a pack is the pack's, whatever its mark.
bool shop_message(const own_messages& own, const mes_blk& r, std::span<const mes_blk> incoming);
// The listed user messages in table order.
std::vector<user_message_row> user_message_rows(const message_table& t);

// Gives `r` the contents of a new user message made at `now`, without audio. Of the name field
// only "User Message" and its terminator are written; the bytes after them keep what they held.
void fill_new_user_message(mes_blk& r, std::int32_t now);
// Makes a new user message in the lowest record without audio, or a new last record: its index,
// or -1 when the table is full of records with audio (then nothing changes).
int new_user_message(message_table& t, std::int32_t now);

// Gives message `index`'s audio up and leaves the record free for the next new user message; the
// record is no longer one of the shop's own.
// False, with nothing changed, for an index outside the table.
bool delete_message(program& p, int index);

// Binds a committed recording to message `index`: the record takes the new slot and length and
// gives its previous audio up; its name, schedule and every other field stay, and it is the
// shop's own from now on (p.own), whatever it was before. For an index
// outside the table the new audio is given up instead and false returned.
bool bind_recording(program& p, int index, const recorded_audio& audio);

} // namespace qorlum
