// A sound made for a pack and kept aside until the pack is written: its level report, the
// digest of its samples (its default id) and its encoded stream in a file, either a spooled
// file of this build or an entry of the sound cache. Packs copy the stream, so a sound that
// several packs use is made once and a pack is assembled in its manifest's order whatever
// order the workers finished in.
#pragma once

#include "sound_recipe.h"
#include "spool_file.h"

#include "pack/pack_stream_writer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

namespace qorlum::tool {

struct built_sound {
    sound_survey survey;
    level_report report;
    sample_digest digest;
    std::uint32_t length = 0;
    spool_file file; // the stream lies at [stream_offset, stream_offset + stream_size)
    std::uint64_t stream_offset = 0;
    std::uint64_t stream_size = 0;
    bool from_cache = false;
};

// Hands `size` bytes of `file` from `offset` to `each`, a piece at a time; false when the file
// ends early or `each` says false.
bool read_pieces(const spool_file& file, std::uint64_t offset, std::uint64_t size,
                 const std::function<bool(std::span<const std::uint8_t>)>& each);

// The same for a built sound's stream.
inline bool read_stream(const built_sound& sound,
                        const std::function<bool(std::span<const std::uint8_t>)>& each) {
    return read_pieces(sound.file, sound.stream_offset, sound.stream_size, each);
}

} // namespace qorlum::tool
