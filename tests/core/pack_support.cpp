/*
 * Builds import packs in memory from hand-made descriptors and drives a program through importing
 * them. From a descriptor, sounds_of picks the distinct sounds and audio_item encodes each;
 * items_of joins the results, and frame_pack puts the header, descriptor and checksum in front of
 * them. import_all and begin_checked then run the import, the first to its end and the second only
 * through the check of the pack. The noise is seeded from id and length, so calling sounds_of
 * again gives the very samples the pack carries.
 */
#include "pack_support.h"

#include <algorithm>
#include <utility>

#include "import/pack_import.h"
#include "library/bytes.h"

#include <atomic>
#include <fstream>
#include <random>
#include <unistd.h>

namespace qorlum::test {

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
}

bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<std::string, bytes> files_in(const std::filesystem::path& dir) {
    std::map<std::string, bytes> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            out[entry.path().filename().string()] = read_file(entry.path());
        }
    }
    return out;
}

// The descriptor's size goes into a signed 16-bit field, so it must not exceed 32767 bytes. The
// checksum covers the descriptor alone, not the four header bytes or the items.
bytes frame_pack(std::uint8_t part_flags, std::span<const std::uint8_t> descriptor_bytes,
                 std::span<const std::uint8_t> items) {
    bytes out;
    out.reserve(4 + descriptor_bytes.size() + 1 + items.size());
    byte_writer w(out);
    w.u8(0x48);
    w.u8(part_flags);
    w.i16(static_cast<std::int16_t>(descriptor_bytes.size()));
    w.bytes(descriptor_bytes.data(), descriptor_bytes.size());
    w.u8(checksum(descriptor_bytes));
    w.bytes(items.data(), items.size());
    return out;
}

bytes audio_item(const pack_sound& sound) {
    bytes out;
    byte_writer w(out);
    write_audio_item(w, sound);
    return out;
}

std::vector<pack_sound> sounds_of(const descriptor& d) {
    std::vector<pack_sound> sounds;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
    // Id and length together make a sound distinct: one id with two lengths gives two sounds. The
    // seed wraps in 32 bits; id 2 with length 100 gives 2 * 31 + 100 = 162.
    const auto add = [&](std::uint32_t id, std::uint32_t length) {
        if (std::find(seen.begin(), seen.end(), std::pair(id, length)) == seen.end()) {
            seen.emplace_back(id, length);
            sounds.push_back({id, random_samples(length, id * 31 + length)});
        }
    };
    if (d.messages) {
        for (const mes_blk& m : d.messages->messages) {
            add(m.id, m.length);
        }
        for (const mus_blk& m : d.messages->linked_music) {
            add(m.id, m.length);
        }
    }
    if (d.music) {
        for (const mus_blk& m : d.music->background_music) {
            add(m.id, m.length);
        }
    }
    return sounds;
}

bytes items_of(const descriptor& d) {
    bytes out;
    for (const pack_sound& sound : sounds_of(d)) {
        const bytes item = audio_item(sound);
        out.insert(out.end(), item.begin(), item.end());
    }
    return out;
}

std::vector<std::int8_t> speech_samples() {
    bytes raw = read_file(std::filesystem::path(QORLUM_TEST_DATA) / "speech.aud");
    return std::vector<std::int8_t>(raw.begin(), raw.end());
}

std::vector<std::int8_t> random_samples(std::size_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    // Drawn as int because the standard does not define this distribution for 8-bit types; the
    // range keeps the cast below exact.
    std::uniform_int_distribution<int> dist(-128, 127);
    std::vector<std::int8_t> out(n);
    for (auto& s : out) {
        s = static_cast<std::int8_t>(dist(gen));
    }
    return out;
}

mes_blk message(std::uint32_t id, std::uint32_t length, const std::string& name) {
    mes_blk m;
    m.id = id;
    m.length = length;
    m.set_name(name);
    m.importance = 72;
    m.wait_count = 1;
    return m;
}

mus_blk music(std::uint32_t id, std::uint32_t length) {
    mus_blk m;
    m.id = id;
    m.length = length;
    m.repeat_count = 1;
    return m;
}

pack_program::pack_program(const std::filesystem::path& dir, std::int32_t now)
    : p(dir, [now] { return now; }) {
    p.load_source.source_kind = source_pack_file;
}

bool import_all(program& p) {
    if (begin_import(p)) {
        // A false step means finished or stopped alike, so the result is read from the error.
        while (import_step(p)) {
        }
    }
    return p.import.error == pack_error::none;
}

bool begin_checked(program& p) {
    if (!begin_import(p)) {
        return false;
    }
    // The loop ends as soon as check is empty, without taking the step after it; a false step
    // while check is still set means the pack did not pass.
    while (p.import.check) {
        if (!import_step(p)) {
            return false;
        }
    }
    return true;
}

bytes bytes_of(std::span<const std::int8_t> samples) {
    return bytes(reinterpret_cast<const std::uint8_t*>(samples.data()),
                 reinterpret_cast<const std::uint8_t*>(samples.data()) + samples.size());
}

} // namespace qorlum::test
