// Making the pack of a plan: a pack file written from sounds made beforehand (built_sound.h),
// in the order of the plan's jobs, or the sounds made one after the other and gathered in
// memory for a set of disks. Both give every entry the id and length of its sound and store
// each distinct sound once.
#pragma once

#include "built_sound.h"
#include "pack_manifest.h"

#include "pack/pack_writer.h"

#include <functional>

namespace qorlum::builder {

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
    bool from_cache = false;    // taken from the sound cache, not made in this build
};

// Told of each sound as it is finished; and of progress through the current one.
struct make_observer {
    std::function<void(std::size_t job, std::size_t jobs)> starting;
    std::function<void(const made_sound&)> made;
    progress_fn progress;
};

struct made_pack {
    std::size_t sounds = 0;     // stored in the pack
    std::size_t from_cache = 0; // of them, taken from the sound cache
    std::uint64_t bytes = 0;
};

// Writes the pack into `output` (through a temporary file renamed over it at the end) from
// `sounds`, the made sound of each job of the plan in its order. `observer.made` is told of
// each in that order.
std::variant<made_pack, manifest_error> write_pack_file(pack_plan& plan,
                                                        std::span<const built_sound* const> sounds,
                                                        const std::filesystem::path& output,
                                                        const make_observer& observer);

// A job's audio that could not be read or converted, as the build's error.
manifest_error audio_failure(const sound_job& job, const signal::audio_error& err);

std::variant<pack_contents, manifest_error> make_pack_contents(pack_plan& plan,
                                                               const make_observer& observer);

} // namespace qorlum::builder
