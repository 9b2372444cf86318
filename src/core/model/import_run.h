// The one import run of the program: what a pack or disk import has open between its steps.
#pragma once

#include "library/audio_store.h"
#include "library/blklist.h"
#include "library/raw_file.h"
#include "library/state_blocks.h"
#include "model/own_messages.h"
#include "model/parked_work.h"
#include "pack/byte_source.h"
#include "pack/decoder_state.h"
#include "pack/pack_error.h"
#include "pack/pack_layout.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace qorlum {

// Whether a table entry or a parked record is of the sound an item header carries: the same
// identity, `id` and `length`, as two entries of one sound have.
template <class T> bool same_sound(const T& r, const item_header& h) {
    return r.id == h.id && r.length == h.length;
}

// A sound the import has finished decoding; `ok` is false when its stream checksum failed (it
// was then given to no entry).
struct completed_sound {
    std::uint32_t id = 0;
    std::uint32_t length = 0;
    int slot = -1;
    bool ok = false;
};

// What an import changes in the program before its first sound, as it was: a run that cannot
// write its audio puts it back.
struct import_snapshot {
    message_table messages;
    music_table background_music;
    music_table linked_music;
    pack_info_block pack_info;
    reminder_block reminder;
    parked_work parked; // the disk import's work parked by earlier runs
    own_messages own;
};

enum class output_mode : std::uint8_t { decode, copy };

enum class import_holder : std::uint8_t { none, load_dialog, request };

struct pack_check; // pack_file_import.cpp

struct import_run {
    import_input input; // pack file, disk audio file or temporary piece file

    raw_file output; // audio file of the store, or temporary piece file
    output_mode mode = output_mode::decode;
    int slot = -1;
    item_header header;
    decoder_state decoder;
    char next_disk_letter = 'a';
    std::int32_t piece_start = 0; // disks: bytes fed when the current input was opened
    // Pack file: while the whole pack is checked, a step at a time, the check and the
    // descriptor it will apply; then the items it found that the import has not started yet.
    std::shared_ptr<pack_check> check;
    std::size_t pack_items_left = 0;
    // The import has applied its descriptor (for a pack file, once the whole pack was checked):
    // from here on an end of the run is a stop, no longer a refusal that changed nothing.
    bool applied = false;
    std::array<std::uint8_t, import_block_size> in_block{};
    std::array<std::uint8_t, import_block_size> out_block{};

    // From the descriptor's application to the run's end: the program as it was, the slots
    // whose files the run has created or appended to (`continued`: appended to, as a partial
    // import of an earlier run, and not created afresh since), and the temporary pieces it has
    // parked.
    std::optional<import_snapshot> before;
    slot_set written{};
    slot_set continued{};
    std::array<bool, parked_records> parked_pieces{};

    // The pack file to import instead of "audpck.qor" in the two places the player looks; set
    // by the tools (`--pack FILE`), empty in the player. It is the user's own file and is
    // never deleted, whatever becomes of the import.
    std::filesystem::path pack_path;
    // Opens every file the import reads (pack, disk files, parked pieces): files, unless a
    // caller holding the bytes in memory serves them itself.
    source_opener open_source = open_file_source;
    // Why the last import was refused or stopped; `none` while it runs or when it went well.
    pack_error error = pack_error::none;
    // For a refusal with crowds_user_messages: the counts that did not fit together.
    int refused_pack_messages = 0;
    int refused_user_messages = 0;
    // For a refusal with sounds_missing: how many of the descriptor's sounds were lacking.
    int missing_sounds = 0;
    // The sounds this import has finished so far, and how many of them failed their checksum.
    int sounds_finished = 0;
    int sounds_failed = 0;
    // Told of every sound the import finishes, whether or not its checksum held.
    std::function<void(const completed_sound&)> on_sound_complete;
    // Told when any import ends, whoever ran it (the load dialog, the first run, a request):
    // whether its descriptor was applied, and `error` as it stands then (refused, stopped, or
    // none). A status that reports every import listens here.
    std::function<void(bool applied, pack_error error)> on_import_end;
    // Who may run imports on this program now: the window's load dialog for as long as it is
    // open, a request over the control socket for as long as its work lasts. Each takes it
    // only when nobody holds it, so two imports never interleave their steps on one run.
    import_holder holder = import_holder::none;
};

} // namespace qorlum
