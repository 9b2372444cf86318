/*
 * Keeps a programme sounding and its state saved, driven by idle passes, timers and device notices
 * that all land in one object. start() takes the lock, loads the state, starts playback and opens
 * the output. After that idle() refills the output and saves when dirty_ is set, so an edit just
 * changes p_ and marks it. An output that does not open goes through the retry timer, while a lost
 * one waits for a notice; both run the same silence tally, and closing the output ends it.
 */
#include "session/player_session.h"

#include "session/program_edits.h"

#include "dialogs/settings_rules.h"
#include "model/clock.h"
#include "model/program.h"
#include "playback/sequencer.h"
#include "recording/user_messages.h"

#include <algorithm>

namespace qorlum {

// The fill callback reaches plays_ and paused_, which are declared after output_ and so
// constructed later: it must not run before the constructor is done. The same order destroys
// plays_ before output_, so the destructor has to close the output itself.
player_session::player_session(program& p, sound_devices& devices, host& h, save_function save)
    : p_(p), devices_(devices), host_(h), save_(std::move(save)),
      output_(devices, p,
              [this](std::span<std::int16_t, fill_samples> out) {
                  // Paused, the programme does not move: silence goes out instead, which
                  // the as-run log counts to no play.
                  if (paused_) {
                      std::fill(out.begin(), out.end(), std::int16_t{0});
                      plays_.tracker().pause_fill(fill_samples);
                  } else {
                      plays_.tracker().fill_begins();
                      buffer_fill(p_, out);
                      plays_.tracker().fill_ends(fill_samples);
                  }
              }),
      output_retry_(h, *this, output_retry_timer), reminder_(h, *this, reminder_timer),
      save_retry_(h, *this, save_retry_timer), plays_(p) {}

player_session::~player_session() {
    // The plays going on end with the stop (a silence too), and every line is on the disk
    // before the exit. The front end may be half gone by now: it hears nothing of this.
    plays_.set_listeners({}, {});
    if (silence_.since && plays_.attached()) {
        plays_.tracker().silence(*silence_.since, p_.time());
    }
    plays_.stop();
    output_.close();
    flush();
}

std::optional<std::string> player_session::claim() {
    if (lock_) {
        return std::nullopt;
    }
    auto got = install_lock::acquire(p_.directory());
    if (auto* refused = std::get_if<lock_refusal>(&got)) {
        // Only a refusal without a system error, on a proper lock file, counts as another writer's
        // hold.
        held_elsewhere_ = refused->error == 0 && !refused->not_a_file;
        return refusal_text(p_.directory(), *refused);
    }
    lock_.emplace(std::move(std::get<install_lock>(got)));
    return std::nullopt;
}

// The lock comes first, so a refused start has loaded nothing into p_. The listener has to be set
// before this call: plays_ is handed its two callbacks here, and the reminder timer is armed here
// only if reminder_due is filled.
session_start player_session::start(std::optional<int> device_for_this_run) {
    if (auto refused = claim()) {
        return {*refused, held_elsewhere_, {}};
    }
    const state_load_report report = load_state_to_write(p_);
    dirty_ = false;
    if (device_for_this_run) {
        // While this is set, try_save() puts the index back for the length of each save.
        // remembered_output_ stays empty on this path, so the first save writes the stored
        // device's key.
        stored_output_ = p_.settings.output_device;
        p_.settings.output_device =
            static_cast<std::int8_t>(std::clamp(*device_for_this_run, -1, 127));
    } else {
        // The stored index follows the device it was chosen for, should a card plugged in since
        // the last run have moved that device to another place in the list.
        remembered_output_ = remembered_output(p_.directory());
        const int stored = p_.settings.output_device;
        const int checked =
            checked_output_device(stored, remembered_output_, output_keys(devices_));
        // With 1 stored and the device now at row 2, the setting becomes 2 before the output
        // opens, and the mark has a following idle pass save it.
        if (checked != stored) {
            p_.settings.output_device = static_cast<std::int8_t>(checked);
            mark_dirty();
        }
    }
    plays_.set_listeners(listener_.play_ended, listener_.play_log_health);
    plays_.attach();
    playback_start(p_);
    open_output();
    if (listener_.reminder_due) {
        reminder_.start(reminder_check_ms);
    }
    return {{}, false, report};
}

void player_session::load_read_only() {
    load_state(p_);
    dirty_ = false;
}

// A failure is reported once, here; the attempts that follow run in retry_output(), which stays
// quiet until one succeeds. The silence counts from this first failure.
void player_session::open_output() {
    if (output_.open(*this)) {
        return;
    }
    output_retry_.start(output_retry_ms);
    silence_begins();
    if (listener_.output_failed) {
        listener_.output_failed();
    }
}

void player_session::close_output() {
    // The tracker has to hear of the closing while the output still counts as open. Clearing
    // output_lost_ further down lets a loss on the next handle be noticed.
    if (output_.is_open()) {
        plays_.tracker().output_closed(p_.time());
    }
    plays_.tracker().set_lost(false);
    output_.close();
    output_retry_.stop();
    output_lost_ = false;
    silence_ends();
}

void player_session::silence_begins() {
    const std::int64_t now = p_.time();
    silence_.begin(now, local_midnight(now));
}

void player_session::silence_ends() {
    const std::int64_t now = p_.time();
    // The tracker gets the span before silence_.end() clears it. A silence from 1000 to 1012
    // within one day is logged with those two times and adds 12 seconds to the tally.
    if (silence_.since) {
        plays_.tracker().silence(*silence_.since, now);
    }
    silence_.end(now, local_midnight(now));
}

std::int64_t player_session::silent_seconds_today() const {
    const std::int64_t now = p_.time();
    return silence_.today(now, local_midnight(now));
}

void player_session::retry_output() {
    // Stopped first, so each failed attempt waits the full output_retry_ms before the next. A
    // suspended session leaves it stopped, as resume_output() makes its own attempt.
    output_retry_.stop();
    if (suspended_) {
        return;
    }
    if (!output_.open(*this)) {
        output_retry_.start(output_retry_ms);
        return;
    }
    silence_ends();
    if (listener_.output_back) {
        listener_.output_back();
    }
}

bool player_session::idle() {
    output_.idle_refill();
    // An armed retry holds the save back until timer() disarms it and wakes the host.
    if (dirty_ && !save_retry_.armed()) {
        try_save();
    }
    plays_.idle();
    return false;
}

bool player_session::try_save() {
    // A device played on for this run only is not the one stored.
    const std::int8_t playing = p_.settings.output_device;
    if (stored_output_) {
        p_.settings.output_device = *stored_output_;
    }
    const int id = p_.settings.output_device;
    const std::string key = id >= 0 ? devices_.output_key(id) : std::string();
    // Nothing remembered differs from every key, an empty one included, so a save without a known
    // key always writes one.
    const bool new_key = remembered_output_ != key;
    const save_outcome outcome = save_change(p_, new_key ? std::optional(key) : std::nullopt, save_,
                                             key_after_failed_state::kept);
    // A key written before the state failed stays on the disk, so it is remembered now and the
    // next attempt writes the state alone. After key_failed the key is tried again too.
    if (new_key && outcome != save_outcome::key_failed) {
        remembered_output_ = key;
    }
    // Whatever the outcome, the playing device is back before a listener runs.
    p_.settings.output_device = playing;
    const bool saved = outcome == save_outcome::saved;
    if (saved) {
        dirty_ = false;
        // The listener hears changes, not attempts: failed, failed, saved gives one false and one
        // true.
        if (save_failing_) {
            save_failing_ = false;
            if (listener_.save_result) {
                listener_.save_result(true);
            }
        }
        return true;
    }
    // The change stays marked; the next idle pass after the pause tries again. A disk that is
    // full now may have room in a few seconds, and trying on every pass would spin the disk.
    save_retry_.start(save_retry_ms);
    if (!save_failing_) {
        save_failing_ = true;
        if (listener_.save_result) {
            listener_.save_result(false);
        }
    }
    return false;
}

// Pays no heed to the retry timer, so it tries at once even in the pause after a failed save.
bool player_session::flush() {
    return !dirty_ || try_save();
}

void player_session::rate_message(int index, rotation_rate r) {
    if (p_.messages.valid_index(index)) {
        apply_rate(p_.messages.items[static_cast<std::size_t>(index)], r, p_.clock);
    }
    mark_dirty();
}

void player_session::commit_message(int index, const mes_blk& edited) {
    // The qualified name is needed: inside the class a plain commit_message finds the member,
    // which would call itself.
    if (qorlum::commit_message(p_, index, edited)) {
        mark_dirty();
    }
}

int player_session::new_user_message() {
    const int index = add_user_message(p_);
    if (index >= 0) {
        mark_dirty();
    }
    return index;
}

bool player_session::delete_message(int index) {
    if (!qorlum::delete_message(p_, index)) {
        return false;
    }
    mark_dirty();
    return true;
}

bool player_session::commit_recording(int index, const recorded_audio& audio) {
    const bool bound = bind_recording(p_, index, audio);
    // Marked whatever bind_recording() returned, since a refused index still gives the recording
    // up.
    mark_dirty();
    return bound;
}

void player_session::set_level(std::uint8_t level) {
    // The capped value goes on to the device: a level of 140 is stored as 100, and the volume is
    // worked out from 100.
    const std::uint8_t stored = set_on_hold_level(p_, level);
    if (p_.settings.output_device >= 0) {
        devices_.set_output_volume(p_.settings.output_device, output_volume(stored));
    }
    mark_dirty();
}

// Without the reset, try_save() would write the earlier index over this choice. While suspended
// only the index changes, and resume_output() opens the new device.
void player_session::set_output_device(int id) {
    stored_output_.reset(); // chosen now, so stored from now on
    set_output_device_index(p_, id);
    mark_dirty();
    close_output();
    if (!suspended_) {
        open_output();
    }
}

device_lists player_session::devices() const {
    device_lists lists;
    for (int i = 0; i < devices_.output_count(); ++i) {
        lists.outputs.push_back(devices_.output_name(i));
    }
    for (int i = 0; i < devices_.input_count(); ++i) {
        lists.inputs.push_back(devices_.input_name(i));
    }
    return lists;
}

void player_session::set_paused(bool paused) {
    if (paused == paused_) {
        return;
    }
    // Set before the reopening, so buffers filled from then on already follow it. With no output
    // open the flag alone changes, and the fill callback reads it once one opens.
    paused_ = paused;
    if (output_.is_open()) {
        close_output();
        open_output();
    }
}

void player_session::set_record_devices(std::int8_t input, std::int8_t output) {
    p_.settings.record_input_device = input;
    p_.settings.record_output_device = output;
    mark_dirty();
}

void player_session::suspend_output() {
    suspended_ = true;
    close_output();
}

void player_session::resume_output() {
    // Without a suspension the output may be open already or its retry armed, so a stray call must
    // not open it again.
    if (!suspended_) {
        return;
    }
    suspended_ = false;
    open_output();
}

void player_session::check_reminder() {
    // The listener returns only when the user has seen the text; with the timer off meanwhile, it
    // cannot bring up a second box.
    reminder_.stop();
    reminder_block& r = p_.reminder;
    // The new due time is in place before the listener runs, so a check made meanwhile goes by it.
    // An interval of 604800 seconds goes through due_after(), one of 86400 gives time_never.
    if (p_.clock.now > r.reminder_due) {
        // An interval of a day or less means the reminder is shown once.
        r.reminder_due =
            r.reminder_interval > 86400 ? due_after(p_.clock.now, r.reminder_interval) : time_never;
        mark_dirty();
        if (listener_.reminder_due) {
            listener_.reminder_due(text_of(r.reminder_text));
        }
    }
    // The next check comes 25 seconds after the box was dismissed.
    if (listener_.reminder_due) {
        reminder_.start(reminder_check_ms);
    }
}

void player_session::notice(const wave_notice& n) {
    switch (n.kind) {
    case notice_kind::output_done:
        // A notice with another handle is not counted as a played buffer, yet
        // output_.buffer_done() still gets it.
        if (n.handle == output_.handle() && output_.is_open()) {
            plays_.tracker().buffer_done(fill_samples, p_.time());
        }
        output_.buffer_done(n.handle, n.header);
        break;
    case notice_kind::output_lost:
        // The flag makes a repeated notice do nothing, so tally and listener see one loss. No
        // retry timer is armed: recovery arrives as output_back for the same handle.
        if (n.handle == output_.handle() && !output_lost_) {
            output_lost_ = true;
            plays_.tracker().set_lost(true);
            silence_begins();
            if (listener_.output_lost) {
                listener_.output_lost();
            }
        }
        break;
    case notice_kind::output_back:
        if (n.handle == output_.handle() && output_lost_) {
            output_lost_ = false;
            plays_.tracker().set_lost(false);
            silence_ends();
            if (listener_.output_back) {
                listener_.output_back();
            }
        }
        break;
    case notice_kind::input_data:
        break;
    }
}

void player_session::timer(int id) {
    switch (id) {
    case output_retry_timer:
        retry_output();
        break;
    case reminder_timer:
        check_reminder();
        break;
    case save_retry_timer:
        // Must come before the wake, because idle() skips the save while this timer is armed.
        save_retry_.stop();
        host_.wake(); // the idle pass that follows saves
        break;
    default:
        break;
    }
}

} // namespace qorlum
