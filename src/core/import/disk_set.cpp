/*
 * Builds the files of a disk set in stages: sounds are encoded with their checksum, a plan assigns
 * byte ranges of them to disks, and the plan is written out as files. A plan names sounds by
 * index, so the same sounds in the same order must go to even_cuts, plan_by_cuts and
 * lay_out_disk_set. The last stage takes a plan from any source and therefore checks each piece
 * itself.
 */
#include "import/disk_set.h"

#include "import/disk_descriptor.h"
#include "model/disk_files.h"
#include "pack/pack_layout.h"
#include "pack/stream_encoder.h"

#include <algorithm>

namespace qorlum {

namespace {

// A descriptor file: the part and its checksum byte.
std::optional<disk_file> descriptor_file(const char* name, std::vector<std::uint8_t> part) {
    // The checksum byte counts toward the limit, so a part that fills the limit by itself is
    // refused.
    if (part.size() + 1 > max_disk_descriptor_size) {
        return std::nullopt;
    }
    part.push_back(checksum(part));
    return disk_file{name, std::move(part)};
}

bool valid_piece(std::span<const disk_sound> sounds, const disk_piece& piece) {
    // Tested first, because the next line indexes with it.
    if (piece.sound >= sounds.size()) {
        return false;
    }
    // With 10 bytes of data an end of 8 or 10 passes; an end of 9 is refused, as it would leave
    // only byte 9, the checksum, for a later piece.
    const std::size_t size = sounds[piece.sound].data.size();
    // The last stream byte and the checksum byte after it stay together.
    return piece.begin < piece.end && piece.end <= size && piece.end + 1 != size;
}

// Checks neither the sound index nor the letter: the caller must have run valid_piece and kept
// `index` below max_disk_audio_files.
disk_file audio_file(std::span<const disk_sound> sounds, const disk_piece& piece,
                     std::size_t index) {
    const disk_sound& s = sounds[piece.sound];
    disk_file f{disk_audio_name(static_cast<char>(first_disk_letter + index)).string(), {}};
    byte_writer out(f.bytes);
    // The length is that of the whole sound even when the file holds one piece; the offset tells
    // where the piece belongs.
    encode_item_header({s.id, s.length, static_cast<std::int32_t>(piece.begin)}, out);
    out.bytes(s.data.data() + piece.begin, piece.end - piece.begin);
    return f;
}

} // namespace

disk_sound disk_sound_of(const pack_sound& sound) {
    disk_sound s{sound.id, static_cast<std::uint32_t>(sound.samples.size()),
                 encode_stream(sound.samples)};
    s.data.push_back(checksum(s.data));
    return s;
}

disk_plan plan_by_cuts(std::span<const disk_sound> sounds, std::span<const std::size_t> cuts) {
    std::vector<std::size_t> starts; // of each sound in the whole run
    std::size_t total = 0;
    for (const disk_sound& s : sounds) {
        starts.push_back(total);
        total += s.data.size();
    }
    std::vector<std::size_t> at(cuts.begin(), cuts.end());
    for (std::size_t& c : at) {
        for (std::size_t i = 0; i < sounds.size(); ++i) {
            const std::size_t size = sounds[i].data.size();
            // With sounds of 10 and 6 bytes, a cut at 9 becomes 10, the start of the second sound.
            // A cut moves at most once, since the size test keeps a one-byte sound from pushing it
            // further.
            if (size >= 2 && c == starts[i] + size - 1) {
                ++c;
            }
        }
    }
    // Both the binary search and the walk over the cuts below need ascending order. Equal cuts are
    // allowed and leave an empty disk between them.
    std::sort(at.begin(), at.end());
    // The disk of a byte: how many cuts lie at or before it.
    const auto disk_of = [&](std::size_t x) {
        return static_cast<std::size_t>(std::upper_bound(at.begin(), at.end(), x) - at.begin());
    };
    disk_plan plan(cuts.size() + 1);
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        const std::size_t first = starts[i];
        const std::size_t last = first + sounds[i].data.size();
        std::size_t begin = first;
        // Sounds of 10 and 6 bytes cut at 4 and 12 give disk 0 bytes 0 to 4 of the first sound,
        // disk 1 its bytes 4 to 10 and bytes 0 to 2 of the second, and disk 2 the second's bytes 2
        // to 6.
        for (std::size_t c : at) {
            if (c > begin && c < last) {
                plan[disk_of(begin)].push_back({i, begin - first, c - first});
                begin = c;
            }
        }
        // What follows the last cut inside the sound; a sound without data adds no piece.
        if (last > begin) {
            plan[disk_of(begin)].push_back({i, begin - first, last - first});
        }
    }
    return plan;
}

std::vector<std::size_t> even_cuts(std::span<const disk_sound> sounds, int disks) {
    std::size_t total = 0;
    for (const disk_sound& s : sounds) {
        total += s.data.size();
    }
    std::vector<std::size_t> cuts;
    for (int k = 1; k < disks; ++k) {
        // Multiplying before dividing keeps the rounding from adding up: 17 bytes on 3 disks are
        // cut at 5 and 11, not at 5 and 10.
        cuts.push_back(total * static_cast<std::size_t>(k) / static_cast<std::size_t>(disks));
    }
    return cuts;
}

std::optional<std::vector<disk_image>>
lay_out_disk_set(const descriptor& d, std::span<const disk_sound> sounds, const disk_plan& plan) {
    if ((!d.messages && !d.music) || !fits_tables(d)) {
        return std::nullopt;
    }
    disk_image descriptors;
    const auto add = [&](const char* name, auto write, const auto& part) {
        std::vector<std::uint8_t> bytes;
        byte_writer out(bytes);
        write(out, part);
        auto f = descriptor_file(name, std::move(bytes));
        if (f) {
            descriptors.push_back(std::move(*f));
        }
        return f.has_value();
    };
    if ((d.messages && !add(disk_messages_name, write_message_part, *d.messages)) ||
        (d.music && !add(disk_music_name, write_music_part, *d.music))) {
        return std::nullopt;
    }
    std::vector<disk_image> disks;
    for (const auto& pieces : plan) {
        if (pieces.size() > max_disk_audio_files) {
            return std::nullopt;
        }
        // Starts from a copy of the descriptor files, so a disk without pieces still carries them.
        disk_image image = descriptors;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            if (!valid_piece(sounds, pieces[k])) {
                return std::nullopt;
            }
            image.push_back(audio_file(sounds, pieces[k], k));
        }
        disks.push_back(std::move(image));
    }
    return disks;
}

} // namespace qorlum
