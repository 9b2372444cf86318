// Follows every play of a message and of a music from the buffer fill to the callers' ears.
//
// The sequencer's steps say where in the programme (in samples since the session started) a
// message or a music starts and ends; the device's done notices, which come one per buffer in
// the order the buffers were filled, say when each stretch of the programme was heard, or went
// unheard (the output lost, or closed with buffers still queued). A play is finished once the
// notices have passed its last sample; it then carries its start and end as heard and the
// seconds heard.
//
// Nothing here does I/O or allocates on the fill: the finished plays are taken by the idle pass.
// User-interface thread only.
#pragma once

#include "asrun/play_record.h"
#include "model/sequencer_state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qorlum {

struct program;

// What the installation holds while a play starts: the channel's applied sequence, or else
// the pack's note.
struct play_source {
    std::optional<std::uint64_t> sequence;
    std::string pack_note;
};

class play_tracker {
public:
    play_tracker();

    // The fill of one buffer begins / has ended; the steps in between run within it.
    void fill_begins() { fill_base_ = filled_; }
    void fill_ends(std::int32_t samples) { filled_ += samples; }
    // A buffer of silence while the programme is paused: it goes to the device but belongs to
    // no play, so the plays going on end that much later, heard that much less, cut by the
    // pause (a forced change).
    void pause_fill(std::int32_t samples);
    // One sequencer step (or the playback start) of the fill that is running.
    void step(const program& p, const sequencer_event& e, const play_source& source);

    // The device handed the oldest queued buffer of `samples` back at `now`: heard, or not when
    // the output is lost.
    void buffer_done(std::int32_t samples, std::int64_t now);
    void set_lost(bool lost) { lost_ = lost; }
    // The output closed with buffers queued (another device, the recorder took it): what they
    // held is never heard.
    void output_closed(std::int64_t now);
    // The player stops: the plays going on end now, cut by the stop.
    void stop(std::int64_t now);

    // A silence of the output from `from` to `to`, told when it ends; queued with the plays.
    void silence(std::int64_t from, std::int64_t to);

    // The plays finished since the last call, oldest first.
    std::vector<play_record> take_finished();
    bool has_finished() const { return !finished_.empty(); }

private:
    struct tracked {
        play_record record;
        std::int64_t from = 0;
        std::int64_t to = 0; // open_end while the end is not known yet
        std::int64_t heard = 0;
        std::optional<std::int64_t> start_time;
        std::optional<play_end> cut;
    };
    static constexpr std::int64_t open_end = INT64_MAX;

    void begin(play_kind kind, const program& p, std::int64_t at, const play_source& source);
    void end_open(play_kind kind, std::int64_t at);
    // Samples [resolved_, to) were heard or not at `now`; `cut` is why not.
    void resolve(std::int64_t to, bool heard, play_end cut, std::int64_t now);
    void finish(tracked& t, std::int64_t now);

    std::int64_t filled_ = 0; // samples filled since the session started
    std::int64_t fill_base_ = 0;
    std::int64_t resolved_ = 0; // samples before this one were heard or went unheard
    bool lost_ = false;
    std::vector<tracked> plays_; // at most a music and a message or two at a time
    // Stretches of pause silence not yet resolved, [from, to) in samples, oldest first.
    std::vector<std::pair<std::int64_t, std::int64_t>> gaps_;
    std::vector<play_record> finished_;
};

} // namespace qorlum
