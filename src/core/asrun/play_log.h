// `play_log`: the as-run log of one playing installation, as the player session keeps it: the
// tracker on the buffer fill, the sequencer's steps and the device's notices, and the month
// files that the idle pass writes the finished plays to.
//
// It hooks itself into the program's sequencer observer while it is attached (an observer set
// before keeps being called), and unhooks when it goes. User-interface thread only.
#pragma once

#include "asrun/asrun_file.h"
#include "asrun/play_summary.h"
#include "asrun/play_tracker.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qorlum {

struct program;

class play_log {
public:
    // A finished play, as it is queued for the file; the log's health changing, in one line.
    using play_function = std::function<void(const play_record&)>;
    using health_function = std::function<void(bool writing, const std::string& line)>;

    explicit play_log(program& p);
    ~play_log();
    play_log(const play_log&) = delete;
    play_log& operator=(const play_log&) = delete;

    // From now on the sequencer's steps are followed; before the playback starts.
    void attach();
    void set_keep_months(int months) { file_.set_keep_months(months); }
    void set_applied_sequence(std::optional<std::uint64_t> sequence) {
        source_.sequence = sequence;
    }
    void set_listeners(play_function played, health_function health) {
        played_ = std::move(played);
        health_ = std::move(health);
    }

    // Who else hears of each finished play (the control socket's watchers); empty: nobody.
    void set_watcher(play_function watcher) { watcher_ = std::move(watcher); }

    play_tracker& tracker() { return tracker_; }
    // The idle pass: the finished plays go to the file, which syncs at most once a second.
    void idle();
    // The player stops: the plays going on end, everything is written and synced.
    void stop();

    const log_health& health() const { return file_.health(); }
    // The plays and silences of the recent days (recent_days, today included) as the log holds
    // them: read from the files at attach, kept up to date with every play written since.
    const day_tally& recent(std::int64_t now);
    bool attached() const { return attached_; }

private:
    static void observe(void* context, const sequencer_event& e);
    void write(bool force);

    program& p_;
    play_tracker tracker_;
    asrun_file file_;
    play_source source_;
    std::array<char, 64> note_{}; // the pack's note as stored, when source_ was made
    day_tally recent_;
    play_function played_;
    health_function health_;
    play_function watcher_;
    bool attached_ = false;
    sequencer_observer chained_ = nullptr;
    void* chained_context_ = nullptr;
};

} // namespace qorlum
