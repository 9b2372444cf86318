#include "session/now_playing.h"

#include "model/program.h"
#include "model/sequencer_state.h"

#include <algorithm>

namespace qorlum {

namespace {

using enum sequencer_phase;

constexpr std::int32_t samples_per_second = 11025;

std::string message_name(const mes_blk& m) {
    std::string name = m.name_text();
    return name.empty() ? "unnamed message" : name;
}

// The message whose audio the voice player reads. A message replaced by an import while it was
// spoken goes on to its end without a record of its own.
std::string spoken_message(const program& p) {
    if (!p.voice.file || p.voice.remaining <= 0) {
        return {};
    }
    for (const mes_blk& m : p.messages.entries()) {
        if (m.slot == p.voice.slot) {
            return message_name(m);
        }
    }
    return "unnamed message";
}

const mes_blk* pending_message(const program& p) {
    if (!p.messages.valid_index(p.scheduler.current_message)) {
        return nullptr;
    }
    const mes_blk& m = p.messages.items[static_cast<std::size_t>(p.scheduler.current_message)];
    // The sequencer drops a pending message that lost its audio.
    return m.slot >= 0 ? &m : nullptr;
}

// Samples until the pending message starts, from the steps still ahead of it.
std::optional<std::int32_t> samples_to_pending(const program& p, const mes_blk& m) {
    const std::int32_t countdown = std::max<std::int32_t>(p.sequencer.countdown, 0);
    switch (p.sequencer.state) {
    case MUSIC:
        return countdown + half_dip; // the dip, then the message
    case DUCKING:
    case NO_MUSIC:
        return countdown;
    case LINKED_MUSIC:
        // The linked music plays its play length before the message over it starts.
        if (m.music_link >= 0 && p.linked_music.valid_index(m.music_link)) {
            const mus_blk& music = p.linked_music.items[static_cast<std::size_t>(m.music_link)];
            if (music.slot >= 0) {
                return countdown + std::max<std::int32_t>(music.play_length, 0);
            }
        }
        return std::nullopt;
    case WAITING:
    case MESSAGE:
    case NEXT_MUSIC:
        return std::nullopt;
    }
    return std::nullopt;
}

void add_unit(std::string& out, std::int64_t n, const char* unit) {
    if (!out.empty()) {
        out += ' ';
    }
    out += std::to_string(n) + ' ' + unit + (n == 1 ? "" : "s");
}

} // namespace

now_playing now_playing_of(const program& p) {
    now_playing n;
    n.music = static_cast<bool>(p.music.file);
    n.message = spoken_message(p);
    // While a message is spoken the sequencer's choice is that message itself until the step
    // near its end chooses the one after it.
    if (p.sequencer.state != MESSAGE && p.sequencer.state != WAITING) {
        if (const mes_blk* m = pending_message(p)) {
            n.next = message_name(*m);
            n.next_in = samples_to_pending(p, *m);
        }
    }
    return n;
}

bool nothing_to_play(const program& p) {
    const auto holds_audio = [](const auto& entry) { return entry.slot >= 0; };
    return std::none_of(p.messages.entries().begin(), p.messages.entries().end(), holds_audio) &&
           std::none_of(p.background_music.entries().begin(), p.background_music.entries().end(),
                        holds_audio);
}

bool pack_out_of_date(const program& p, std::optional<std::int32_t> reminded_due) {
    const std::int32_t due = p.reminder.reminder_due;
    return p.clock.now > due || (reminded_due && *reminded_due == due);
}

std::string countdown_words(std::int32_t samples) {
    const std::int64_t seconds =
        (std::max<std::int64_t>(samples, 0) + samples_per_second - 1) / samples_per_second;
    if (seconds == 0) {
        return "now";
    }
    std::string out;
    if (seconds >= 3600) {
        add_unit(out, seconds / 3600, "hour");
        if (seconds % 3600 / 60 != 0) {
            add_unit(out, seconds % 3600 / 60, "minute");
        }
    } else if (seconds >= 60) {
        add_unit(out, seconds / 60, "minute");
        if (seconds % 60 != 0) {
            add_unit(out, seconds % 60, "second");
        }
    } else {
        add_unit(out, seconds, "second");
    }
    return "in " + out;
}

std::string status_text(const now_playing& n, const player_trouble& t) {
    std::string out = "On Hold Messages\n";
    out += "Playing: ";
    if (!n.message.empty()) {
        out += n.music ? "music and " + n.message : n.message;
    } else {
        out += n.music ? "music" : "nothing";
    }
    if (!n.next.empty()) {
        out += "\nNext: " + n.next;
        if (n.next_in) {
            out += ", " + countdown_words(*n.next_in);
        }
    } else if (n.message.empty()) {
        out += "\nNext: no message is due";
    }
    if (t.output_retrying) {
        out += "\nThe sound output does not open; trying again every 5 seconds";
    }
    if (t.output_lost) {
        out += "\nThe sound output was lost; the callers hear nothing until it is back";
    }
    if (t.save_failing) {
        out += "\nThe changes could not be saved; trying again";
    }
    if (t.pack_out_of_date) {
        out += "\nThe messages are out of date";
    }
    if (t.log_failing) {
        out += "\nThe record of what played cannot be written; the sound plays on";
    }
    return out;
}

std::string brief_status(const now_playing& n) {
    if (!n.message.empty()) {
        return n.message;
    }
    return n.music ? "music" : std::string();
}

} // namespace qorlum
