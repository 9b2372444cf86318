// The loudness report of a render: per minute the loudness (EBU R 128 integrated, in LUFS,
// through libebur128) of the music alone, of the music under speech and of the speech, over the
// whole render the same three and the speech-to-music ratio while messages play, and every
// stretch of silence longer than two seconds, which callers would take for a dead line.
//
// The meter is fed each buffer twice: as callers hear it (the mix) and as the music alone
// (the same programme with its voice muted), so the speech is the difference of the two. Which
// samples are speech is said by the messages' marks.
#pragma once

#include "programme_marks.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <vector>

namespace qorlum::render {

// Silence is a stretch whose samples all stay within this of zero (-60 dBFS) ...
inline constexpr int silence_threshold = 32;
// ... for longer than this many samples (two seconds).
inline constexpr std::int64_t silence_samples = 2 * 11025;

struct silence_mark {
    std::int64_t start = 0;
    std::int64_t length = 0;
};

class levels_meter {
public:
    // `start` is the clock at the render's first sample; minute lines go to `out` as each
    // minute is complete.
    levels_meter(std::ostream& out, std::int32_t start);
    ~levels_meter();
    levels_meter(const levels_meter&) = delete;
    levels_meter& operator=(const levels_meter&) = delete;

    // False when libebur128 could not set up its meters.
    bool ready() const;

    // The next samples from `at`; `messages` holds every message that starts before their end.
    void add(std::int64_t at, std::span<const std::int16_t> mix,
             std::span<const std::int16_t> music, const std::vector<message_mark>& messages);
    // The last minute, the whole render and the silences.
    void finish();

    const std::vector<silence_mark>& silences() const { return silences_; }

private:
    enum part { music_alone, under_speech, speech, part_count };
    struct meters;

    void feed(part which, std::span<const float> samples);
    void end_minute();

    std::ostream& out_;
    std::int32_t start_;
    std::unique_ptr<meters> meters_;
    std::int64_t minute_ = 0;
    std::size_t next_message_ = 0; // the first message that may still cover a sample to come
    std::int64_t quiet_from_ = 0;  // where the running stretch of silence began
    std::int64_t end_ = 0;         // samples added so far
    std::vector<silence_mark> silences_;
};

} // namespace qorlum::render
