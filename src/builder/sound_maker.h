// Making one sound of a pack on a worker: its audio file read, levelled and converted a block
// at a time (sound_levels.h) and encoded as it comes into an anonymous spool file, so a sound
// of any length needs the memory of a few blocks and the pack can be written later, in its
// manifest's order.
#pragma once

#include "built_sound.h"
#include "pack_manifest.h"

#include <functional>
#include <variant>

namespace qorlum::builder {

// `advanced` is told the seconds of audio done since it was last told.
std::variant<built_sound, signal::audio_error>
make_built_sound(const sound_job& job, const std::filesystem::path& spool_dir,
                 const std::function<void(double)>& advanced);

} // namespace qorlum::builder
