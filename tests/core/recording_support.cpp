/*
 * Supplies recording tests with made-up input and runs it through telephone processing. Segments
 * become 16-bit samples, which are written low byte first to the temporary recording in the
 * store's directory. The processing object is then stepped until it leaves the running state, and
 * its outcome is copied into one plain result that outlives it.
 */
#include "recording_support.h"

#include "library_support.h"
#include "recording/temp_recording.h"

#include <cstdlib>

namespace qorlum::test {

std::vector<std::int16_t> signal_of(const std::vector<segment>& segments) {
    std::vector<std::int16_t> out;
    for (const segment& s : segments) {
        // The phase restarts at 0 for each segment, so a change of peak begins at a zero crossing
        // when the segment before it had whole periods.
        const int n = s.blocks * processing_block + s.extra;
        for (int i = 0; i < n; ++i) {
            // Period 16: 0, peak/4, .., peak, .., 0, .., -peak, ..
            const int phase = i % 16;
            // Runs 0..4..0..-4..-1 over a period: phase 6 gives 2, phase 13 gives -3.
            const int step = phase < 8 ? (phase < 4 ? phase : 8 - phase)
                                       : -(phase < 12 ? phase - 8 : 16 - phase);
            const int v =
                step == 4 || step == -4 ? (step > 0 ? s.peak : -s.peak) : s.peak * step / 4;
            // Only the positive side needs the clamp: peak 32768 gives 32767 at the top but a true
            // -32768 at the bottom.
            out.push_back(static_cast<std::int16_t>(v > 32767 ? 32767 : v));
        }
    }
    return out;
}

level_histogram histogram_for_gain(int gain) {
    level_histogram h{};
    switch (gain) {
    case 1024:
        h[1 + level_bin_offset] = 100;
        break;
    case 3636:
        h[-10 + level_bin_offset] = 100;
        break;
    default:
        break; // empty: 32767
    }
    return h;
}

void write_recording(const std::filesystem::path& file, const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> bytes;
    for (std::int16_t s : samples) {
        bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
    }
    write_bytes(file, bytes);
}

processing_run process(audio_store& store, const std::vector<std::int16_t>& samples,
                       const level_histogram& h) {
    const auto rec = store.directory() / temp_recording_name;
    write_recording(rec, samples);
    telephone_processing proc(store, rec, h);
    processing_run run;
    run.started = proc.start();
    while (proc.state() == processing_state::running) {
        proc.step();
        ++run.steps;
    }
    run.state = proc.state();
    run.reason = proc.reason();
    run.audio = proc.result();
    run.written = proc.written();
    // Without a valid slot, or if its file can't be read, `file` stays empty.
    if (valid_slot(run.audio.slot)) {
        if (auto bytes = read_bytes(store.path_of(run.audio.slot))) {
            run.file.assign(bytes->begin(), bytes->end());
        }
    }
    return run;
}

} // namespace qorlum::test
