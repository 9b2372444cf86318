#include "playback/level_table.h"
#include "playback/players.h"
#include "playback/sample_math.h"

#include "model/program.h"

#include <algorithm>
#include <cassert>

namespace qorlum {

namespace {

// Reads up to `count` bytes of a file into `dst`; whatever the file did not deliver is silence.
void read_or_silence(raw_file& file, std::int8_t* dst, std::size_t count) {
    std::size_t got = file.read({reinterpret_cast<std::uint8_t*>(dst), count});
    for (std::size_t i = got; i < count; ++i) {
        dst[i] = 0;
    }
}

// The loop jump: the only seek of the render path. A loop start the file cannot seek to (a
// negative one from a bad record) fails, and the player is then silent for the rest of the
// render rather than playing whatever follows in the file.
bool loop_jump(music_player& m) {
    if (!m.file.seek(m.loop_start)) {
        return false;
    }
    m.position = m.loop_start;
    return true;
}

// Fills src with the next source bytes: on to the loop end, then from the loop start again, as
// often as the render needs. An empty loop stretch (loop start at or past the loop end) is read
// straight on from the loop start for the rest of the render.
void read_looping(music_player& m, std::span<std::int8_t> src) {
    const auto n = static_cast<std::int64_t>(src.size());
    std::int64_t filled = 0;
    for (;;) {
        const std::int64_t rest = n - filled;
        if (m.position >= m.loop_end) {
            if (!loop_jump(m)) {
                std::fill(src.begin() + filled, src.end(), std::int8_t{0});
                m.position = m.loop_end; // the next render tries the jump again
                return;
            }
            if (m.loop_start >= m.loop_end) {
                read_or_silence(m.file, src.data() + filled, static_cast<std::size_t>(rest));
                m.position = add_wrapping(m.position, static_cast<std::int32_t>(rest));
                return;
            }
        }
        if (rest == 0) {
            return;
        }
        const std::int64_t take = std::min(rest, std::int64_t{m.loop_end} - m.position);
        read_or_silence(m.file, src.data() + filled, static_cast<std::size_t>(take));
        filled += take;
        m.position = static_cast<std::int32_t>(m.position + take);
    }
}

inline std::int16_t scaled(std::int8_t s, std::int32_t gain) {
    return saturate16((s * gain) >> 3);
}

void apply_gain(music_player& m, std::span<const std::int8_t> src, std::span<std::int16_t> out) {
    const auto n = static_cast<std::int32_t>(src.size());
    std::int32_t i = 0;
    if (m.ramp > 0) {
        // The step comes from the rounded gain at the start of every render, so a fade spread
        // over several renders ends close to its target, not always on it.
        std::int32_t acc = m.gain * 256;
        const std::int32_t step = static_cast<std::int16_t>(m.target - m.gain) * 256 / m.ramp;
        const std::int32_t fading = std::min<std::int32_t>(m.ramp, n);
        for (; i < fading; ++i) {
            out[i] = scaled(src[i], acc >> 8);
            acc += step;
        }
        m.gain = static_cast<std::int16_t>((acc + 128) >> 8);
        m.ramp = static_cast<std::int16_t>(m.ramp < n ? 0 : m.ramp - n);
    }
    for (; i < n; ++i) {
        out[i] = scaled(src[i], m.gain);
    }
}

} // namespace

void music_open(program& p, const mus_blk& r) {
    music_close(p);
    music_player& m = p.music;
    m.slot = r.slot;
    m.file = p.store.open_for_playback(r.slot);
    if (!m.file) {
        return;
    }
    m.level = level_gain(r.level_index);
    m.duck_level = level_gain(r.duck_index);
    m.loop_start = r.loop_start;
    m.loop_end = static_cast<std::int32_t>(r.length);
    m.ramp = 0;
    m.gain = m.target = m.level;
    m.position = 0;
}

void music_close(program& p) {
    music_player& m = p.music;
    if (m.file) {
        p.store.close_playback(m.slot, m.file);
    }
}

void music_fade(program& p, std::int16_t target, std::int16_t samples) {
    p.music.target = target;
    p.music.ramp = samples;
}

void music_render(program& p, std::span<std::int16_t> out) {
    assert(out.size() <= p.scratch.size());
    music_player& m = p.music;
    if (!m.file) {
        std::fill(out.begin(), out.end(), std::int16_t{0});
        return;
    }
    std::span<std::int8_t> src(p.scratch.data(), out.size());
    read_looping(m, src);
    apply_gain(m, src, out);
}

} // namespace qorlum
