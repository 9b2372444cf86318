#include "pack_fixture_support.h"

#include "core/library_support.h"

#include "import/pack_writer.h"
#include "library/bytes.h"

#include <cstdlib>
#include <string>

namespace qorlum::test {

namespace {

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

void write_wav(const std::filesystem::path& path, std::size_t frames) {
    std::vector<std::uint8_t> b(44 + frames);
    auto put = [&b](std::size_t at, const char* text) {
        for (std::size_t i = 0; text[i]; ++i) {
            b[at + i] = static_cast<std::uint8_t>(text[i]);
        }
    };
    put(0, "RIFF");
    store_u32(&b[4], static_cast<std::uint32_t>(36 + frames));
    put(8, "WAVEfmt ");
    store_u32(&b[16], 16);
    store_u16(&b[20], 1); // PCM
    store_u16(&b[22], 1); // mono
    store_u32(&b[24], 11025);
    store_u32(&b[28], 11025);
    store_u16(&b[32], 1);
    store_u16(&b[34], 8);
    put(36, "data");
    store_u32(&b[40], static_cast<std::uint32_t>(frames));
    for (std::size_t i = 0; i < frames; ++i) {
        b[44 + i] = static_cast<std::uint8_t>(128 + ((i * 7) % 64) - 32);
    }
    write_bytes(path, b);
}

} // namespace qorlum::test
