// Making the sounds of a planned pack: each levelled and converted in blocks, either streamed
// into a pack file as it is made or gathered in memory for a set of disks. Both give every
// entry the id and length of its sound and store each distinct sound once.
#pragma once

#include "pack_manifest.h"

#include "pack/pack_writer.h"

#include <functional>

namespace qorlum::tool {

// A pack with all its samples in memory (for the disk set writer).
struct pack_contents {
    descriptor parts;
    std::vector<pack_sound> sounds;                 // each distinct sound once
    std::vector<std::filesystem::path> audio_files; // every audio file the manifest names
};

struct made_sound {
    const sound_job* job = nullptr;
    level_report report;
    std::uint32_t id = 0;
    bool stored_before = false; // the same samples were already in the pack
};

// Told of each sound as it is finished; and of progress through the current one.
struct make_observer {
    std::function<void(std::size_t job, std::size_t jobs)> starting;
    std::function<void(const made_sound&)> made;
    progress_fn progress;
};

struct made_pack {
    std::size_t sounds = 0; // stored in the pack
    std::uint64_t bytes = 0;
};

// Streams the pack into `output` (through a temporary file renamed over it at the end).
std::variant<made_pack, manifest_error>
make_pack_file(pack_plan& plan, const std::filesystem::path& output, const make_observer& observer);

std::variant<pack_contents, manifest_error> make_pack_contents(pack_plan& plan,
                                                               const make_observer& observer);

} // namespace qorlum::tool
