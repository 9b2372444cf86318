// The pack builder's manifest: a JSON file naming the messages, the background and linked
// music, the pack texts and the reminder, with the audio file of every sound.
//
//   {
//     "pack_info": {"messages_by": "...", "contact": "...", "user": "...", "note": "..."},
//     "reminder": {"reminder_due": "2027-01-01", "reminder_interval": 604800,
//                  "reminder_text": "..."},
//     "messages": [{"name": "Welcome", "audio": "welcome.wav", "importance": 72,
//                   "music_link": -1, "commence": "IMMEDIATE", "expiry": "2027-06-30T18:00",
//                   "from_minute": "08:00", "to_minute": "18:00",
//                   "weekdays": ["mon", "tue"], "from_day": "12-01", "to_day": "01-31"}],
//     "linked_music": [{"audio": "jingle.ogg", "repeat_count": 1, "level_index": 0,
//                       "duck_index": -12, "play_length": "4.5s", "loop_start": 0,
//                       "loop_end": "20s"}],
//     "background_music": [ ...music entries as above... ]
//   }
//
// Times are epoch seconds, "IMMEDIATE", "NEVER" or ISO local dates and times; lengths are
// samples (integers) or seconds ("2.5s"). `music_link` is a linked music index, a record value
// -128..-1, "keep" (-1, keep the music playing) or "none" (-2, play without music). Defaults:
// importance 72, music_link "keep"; repeat_count 1, level_index 0, duck_index -12,
// play_length 0, loop_start 0, loop_end the whole audio (the stored sound ends there); every
// schedule field unrestricted. Ids default to a hash of the converted audio. A pack
// holds its message part when any of messages, linked_music, pack_info or reminder is given,
// and its music part when background_music is. Audio paths are relative to the manifest.
#pragma once

#include "tool_errors.h"

#include "import/descriptor.h"
#include "import/pack_writer.h"

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace qorlum::tool {

struct pack_contents {
    descriptor parts;
    std::vector<pack_sound> sounds;                 // each distinct sound once
    std::vector<std::filesystem::path> audio_files; // every audio file the manifest names
};

struct manifest_error {
    tool_error code;
    std::string detail; // names the manifest entry
};

std::variant<pack_contents, manifest_error> read_manifest(const std::filesystem::path& path);

// 32-bit FNV-1a of the samples: the default id of a sound.
std::uint32_t audio_hash(std::span<const std::int8_t> samples);

} // namespace qorlum::tool
