// Laying a pack out as a set of disks, as a producer ships one: every disk carries the
// descriptor files ("mes.dat" for the message part, "mus.dat" for the music part, each with
// its checksum byte) and audio files "a.aud", "b.aud", ..., each one item header and one piece
// of a sound. The pieces of a sound may lie on several disks, in any file of any disk.
//
// Every disk carries every part, so whichever disk is read first already knows which sounds
// are awaited.
#pragma once

#include "pack/descriptor.h"
#include "pack/pack_writer.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qorlum {

// At most this many audio files per disk: the letters a to z.
inline constexpr std::size_t max_disk_audio_files = 26;

// A sound as it travels: its compressed stream followed by the stream checksum byte.
struct disk_sound {
    std::uint32_t id = 0;
    std::uint32_t length = 0; // samples
    std::vector<std::uint8_t> data;
};
disk_sound disk_sound_of(const pack_sound& sound);

// Bytes [begin, end) of a sound's data. A piece starting after 0 has `piece_offset` begin.
struct disk_piece {
    std::size_t sound = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
};
// Per disk, its pieces in the order of its audio files.
using disk_plan = std::vector<std::vector<disk_piece>>;

// The sounds laid end to end and cut at the given positions (ascending, in bytes of the whole
// run): one disk more than there are cuts. A cut right before a stream checksum byte moves one
// byte on, since the piece that completes a sound holds its checksum.
disk_plan plan_by_cuts(std::span<const disk_sound> sounds, std::span<const std::size_t> cuts);
// The cuts that fill `disks` disks with as near equal shares of the audio as bytes allow.
std::vector<std::size_t> even_cuts(std::span<const disk_sound> sounds, int disks);

struct disk_file {
    std::string name;
    std::vector<std::uint8_t> bytes;
};
using disk_image = std::vector<disk_file>;

// The files of each disk. Nothing when the descriptor has no part, a part needs more than
// 4094 bytes, a list holds more entries than its table, a disk would need more than 26 audio
// files, or a piece is empty, out of its sound or ends right before its sound's checksum byte.
std::optional<std::vector<disk_image>>
lay_out_disk_set(const descriptor& d, std::span<const disk_sound> sounds, const disk_plan& plan);

} // namespace qorlum
