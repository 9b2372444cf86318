/*
 * Turns the sequencer's steps into finished plays and hands them on. observe() feeds every step to
 * the tracker; idle() and stop() later call write(), which takes the finished plays, queues them
 * for the file, adds them to the recent tally, tells the listeners and flushes. Nothing is
 * recorded or written before attach().
 */
#include "asrun/play_log.h"

#include "library/latin1_text.h"
#include "model/program.h"

#include <chrono>
#include <cstdint>

namespace qorlum {

namespace {

std::int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

play_log::play_log(program& p) : p_(p), file_(p.directory()) {}

play_log::~play_log() {
    // The earlier observer is put back only while this one is still in place; one set later is not
    // overwritten.
    if (attached_ && p_.sequencer.observer == &observe) {
        p_.sequencer.observer = chained_;
        p_.sequencer.observer_context = chained_context_;
    }
}

void play_log::attach() {
    if (attached_) {
        return;
    }
    attached_ = true;
    chained_ = p_.sequencer.observer;
    chained_context_ = p_.sequencer.observer_context;
    p_.sequencer.observer = &observe;
    p_.sequencer.observer_context = this;
    note_ = p_.pack_info.note;
    source_.pack_note = latin1_to_utf8(text_of(note_));
    // Once, before the programme starts: later plays are added as they are written.
    const std::int64_t now = p_.time();
    // The tally starts from what the files hold from the first recent midnight on, with no upper
    // end.
    for (const play_record& r :
         read_play_log(p_.directory(), first_recent_midnight(now), INT64_MAX).plays) {
        recent_.add(r);
    }
}

const day_tally& play_log::recent(std::int64_t now) {
    recent_.forget_before(first_recent_day(now));
    return recent_;
}

void play_log::observe(void* context, const sequencer_event& e) {
    auto* log = static_cast<play_log*>(context);
    log->tracker_.step(log->p_, e, log->source_);
    if (log->chained_ != nullptr) {
        log->chained_(log->chained_context_, e);
    }
}

void play_log::write(bool force) {
    // Listeners hear of a play once it is queued, before the flush, so a disk that refuses does
    // not silence them.
    for (const play_record& r : tracker_.take_finished()) {
        file_.add(r);
        recent_.add(r);
        if (played_) {
            played_(r);
        }
        if (watcher_) {
            watcher_(r);
        }
    }
    const log_change change = file_.flush(steady_ms(), p_.time(), force);
    if (change != log_change::none && health_) {
        const log_health& h = file_.health();
        health_(h.writing, h.writing ? "the as-run log is written again (" +
                                           std::to_string(h.dropped) + " plays lost meanwhile)"
                                     : h.trouble + "; the programme plays on, the as-run log "
                                                   "waits and is tried again every 5 seconds");
    }
}

void play_log::idle() {
    if (!attached_) {
        return;
    }
    // A pack imported since brings its note with it; the copy is made here, off the fill, and
    // only when the stored note changed.
    if (p_.pack_info.note != note_) {
        // Kept in its stored form, so the idle pass compares plain arrays and converts the text
        // only after a change.
        note_ = p_.pack_info.note;
        source_.pack_note = latin1_to_utf8(text_of(note_));
    }
    if (tracker_.has_finished() || file_.has_waiting()) {
        write(false);
    }
}

void play_log::stop() {
    if (!attached_) {
        return;
    }
    // Ending the plays still going on comes first: write() takes only finished ones and would miss
    // them. The forced flush then ignores both the retry delay and the sync interval.
    tracker_.stop(p_.time());
    write(true);
}

} // namespace qorlum
