// What a render notes of the programme as it unfolds, for the pictures and reports drawn from
// it: where each message plays, which music plays from where, and the music's gain. Positions
// are samples of the programme (11025 a second) from the start of the render.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qorlum::render {

struct message_mark {
    std::int64_t start = 0;
    std::int64_t end = 0; // exclusive: the message's last sample is end - 1
    int index = 0;        // in the message table
    std::string name;     // UTF-8
};

// A music that starts playing; `label` empty when the music player falls silent there.
struct music_mark {
    std::int64_t start = 0;
    std::string label;
};

// The music's gain (1024 is unity) once per buffer; 0 while no music sounds.
struct gain_mark {
    std::int64_t sample = 0;
    int gain = 0;
};

struct programme_marks {
    std::vector<message_mark> messages; // in order, never overlapping
    std::vector<music_mark> musics;     // in order
    std::vector<gain_mark> gains;       // in order
};

} // namespace qorlum::render
