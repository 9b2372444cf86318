// The programme drawn as an SVG picture: time across with the clock under it, one lane for the
// music (filled to the music's gain, so each dip under a message shows) with each music's label
// where it starts, and one lane for the messages, each a bar from its first sample to its last
// with its name beside it. Written as text, so the tool needs no graphics library.
#pragma once

#include "programme_marks.h"

#include <cstdint>
#include <ostream>

namespace qorlum::render {

// The longest render a timeline draws, in seconds: a day.
inline constexpr std::int64_t max_timeline_seconds = 86400;

// `start` is the clock at the render's first sample (local time labels the axis); `samples`
// the render's length.
void write_timeline_svg(std::ostream& out, const programme_marks& marks, std::int32_t start,
                        std::int64_t samples);

} // namespace qorlum::render
