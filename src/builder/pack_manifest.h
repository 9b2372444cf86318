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
//
// `"loudness"`, at the top or in an entry (which wins), is the LUFS a sound is levelled to, or
// "keep" to convert it as it is; by default messages get -16 and music -20.
//
// Reading a manifest reads each audio file once, to learn its length and loudness; the
// samples are made later, when the pack is written.
#pragma once

#include "build_error.h"
#include "built_sound.h"

#include "pack/descriptor.h"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qorlum::builder {

// One sound of the pack, still to be made: its file, the part stored, and how it is levelled.
struct sound_job {
    std::filesystem::path path;
    std::string name; // the audio file as the manifest names it
    sound_kind kind = sound_kind::speech;
    level_target target;
    std::uint32_t stored = 0;           // samples
    std::optional<std::uint64_t> limit; // the loop end that bounds the stored part, if given
    sound_survey survey;
    std::optional<std::uint32_t> given_id;
    std::string where; // the first entry that names it, for error lines
};

// A table entry of the descriptor whose id and length come from a sound job.
struct entry_sound {
    enum table { messages, linked_music, background_music } in;
    std::size_t index;
    std::size_t job;
};

struct pack_plan {
    descriptor parts; // ids not yet known
    std::vector<sound_job> jobs;
    std::vector<entry_sound> entries;
    std::vector<std::filesystem::path> audio_files; // every audio file the manifest names
};

// The schedule block of an entry of the plan.
schedule_block& entry_block(descriptor& d, const entry_sound& e);

// How an audio file is surveyed: by default survey_sound reads it; a build of many packs hands
// in surveys made beforehand, on all its workers.
using survey_fn =
    std::function<std::variant<sound_survey, signal::audio_error>(const sound_recipe&)>;

std::variant<pack_plan, manifest_error> read_manifest(const std::filesystem::path& path,
                                                      const progress_fn& progress = {},
                                                      const survey_fn& survey = {});

// The recipe of a job, as read_manifest handed it to its survey.
sound_recipe recipe_of(const sound_job& job);

} // namespace qorlum::builder
