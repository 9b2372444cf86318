// `program`: every program-wide object of the player in one place. The player creates one and
// hands it by reference to whoever needs it; tests make a fresh one per case.
//
// Its directory is the installation directory: the state file, the audio files and the import's
// temporary files are all named relative to it. The time source is injectable so tests and the
// tools can run the clock where they like.
#pragma once

#include "library/audio_store.h"
#include "library/blklist.h"
#include "library/state_blocks.h"
#include "model/clock.h"
#include "model/disk_files.h"
#include "model/import_run.h"
#include "model/own_messages.h"
#include "model/parked_work.h"
#include "model/players_state.h"
#include "model/scheduler_state.h"
#include "model/sequencer_state.h"

#include <cstdint>
#include <filesystem>
#include <functional>

namespace qorlum {

using time_source = std::function<std::int32_t()>;

// The system clock as a signed 32-bit count of seconds since 1970.
std::int32_t system_time();

struct program {
    explicit program(std::filesystem::path dir = ".", time_source clock_source = system_time);
    // The program's exit: the players let go of their files (the voice's, then the music's), so
    // a sound given up while it played goes now; then the disk import's parked work is discarded
    // (its temporary pieces deleted, the slots of its partial imports released), so none of it
    // outlives the process.
    ~program();
    program(const program&) = delete;
    program& operator=(const program&) = delete;

    const std::filesystem::path& directory() const { return store.directory(); }
    std::filesystem::path file(const std::filesystem::path& name) const {
        return directory() / name;
    }
    // Reads the time source into the clock snapshot.
    void update_clock() { clock_update(clock, time()); }

    time_source time;

    message_table messages{message_capacity};
    music_table background_music{background_music_capacity};
    music_table linked_music{linked_music_capacity};
    own_messages own; // which user messages the shop made, kept beside the state file
    audio_store store;

    settings_block settings;
    pack_info_block pack_info;
    reminder_block reminder;
    load_source_block load_source;

    clock_snapshot clock;
    scheduler_state scheduler;
    music_player music;
    voice_player voice;
    scratch_buffer scratch{};
    sequencer_state sequencer;

    import_run import;
    parked_work parked;
    disk_drives drives = disk_drives_from_environment(); // where disk packs are read

    bool first_run = false;
};

// At exit, and wherever a program's players must let go: the voice player's file, then the
// music player's, each handed back to the store (which deletes a sound given up meanwhile).
void close_players(program& p);

} // namespace qorlum
