/*
 * Makes deterministic test inputs: a complete pack in memory, and small PCM WAV files on disk. For
 * the pack, generated sounds come first, message and music blocks take their id and length from
 * them, and the pack writer joins the descriptor and the sounds. Both WAV writers turn their
 * samples into data bytes and share one function that puts the header in front and writes the
 * file. Nothing random or shared is involved, so equal arguments give equal bytes.
 */
#include "pack_fixture_support.h"

#include "core/library_support.h"

#include "library/bytes.h"
#include "pack/pack_writer.h"

#include <cstdlib>
#include <string>

namespace qorlum::test {

namespace {

// Noise seeded by the id, so different sounds differ but each is repeatable; the unsigned product
// wraps by design. The top byte divided by 4 gives 0 to 63 and i % 64 adds 0 to 63, so the largest
// sample is 126 and fits int8_t.
pack_sound sound(std::uint32_t id, std::size_t n) {
    pack_sound s{id, {}};
    std::uint32_t x = id;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        s.samples.push_back(static_cast<std::int8_t>((x >> 24) / 4 + (i % 64)));
    }
    return s;
}

mes_blk message(const pack_sound& s, const char* name) {
    mes_blk m;
    m.id = s.id;
    m.length = static_cast<std::uint32_t>(s.samples.size());
    m.set_name(name);
    m.importance = 72;
    m.music_link = -1;
    return m;
}

mus_blk music(const pack_sound& s) {
    mus_blk m;
    m.id = s.id;
    m.length = static_cast<std::uint32_t>(s.samples.size());
    m.repeat_count = 1;
    return m;
}

} // namespace

std::vector<std::uint8_t> whole_pack() {
    const std::vector<pack_sound> sounds{sound(11, 3000), sound(12, 5000), sound(13, 4000),
                                         sound(14, 6000)};
    // The blocks refer to the sounds by id, so each entry of sounds has to back one block: 0 and 1
    // the messages, 2 the linked music, 3 the background music.
    descriptor d;
    d.messages.emplace();
    d.messages->messages = {message(sounds[0], "Welcome"), message(sounds[1], "Hours")};
    d.messages->linked_music = {music(sounds[2])};
    d.music.emplace();
    d.music->background_music = {music(sounds[3])};
    auto pack = build_pack(d, sounds);
    if (!pack) {
        std::abort(); // the fixture itself is wrong
    }
    return *pack;
}

namespace {

// A PCM WAV file around `data`, which holds whole frames of `channels` samples of `bits` each.
void write_pcm_wav(const std::filesystem::path& path, std::uint32_t rate, std::uint16_t channels,
                   std::uint16_t bits, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> b(44);
    auto put = [&b](std::size_t at, const char* text) {
        for (std::size_t i = 0; text[i]; ++i) {
            b[at + i] = static_cast<std::uint8_t>(text[i]);
        }
    };
    // Bytes in one frame: 2 channels of 16 bits give 2 * 16 / 8 = 4.
    const auto block = static_cast<std::uint16_t>(channels * bits / 8);
    put(0, "RIFF");
    // The RIFF size leaves out its own 8 leading bytes, so it is the 44-byte header less 8 plus
    // the data: 4000 data bytes give 4036.
    store_u32(&b[4], static_cast<std::uint32_t>(36 + data.size()));
    put(8, "WAVEfmt ");
    store_u32(&b[16], 16);
    store_u16(&b[20], 1); // PCM
    store_u16(&b[22], channels);
    store_u32(&b[24], rate);
    store_u32(&b[28], rate * block);
    store_u16(&b[32], block);
    store_u16(&b[34], bits);
    put(36, "data");
    store_u32(&b[40], static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    write_bytes(path, b);
}

} // namespace

void write_wav(const std::filesystem::path& path, std::size_t frames) {
    std::vector<std::uint8_t> data(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        // Unsigned 8-bit audio rests at 128. The sawtooth runs from 96 (i = 0) to 159 (i = 9,
        // where 63 % 64 is 63).
        data[i] = static_cast<std::uint8_t>(128 + ((i * 7) % 64) - 32);
    }
    write_pcm_wav(path, 11025, 1, 8, data);
}

void write_wav_16(const std::filesystem::path& path, std::uint32_t rate, std::uint16_t channels,
                  const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> data(2 * samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The cast keeps the bit pattern, so -2 is stored as 65534.
        store_u16(&data[2 * i], static_cast<std::uint16_t>(samples[i]));
    }
    write_pcm_wav(path, rate, channels, 16, data);
}

} // namespace qorlum::test
