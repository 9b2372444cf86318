/*
 * Runs the programme as a chain of phases, each with a countdown in samples. buffer_fill renders
 * music and voice in chunks that end where the countdown does, and there calls event_step, whose
 * handler starts fades, opens or closes music or starts a message, then sets the next phase and
 * countdown. The usual round is MUSIC, DUCKING, MESSAGE and back to MUSIC. Shortly before a
 * message ends, the link of the next one decides whether the music stays, changes or stops.
 */
#include "playback/sequencer.h"

#include "model/program.h"
#include "playback/players.h"
#include "playback/scheduler.h"

#include <algorithm>

namespace qorlum {

namespace {

using enum sequencer_phase;

// Samples of the 11025-per-second output.
constexpr std::int32_t dip = 8820; // 0.8 s
constexpr std::int32_t one_second = 11025;
constexpr std::int32_t retry = 110250; // 10 s: how often to ask again while nothing is pending

bool message_chosen(const program& p) {
    return p.messages.valid_index(p.scheduler.current_message);
}

// Call only after message_chosen holds; the index is not checked here.
const mes_blk& pending(const program& p) {
    return p.messages.items[static_cast<std::size_t>(p.scheduler.current_message)];
}

// A pending message that was deleted or lost its audio since it was chosen is dropped.
bool pending_playable(const program& p) {
    return message_chosen(p) && pending(p).slot >= 0;
}

// The linked music record a message names, when it exists and has audio.
const mus_blk* linked_music_of(const program& p, const mes_blk& r) {
    if (r.music_link < 0 || !p.linked_music.valid_index(r.music_link)) {
        return nullptr;
    }
    const mus_blk& m = p.linked_music.items[static_cast<std::size_t>(r.music_link)];
    return m.slot >= 0 ? &m : nullptr;
}

bool keeps_music(std::int8_t link) {
    // The signed link is compared as an unsigned byte, so -1 is tested as 255.
    auto v = static_cast<std::uint8_t>(link);
    return v == link_keep_music || v == link_user_keep_music;
}

// A countdown of zero or less makes the next step run at once, at the same sample position.
void set_next(program& p, sequencer_phase next, std::int32_t countdown) {
    p.sequencer.state = next;
    p.sequencer.countdown = countdown;
}

// A newly opened music plays play_length samples before the first message over it starts.
void start_music(program& p, const mus_blk& r) {
    music_open(p, r);
    p.sequencer.repeats_left = r.repeat_count;
    // The dip takes half_dip samples before the voice enters, so it has to begin that much earlier
    // than play_length. If the file could not be opened the countdown still runs and the messages
    // go on over silence.
    set_next(p, MUSIC, add_wrapping(r.play_length, -half_dip));
}

void rise_to_level_then(program& p, sequencer_phase next, std::int32_t countdown) {
    music_fade(p, p.music.level, dip);
    set_next(p, next, countdown);
}

// Fade and countdown have the same length, so the music has faded out when the next phase replaces
// or closes it.
void fade_out_then(program& p, sequencer_phase next) {
    music_fade(p, 0, half_dip);
    set_next(p, next, half_dip);
}

void on_waiting(program& p) {
    choose_next_message(p);
    // Both outcomes wait ten seconds: a chosen message then gets its dip, otherwise the table is
    // asked again.
    set_next(p, message_chosen(p) ? MUSIC : WAITING, retry);
}

void on_music(program& p) {
    if (pending_playable(p)) {
        music_fade(p, p.music.duck_level, dip);
        set_next(p, DUCKING, half_dip);
    } else {
        set_next(p, WAITING, dip);
    }
}

void on_ducking(program& p) {
    // The message may have become unplayable during the countdown, so a replacement is sought
    // before the music is brought back up.
    if (!pending_playable(p)) {
        choose_next_message(p);
        if (!message_chosen(p)) {
            if (p.background_music.valid_index(p.scheduler.current_music)) {
                rise_to_level_then(p, WAITING, retry);
            } else {
                set_next(p, NEXT_MUSIC, retry);
            }
            return;
        }
    }
    const mes_blk& r = pending(p);
    voice_start(p, r);
    // The message starts halfway through the dip; the next step runs 0.4 s before its end.
    set_next(p, MESSAGE, add_wrapping(static_cast<std::int32_t>(r.length), -half_dip));
}

// Runs half_dip samples before the current message ends, while its voice is still being mixed. A
// fade-out started here therefore finishes with the message, and the next music or message begins
// right after it.
void on_message(program& p) {
    choose_next_message(p);
    if (!message_chosen(p)) {
        rise_to_level_then(p, WAITING, dip);
        return;
    }
    const std::int8_t link = pending(p).music_link;
    sequencer_state& s = p.sequencer;
    if (keeps_music(link)) {
        // With a repeat count of 3 and messages that keep the music, the values after each message
        // are 2, 1 and 0, so the third message is the last over this music.
        s.repeats_left = static_cast<std::int16_t>(s.repeats_left - 1);
        if (s.repeats_left > 0) {
            rise_to_level_then(p, MUSIC, p.scheduler.gap);
        } else {
            fade_out_then(p, NEXT_MUSIC);
        }
    } else if (link >= 0) {
        if (linked_music_of(p, pending(p)) != nullptr) {
            fade_out_then(p, LINKED_MUSIC);
        } else {
            // A linked music without audio: the current one goes on, for this message only.
            s.repeats_left = 1;
            rise_to_level_then(p, MUSIC, p.scheduler.gap);
        }
    } else {
        fade_out_then(p, NO_MUSIC);
    }
}

void on_next_music(program& p) {
    choose_next_music(p);
    if (p.background_music.valid_index(p.scheduler.current_music)) {
        start_music(p,
                    p.background_music.items[static_cast<std::size_t>(p.scheduler.current_music)]);
        return;
    }
    // No music qualifies: the pending message follows after a second of silence.
    music_close(p);
    // At 0, the next message that keeps the music counts down to -1 and so leads to another search
    // for music.
    p.sequencer.repeats_left = 0;
    set_next(p, DUCKING, one_second);
}

void on_linked_music(program& p) {
    // Looked up again because the message or its music may have changed during the fade-out; if
    // so, background music is chosen without delay.
    const mus_blk* linked = message_chosen(p) ? linked_music_of(p, pending(p)) : nullptr;
    if (linked != nullptr) {
        start_music(p, *linked);
    } else {
        set_next(p, NEXT_MUSIC, 0);
    }
}

void on_no_music(program& p) {
    music_close(p);
    p.sequencer.repeats_left = 0;
    set_next(p, DUCKING, 0);
}

// Called after the handler, so the state and countdown reported are the new ones, while `before`
// is the phase just left.
void report(program& p, bool start, sequencer_phase before) {
    const sequencer_state& s = p.sequencer;
    if (s.observer == nullptr) {
        return;
    }
    sequencer_event e;
    e.start = start;
    e.state = before;
    e.next_state = s.state;
    e.current_message = p.scheduler.current_message;
    e.current_music = p.scheduler.current_music;
    e.countdown = s.countdown;
    e.offset = start ? 0 : s.fill_offset;
    s.observer(s.observer_context, e);
}

} // namespace

const char* phase_name(sequencer_phase phase) {
    switch (phase) {
    case WAITING:
        return "WAITING";
    case MUSIC:
        return "MUSIC";
    case DUCKING:
        return "DUCKING";
    case MESSAGE:
        return "MESSAGE";
    case NEXT_MUSIC:
        return "NEXT_MUSIC";
    case LINKED_MUSIC:
        return "LINKED_MUSIC";
    case NO_MUSIC:
        return "NO_MUSIC";
    }
    return "?";
}

void playback_start(program& p) {
    const sequencer_phase before = p.sequencer.state;
    // The count is not a valid index, so the round-robin walk starts at entry 0; the same holds
    // for the messages below.
    p.scheduler.current_music = p.background_music.count;
    choose_next_music(p);
    p.scheduler.current_message = p.messages.count;
    choose_next_message(p);
    if (p.background_music.valid_index(p.scheduler.current_music)) {
        start_music(p,
                    p.background_music.items[static_cast<std::size_t>(p.scheduler.current_music)]);
    } else {
        set_next(p, DUCKING, dip);
    }
    if (!message_chosen(p)) {
        // Only the phase is replaced; the countdown set above stays and decides when a message is
        // next looked for.
        p.sequencer.state = WAITING;
    }
    report(p, true, before);
}

void event_step(program& p) {
    const sequencer_phase before = p.sequencer.state;
    switch (before) {
    case WAITING:
        on_waiting(p);
        break;
    case MUSIC:
        on_music(p);
        break;
    case DUCKING:
        on_ducking(p);
        break;
    case MESSAGE:
        on_message(p);
        break;
    case NEXT_MUSIC:
        on_next_music(p);
        break;
    case LINKED_MUSIC:
        on_linked_music(p);
        break;
    case NO_MUSIC:
        on_no_music(p);
        break;
    }
    report(p, false, before);
}

void buffer_fill(program& p, std::span<std::int16_t, fill_samples> out) {
    sequencer_state& s = p.sequencer;
    s.fill_offset = 0;
    // The chunk length below is taken from the countdown, so it must be positive before rendering
    // starts.
    while (s.countdown <= 0) {
        event_step(p);
    }
    std::int32_t at = 0;
    for (;;) {
        // With a countdown of 100 and more room than that, 100 samples are rendered, the step
        // runs, and the next chunk starts at sample 100.
        const std::int32_t k = std::min(fill_samples - at, s.countdown);
        std::span<std::int16_t> chunk =
            out.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(k));
        music_render(p, chunk); // overwrites
        voice_add(p, chunk);    // mixes in
        s.countdown -= k;
        // Time left on the countdown means the chunk was limited by the buffer, which is now full.
        if (s.countdown > 0) {
            break;
        }
        // The step takes effect from the sample after the one at which the countdown ran out.
        at += k;
        s.fill_offset = at;
        while (s.countdown <= 0) {
            event_step(p);
        }
        // When the countdown ends exactly with the buffer, the step has already run, with the
        // offset equal to fill_samples, and its effect is heard from the next fill.
        if (at >= fill_samples) {
            break;
        }
    }
    s.fill_offset = 0;
}

} // namespace qorlum
