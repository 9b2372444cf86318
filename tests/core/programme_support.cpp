/*
 * Fills a program's tables and audio files by hand and records a run of the programme over them.
 * The add functions append an entry and return it by reference, so a test can adjust it in place,
 * while write_audio supplies the bytes of its slot. play then starts playback, fills buffer after
 * buffer and gathers the samples; the sequencer's events reach the same result through recorder,
 * installed as the observer for the length of the run.
 */
#include "programme_support.h"

#include "library/raw_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

namespace qorlum::test {

// dir is declared before p, so the directory exists before the program is built over it and is
// removed after the program has ended.
installation::installation() : p(dir.path(), [] { return test_now; }) {}

void installation::write_audio(int slot, std::span<const std::int8_t> bytes) {
    raw_file f = p.store.create_sound_file(slot);
    ASSERT_TRUE(f.is_open());
    ASSERT_TRUE(f.write_all({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
    p.store.mark_in_use(slot);
}

mes_blk& installation::add_message(std::int16_t slot, std::uint32_t length, std::uint8_t importance,
                                   std::int8_t music_link) {
    // The table must have room for one more entry. The raised count becomes the id, so the first
    // message has id 1 and the name "Message 1" at index 0.
    mes_blk& r = p.messages.items[static_cast<std::size_t>(p.messages.count++)];
    r = mes_blk{};
    r.id = static_cast<std::uint32_t>(p.messages.count);
    r.length = length;
    r.slot = slot;
    r.importance = importance;
    r.music_link = music_link;
    r.set_name("Message " + std::to_string(p.messages.count));
    return r;
}

mus_blk& installation::add_music(music_table& table, std::int16_t slot, std::uint32_t length,
                                 std::int32_t loop_start, std::int32_t play_length,
                                 std::uint8_t repeat_count, std::int8_t level_index,
                                 std::int8_t duck_index) {
    mus_blk& r = table.items[static_cast<std::size_t>(table.count++)];
    r = mus_blk{};
    r.id = 1000u + static_cast<std::uint32_t>(slot);
    r.length = length;
    r.slot = slot;
    r.loop_start = loop_start;
    r.play_length = play_length;
    r.repeat_count = repeat_count;
    r.level_index = level_index;
    r.duck_index = duck_index;
    return r;
}

std::vector<std::int8_t> constant_bytes(std::size_t n, std::int8_t value) {
    return std::vector<std::int8_t>(n, value);
}

std::int8_t pattern_byte(std::int64_t offset) {
    // The values run from -125 to 125. Neighbours differ by 37 or 38 modulo 251, and the quotient
    // shifts each block of 251 by one: offset 0 gives -125, offset 251 gives -124. The pattern
    // repeats after 251 * 251 = 63001 offsets.
    return static_cast<std::int8_t>((offset * 37 + offset / 251) % 251 - 125);
}

std::vector<std::int8_t> pattern_bytes(std::size_t n) {
    std::vector<std::int8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = pattern_byte(static_cast<std::int64_t>(i));
    }
    return v;
}

namespace {

struct recorder {
    programme* run = nullptr;
    std::int64_t base = 0;

    static void note(void* context, const sequencer_event& e) {
        auto& r = *static_cast<recorder*>(context);
        r.run->events.push_back({e.start ? 0 : r.base + e.offset, e.start, e.state, e.next_state,
                                 e.current_message, e.current_music, e.countdown});
    }
};

} // namespace

programme play(program& p, std::int64_t samples, const between_fills& between) {
    programme run;
    recorder rec{&run, 0};
    // Set before playback_start, so that events raised there are recorded too.
    p.sequencer.observer = &recorder::note;
    p.sequencer.observer_context = &rec;
    playback_start(p);
    std::array<std::int16_t, fill_samples> buffer{};
    run.out.reserve(static_cast<std::size_t>(samples));
    for (std::int64_t rendered = 0; rendered < samples; rendered += fill_samples) {
        if (between) {
            between(p, rendered);
        }
        rec.base = rendered;
        buffer_fill(p, buffer);
        // Only the samples are cut; the events of the last buffer are all kept, even those past
        // the requested length.
        auto keep =
            static_cast<std::size_t>(std::min<std::int64_t>(fill_samples, samples - rendered));
        run.out.insert(run.out.end(), buffer.begin(), buffer.begin() + static_cast<long>(keep));
    }
    // rec is local to this call, so the program must not keep a pointer to it.
    p.sequencer.observer = nullptr;
    p.sequencer.observer_context = nullptr;
    return run;
}

} // namespace qorlum::test
