#include "asrun/play_tracker.h"

#include "library/latin1_text.h"
#include "model/program.h"

#include <algorithm>
#include <cstdint>

namespace qorlum {

namespace {

using enum sequencer_phase;

constexpr std::int64_t samples_per_second = 11025;

// The record of the music that the music player has just opened, found by its slot.
const mus_blk* playing_music(const program& p) {
    for (const music_table* table : {&p.background_music, &p.linked_music}) {
        for (int i = 0; i < table->count; ++i) {
            const mus_blk& m = table->items[static_cast<std::size_t>(i)];
            if (m.slot >= 0 && m.slot == p.music.slot) {
                return &m;
            }
        }
    }
    return nullptr;
}

} // namespace

play_tracker::play_tracker() {
    plays_.reserve(8);
    finished_.reserve(8);
}

void play_tracker::begin(play_kind kind, const program& p, std::int64_t at,
                         const play_source& source) {
    tracked t;
    t.record.kind = kind;
    t.record.sequence = source.sequence;
    t.record.pack_note = source.pack_note;
    t.from = at;
    t.to = open_end;
    if (kind == play_kind::message) {
        const mes_blk& r = p.messages.items[static_cast<std::size_t>(p.scheduler.current_message)];
        t.record.id = r.id;
        t.record.name = latin1_to_utf8(r.name_text());
        t.record.slot = r.slot;
        t.to = at + static_cast<std::int64_t>(r.length);
    } else {
        const mus_blk* m = playing_music(p);
        t.record.id = m != nullptr ? m->id : 0;
        t.record.slot = p.music.slot;
    }
    plays_.push_back(std::move(t));
}

void play_tracker::end_open(play_kind kind, std::int64_t at) {
    for (tracked& t : plays_) {
        if (t.record.kind == kind && t.to > at) {
            t.to = std::max(at, t.from);
        }
    }
}

void play_tracker::step(const program& p, const sequencer_event& e, const play_source& source) {
    const std::int64_t at = fill_base_ + e.offset;
    if (e.state == DUCKING && e.next_state == MESSAGE) {
        // A message so short that the next one starts before its end is cut there.
        end_open(play_kind::message, at);
        if (p.voice.file && p.voice.remaining > 0 &&
            p.messages.valid_index(p.scheduler.current_message)) {
            begin(play_kind::message, p, at, source);
        }
    }
    const bool music_changes =
        e.start || e.state == NEXT_MUSIC || e.state == LINKED_MUSIC || e.state == NO_MUSIC;
    if (!music_changes) {
        return;
    }
    const bool opened = e.next_state == MUSIC || e.next_state == WAITING;
    if (e.start || opened || e.state == NO_MUSIC || e.next_state == DUCKING) {
        end_open(play_kind::music, at);
    }
    if ((e.start || opened) && p.music.file) {
        begin(play_kind::music, p, at, source);
    }
}

void play_tracker::pause_fill(std::int32_t samples) {
    const std::int64_t from = filled_;
    filled_ += samples;
    if (!gaps_.empty() && gaps_.back().second == from) {
        gaps_.back().second = filled_;
    } else {
        gaps_.emplace_back(from, filled_);
    }
    for (tracked& t : plays_) {
        if (t.to != open_end && t.to > from) {
            t.to += samples;
        }
    }
}

void play_tracker::finish(tracked& t, std::int64_t now) {
    play_record r = t.record;
    r.start = t.start_time.value_or(now);
    r.end = std::max(now, r.start);
    r.ended = t.cut.value_or(play_end::whole);
    // To the tenth, as the line keeps it, so the record told and the line read back agree.
    r.heard_seconds =
        static_cast<double>((t.heard * 10 + samples_per_second / 2) / samples_per_second) / 10;
    finished_.push_back(std::move(r));
}

void play_tracker::resolve(std::int64_t to, bool heard, play_end cut, std::int64_t now) {
    const std::int64_t from = resolved_;
    if (to <= from) {
        return;
    }
    resolved_ = to;
    // Audio filled but never handed to the device (queued when the output closed or the
    // player stopped) never reached anyone: a play that had not begun there is no play, or
    // begins where the programme goes on.
    const bool never_played = !heard && cut != play_end::output_lost;
    for (auto it = plays_.begin(); it != plays_.end();) {
        tracked& t = *it;
        if (never_played && !t.start_time && t.from < to) {
            // What of it was queued is skipped; the rest (the programme goes on from where the
            // fill was) is still to come, cut at its start.
            if (t.to <= to) {
                it = plays_.erase(it);
            } else {
                t.from = to;
                t.cut = cut;
                ++it;
            }
            continue;
        }
        const std::int64_t overlap = std::min(to, t.to) - std::max(from, t.from);
        if (t.from < to && !t.start_time) {
            t.start_time = now;
        }
        if (overlap > 0) {
            // Pause silence inside the play was heard as silence, not as the play.
            std::int64_t paused = 0;
            for (const auto& [a, b] : gaps_) {
                paused += std::max<std::int64_t>(
                    std::min({b, to, t.to}) - std::max({a, from, t.from}), 0);
            }
            if (paused > 0 && !t.cut) {
                t.cut = play_end::forced;
            }
            if (heard) {
                t.heard += overlap - paused;
            } else if (!t.cut) {
                t.cut = cut;
            }
        }
        if (t.to <= to) {
            finish(t, now);
            it = plays_.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(gaps_, [to](const auto& g) { return g.second <= to; });
}

void play_tracker::buffer_done(std::int32_t samples, std::int64_t now) {
    resolve(std::min(resolved_ + samples, filled_), !lost_, play_end::output_lost, now);
}

void play_tracker::output_closed(std::int64_t now) {
    resolve(filled_, false, play_end::forced, now);
}

void play_tracker::stop(std::int64_t now) {
    resolve(filled_, false, play_end::stop, now);
    for (tracked& t : plays_) {
        if (!t.start_time) {
            continue; // chosen but not yet begun
        }
        if (!t.cut) {
            t.cut = play_end::stop;
        }
        finish(t, now);
    }
    plays_.clear();
}

void play_tracker::silence(std::int64_t from, std::int64_t to) {
    play_record r;
    r.kind = play_kind::silence;
    r.start = from;
    r.end = std::max(from, to);
    r.ended = play_end::output_lost;
    finished_.push_back(std::move(r));
}

std::vector<play_record> play_tracker::take_finished() {
    std::vector<play_record> out;
    out.swap(finished_);
    finished_.reserve(8);
    return out;
}

} // namespace qorlum
