// The players: the music player streams one music record, looping it and applying a gain that
// can fade linearly, and the voice player mixes one message on top. The sequencer opens, fades
// and starts them; its buffer fill renders them chunk by chunk.
//
// Rendering allocates nothing and reads each file sequentially; the only seek is the music's
// jump back to its loop start. Sums that leave the 16-bit range saturate at -32768..32767, and
// bytes a read could not deliver (a file shorter than its record says) are silence.
#pragma once

#include "library/records.h"

#include <cstdint>
#include <span>

namespace qorlum {

struct program;

// Opens the record's audio at its full level, without a fade, from the start of its file. When
// the file cannot be opened the player is silent and keeps its previous gains and loop points.
void music_open(program& p, const mus_blk& r);
void music_close(program& p);
// Fades from the gain as it is now (also in the middle of another fade) to `target`.
void music_fade(program& p, std::int16_t target, std::int16_t samples);
// Overwrites out (at most render_chunk samples) with the next samples of the music.
void music_render(program& p, std::span<std::int16_t> out);

void voice_start(program& p, const mes_blk& r);
// Mixes the next samples of the message into out (at most render_chunk samples); closes the
// message's file when it has been mixed to its end.
void voice_add(program& p, std::span<std::int16_t> out);

// Closing both players at exit is close_players (model/program.h), which the program's
// destructor calls.

} // namespace qorlum
