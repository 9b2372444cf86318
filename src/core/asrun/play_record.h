// One play as the as-run log keeps it: what played (a message or a music, its record's id,
// name and slot), when it was heard from and to, what the installation held then (the channel's
// applied sequence, or the pack's note), whether it played whole or what cut it, and the
// seconds the callers actually heard (the output open and not lost).
//
// A line is one JSON object; `play_line` writes it and `read_play_line` reads it back, refusing
// anything that is not a whole line of the log (a torn tail, a stray text).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qorlum {

// A silence is the time the output was lost or did not open: the callers heard nothing.
enum class play_kind : std::uint8_t { message, music, silence };

// How a play ended: played out, or cut short. A play that went partly unheard (the output
// lost, or closed with buffers still queued) is `output_lost`.
enum class play_end : std::uint8_t { whole, stop, output_lost, import, forced };

const char* play_kind_name(play_kind k);
const char* play_end_name(play_end e);

struct play_record {
    std::int64_t start = 0; // seconds since 1970, UTC
    std::int64_t end = 0;
    play_kind kind = play_kind::message;
    std::uint32_t id = 0;
    std::string name; // empty for a music, which has no name
    std::int16_t slot = -1;
    std::optional<std::uint64_t> sequence; // the channel's applied sequence, when following one
    std::string pack_note;                 // the pack's note otherwise
    play_end ended = play_end::whole;
    double heard_seconds = 0; // to the tenth of a second

    bool heard_whole() const { return ended == play_end::whole; }
    friend bool operator==(const play_record&, const play_record&) = default;
};

// The record as one line of JSON, without the newline. The local times carry the offset the
// time zone (TZ) has at each of them.
std::string play_line(const play_record& r);

// A line of the log back; nothing for a line that is not one (torn, edited, another format).
std::optional<play_record> read_play_line(std::string_view line);

// "2027-01-05T09:00:00+01:00": `t` in local time with its offset from UTC.
std::string local_iso(std::int64_t t);

} // namespace qorlum
