/*
 * Mixes a message stored as one byte per sample into 16-bit sound already in the output buffer.
 * voice_start sets the file and length that successive voice_add calls use up.
 */
#include "playback/players.h"
#include "playback/sample_math.h"

#include "model/program.h"

#include <cassert>

namespace qorlum {

namespace {

void voice_close(program& p) {
    if (p.voice.file) {
        p.store.close_playback(p.voice.slot, p.voice.file);
    }
}

} // namespace

void voice_start(program& p, const mes_blk& r) {
    voice_player& v = p.voice;
    // Closing needs the old file's slot, so it comes before v.slot changes.
    voice_close(p);
    v.remaining = static_cast<std::int32_t>(r.length);
    v.slot = r.slot;
    v.file = p.store.open_for_playback(r.slot);
}

void voice_add(program& p, std::span<std::int16_t> out) {
    assert(out.size() <= p.scratch.size());
    voice_player& v = p.voice;
    if (!v.file || v.remaining <= 0) {
        return;
    }
    const auto n = static_cast<std::int32_t>(out.size());
    // With 5000 samples left and buffers of 4096, the first call leaves 904; the second adds those
    // and closes the file.
    const bool ends = n >= v.remaining;
    const auto count = static_cast<std::size_t>(ends ? v.remaining : n);
    // Bytes a short file did not deliver are silence, which adds nothing.
    std::size_t got = v.file.read({reinterpret_cast<std::uint8_t*>(p.scratch.data()), count});
    for (std::size_t i = 0; i < got; ++i) {
        out[i] = saturate16(out[i] + p.scratch[i] * 128);
    }
    if (ends) {
        p.store.close_playback(v.slot, v.file);
    } else {
        v.remaining -= n;
    }
}

} // namespace qorlum
