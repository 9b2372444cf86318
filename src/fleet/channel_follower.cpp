/*
 * Drives the channel checks of a running player as a loop of host timers, worker jobs and posted
 * callbacks. A timer or a request reads the subscription and queues a job; its outcome is posted
 * back to the player's thread, which imports a ready pack, saves the result, sends a report and
 * arms the next check. `sub_` is set from the start of a check until `finish` clears it, and while
 * it is set no second check starts. Jobs carry copies of the subscription and the report, so the
 * mutex guards just the queue and the stop flag.
 */
#include "fleet/channel_follower.h"

#include "fleet/check_schedule.h"
#include "fleet/minisign.h"
#include "fleet/report_put.h"
#include "fleet/utc_text.h"
#include "library/latin1_text.h"
#include "session/now_playing.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <random>

namespace qorlum::fleet {

namespace {

std::int64_t epoch_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Each thread has its own generator, seeded once, so no lock is needed. The numbers serve to
// spread timers: `draw() % 60000` gives 0 to 59999 ms.
std::uint32_t draw() {
    static thread_local std::mt19937 gen{std::random_device{}()};
    return static_cast<std::uint32_t>(gen());
}

// The subscription's texts are converted to UTF-8 because nlohmann's `dump` throws on bytes that
// are not. A field with nothing to tell is null rather than absent, and so is the whole status
// without a subscription; a `last_check` of 0 counts as no check yet.
nlohmann::json subscription_status(const follow_view& v) {
    if (!v.sub) {
        return nullptr;
    }
    const subscription& s = *v.sub;
    nlohmann::json j{{"url", latin1_to_utf8(s.url)},
                     {"every", s.every},
                     {"last_check", s.last_check ? nlohmann::json(s.last_check) : nullptr},
                     {"last_result", latin1_to_utf8(s.last_result)},
                     {"last_error", s.last_error.empty()
                                        ? nlohmann::json(nullptr)
                                        : nlohmann::json(latin1_to_utf8(s.last_error))},
                     {"failures", s.failures},
                     {"applied_sequence", s.applied_sequence},
                     {"clock_offset", s.clock_offset},
                     {"checking", v.checking}};
    j["waiting"] = v.waiting ? nlohmann::json{{"sequence", v.waiting->sequence},
                                              {"go_live", v.waiting->go_live}}
                             : nlohmann::json(nullptr);
    const std::string skew = clock_skew_line(s.clock_offset);
    j["clock_skew"] = skew.empty() ? nlohmann::json(nullptr) : nlohmann::json(skew);
    return j;
}

} // namespace

// Up to three parts in a fixed order, joined by "; ": a waiting pack, the clock's skew, the last
// error. With the first and the last, the line reads "new messages (sequence 12) go live ...;
// channel check failing: ...".
std::string follow_notice(const follow_view& v) {
    std::string line;
    if (v.waiting) {
        line = "new messages (sequence " + std::to_string(v.waiting->sequence) + ") go live " +
               utc_text(v.waiting->go_live);
    }
    if (const std::string skew = v.sub ? clock_skew_line(v.sub->clock_offset) : std::string();
        !skew.empty()) {
        line += (line.empty() ? "" : "; ") + skew;
    }
    if (v.sub && !v.sub->last_error.empty()) {
        line +=
            (line.empty() ? "" : "; ") + std::string("channel check failing: ") + v.sub->last_error;
    }
    return line;
}

channel_follower::channel_follower(player_runtime& player, log_function log, int first_check_ms)
    : player_(player), host_(player.events()), dir_(player.state().directory()),
      log_(std::move(log)) {
    // A reading error is passed over here, as `start_check` reads the file again and logs it. The
    // applied sequence is set now so that plays made before the first check already carry it.
    if (auto loaded = load_subscription(dir_); auto* held = std::get_if<0>(&loaded)) {
        view_.sub = *held;
        if (held->has_value() && (*held)->applied_sequence > 0) {
            player_.session().plays().set_applied_sequence((*held)->applied_sequence);
        }
    }
    worker_ = std::thread([this] { work(); });
    if (control_service* control = player_.control()) {
        control->add_status(
            [this](nlohmann::json& s) { s["subscription"] = subscription_status(view_); });
        // The answer goes out before the check has run: "ok" says that it was asked for, and its
        // result shows later in the status.
        control->add_request("check", [this](const control_request&) {
            check_now();
            return nlohmann::json{{"ok", true}, {"exit", 0}};
        });
    }
    // A negative wait stands for the default: 2000 ms with nothing to play, otherwise 2000 to
    // 29999 ms.
    if (first_check_ms < 0) {
        first_check_ms =
            nothing_to_play(player_.state()) ? 2000 : 2000 + static_cast<int>(draw() % 28000);
    }
    arm(next_check, first_check_ms);
}

// The order matters. Clearing the flag first turns callbacks still queued on the host into no-ops,
// since they hold their own share of it. `stop_` is set under the mutex, so the worker cannot miss
// it between testing its condition and going to sleep. The join comes before the members go,
// because a running job still uses `http_` and `host_`.
channel_follower::~channel_follower() {
    *alive_ = false;
    host_.kill_timer(*this, next_check);
    host_.kill_timer(*this, go_live);
    host_.kill_timer(*this, report_due);
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    worker_.join(); // a transfer under way ends by its own timeouts
}

// `again_` is a flag and not a count: three requests during one check lead to one further check.
void channel_follower::check_now() {
    if (sub_) {
        again_ = true;
        return;
    }
    start_check();
}

void channel_follower::timer(int id) {
    host_.kill_timer(*this, id);
    if (id == report_due) {
        // The held report is taken out as it is sent, so it cannot go out twice.
        if (report_sub_) {
            send_report(*std::exchange(report_sub_, std::nullopt));
        }
        return;
    }
    // If a check is under way at the go-live time, this falls through to `check_now`, which has an
    // ordinary check follow it.
    if (id == go_live && !sub_) {
        // The pack waits here, checked: it goes live from the index it came with, and the
        // shops of a channel do not all ask the server at the same second.
        start_check(true);
        return;
    }
    check_now();
}

void channel_follower::arm(int id, std::int64_t ms) {
    // A host timer is periodic: it is killed when it fires and armed again after each check.
    const std::int64_t top = std::int64_t{7} * 24 * 3600 * 1000;
    // A time already past is negative and becomes 10 ms. A longer wait is cut to seven days,
    // 604800000 ms, which fits an int; a go-live timer cut this way fires early, and `checked`
    // arms it again if the pack still waits.
    host_.set_timer(*this, id, static_cast<int>(std::clamp<std::int64_t>(ms, 10, top)));
}

// Each way out either arms the next check or leaves that to `finish`; a new early return must do
// the same, or the checks stop.
void channel_follower::start_check(bool held_only) {
    auto loaded = load_subscription(dir_);
    if (auto* e = error_of(loaded)) {
        // A file this player cannot read is the shop's to mend; it is read again next time.
        if (read_error_ != e->what) {
            read_error_ = e->what;
            log_("the subscription cannot be read: " + e->what);
        }
        arm(next_check, retry_delay(1, draw()).count());
        return;
    }
    read_error_.clear();
    view_.sub = std::get<0>(loaded);
    if (!view_.sub) {
        view_.waiting.reset();      // unsubscribed: nothing waits any more
        arm(next_check, 60 * 1000); // a subscription made later is found within a minute
        return;
    }
    sub_ = view_.sub;
    at_go_live_ = held_only;
    view_.checking = true;
    // `finish` arms this timer again. Left running, it could fire during a long transfer or import
    // and ask for a needless second check.
    host_.kill_timer(*this, next_check);
    const std::int64_t now = epoch_ms() / 1000;
    to_worker([this, sub = *sub_, now, held_only, alive = alive_] {
        http_options options;
        options.ca = sub.ca ? std::optional<std::filesystem::path>(*sub.ca) : std::nullopt;
        if (!http_ || http_ca_ != options.ca) {
            http_ = std::make_unique<http_session>(options);
            http_ca_ = options.ca;
        }
        check_outcome outcome =
            check_channel(*http_, sub, dir_, default_pack_limit, now, held_only);
        // `alive` is tested on the player's thread, where the follower is also destroyed, so it
        // cannot go away between the test and the call.
        host_.post([this, alive, now, outcome = std::move(outcome)]() mutable {
            if (*alive) {
                checked(std::move(outcome), now);
            }
        });
    });
}

void channel_follower::checked(check_outcome outcome, std::int64_t now) {
    outcome_ = std::move(outcome);
    now_ = now;
    view_.waiting.reset();
    if (outcome_.state == check_state::waiting && outcome_.index) {
        view_.waiting = outcome_.index;
        // The go-live time is the server's: the shop's clock, corrected by the measured offset.
        const std::int64_t offset = outcome_.clock_offset.value_or(sub_ ? sub_->clock_offset : 0);
        // With a go-live at 1000 s, the shop's clock at 900 s and a correction of 40 s, the wait
        // is 1000000 - 900000 - 40000 + 200 = 60200 ms. The extra 200 ms put the timer just past
        // the second instead of just before it.
        arm(go_live,
            outcome_.index->go_live * 1000 - epoch_ms() - server_time(0, offset) * 1000 + 200);
    }
    // A ready pack is the one case that goes on: `sub_` stays set through the import, and
    // `import_answered` calls `finish` in the end.
    if (outcome_.state != check_state::ready) {
        finish();
        return;
    }
    // `follow_channel` makes a follower only for a player with a control service, and the import
    // relies on it.
    control_service* control = player_.control();
    control->run_own({"import", dir_.string(), "--pack", outcome_.pack_file.string()},
                     [this, alive = alive_](const nlohmann::json& answer) {
                         if (*alive) {
                             import_answered(answer);
                         }
                     });
}

void channel_follower::import_answered(const nlohmann::json& answer) {
    const std::string seq = std::to_string(outcome_.index->sequence);
    if (answer.value("ok", false)) {
        outcome_.state = check_state::applied;
        outcome_.line = "sequence " + seq + " is live";
        remove_other_downloads(dir_, {});
    } else {
        // The pack was whole by its hash and its survey: what failed is the installation's (its
        // room, its disk) or another import under way; the checked pack stays for the next check.
        std::string why = "the import failed";
        // An answer without an error object, or without a detail in it, keeps the general text.
        if (const auto e = answer.find("error"); e != answer.end() && e->is_object()) {
            why = e->value("detail", why);
        }
        outcome_.state = check_state::failed;
        outcome_.line = "the pack of sequence " + seq + " was not imported (" + why +
                        "); the next check tries again";
    }
    finish();
}

// `sub` refers into `sub_`, so the reset has to stay below its last use, the report included.
void channel_follower::finish() {
    subscription& sub = *sub_;
    const std::string before = sub.last_result;
    record_check(sub, outcome_, now_);
    // A failed save does not stop the rest: the view and the plays take the new state, while the
    // next check starts from what the file holds.
    if (!save_subscription(dir_, sub)) {
        log_("cannot save " + (dir_ / subscription_name).string() +
             "; the check is made again at the next one");
    }
    if (sub.last_result != before) {
        log_("channel: " + sub.last_result);
    }
    const std::string skew = clock_skew_line(sub.clock_offset);
    if (!skew.empty() && !std::exchange(skew_said_, true)) {
        log_("channel: " + skew);
    }
    skew_said_ = !skew.empty();
    view_.sub = sub;
    view_.checking = false;
    // The plays from now on carry the sequence the shop plays.
    player_.session().plays().set_applied_sequence(
        sub.applied_sequence > 0 ? std::optional(sub.applied_sequence) : std::nullopt);
    if (std::exchange(at_go_live_, false)) {
        // Every shop of the channel goes live at the same second: their reports go out spread
        // over the minute after it.
        report_sub_ = sub;
        arm(report_due, draw() % 60000);
    } else {
        report_sub_.reset(); // this report says more than one held back
        host_.kill_timer(*this, report_due);
        send_report(sub);
    }
    sub_.reset();
    // Armed even when another check was asked for: `start_check` then kills this timer, or arms it
    // anew if it finds no subscription to check.
    arm(next_check,
        delay_after_check(std::chrono::seconds(sub.every), sub.failures, draw()).count());
    if (std::exchange(again_, false)) {
        start_check();
    }
}

// Built on the player's thread, which owns the play log and the pack's details; the worker gets a
// copy. `now_` is the time the last check began, also for a report sent up to a minute later.
void channel_follower::send_report(const subscription& sub) {
    const shop_report report =
        report_for(sub, player_.state().pack_info, dir_, server_time(now_, sub.clock_offset),
                   counts_of(player_.session().plays().recent(now_)));
    to_worker([this, sub, report] {
        if (http_) {
            if (auto e = put_report(*http_, sub, report, dir_)) {
                (void)e; // the studio hears of this shop at its next report; the shop is fine
            }
        }
    });
}

// Jobs run in the order they are queued, so a report follows the check that made the http session
// it needs.
void channel_follower::to_worker(job j) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(j));
    }
    wake_.notify_one();
}

void channel_follower::work() {
    for (;;) {
        job j;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (stop_) {
                return;
            }
            j = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Run with the mutex released, so the player's thread can queue a job or ask for the stop
        // while a transfer takes its time.
        j();
    }
}

std::optional<std::string> follow_channel(player_runtime& player,
                                          channel_follower::log_function log,
                                          channel_follower** made) {
    if (player.control() == nullptr) {
        return "no control socket, so no channel is followed";
    }
    if (!fleet_init()) {
        return "no random source, so no channel is followed";
    }
    auto follower = std::make_unique<channel_follower>(player, std::move(log));
    // Read before the move below empties the pointer. The player owns the follower, and the
    // caller's pointer is good only as long as the player keeps it.
    if (made != nullptr) {
        *made = follower.get();
    }
    player.add_part(std::move(follower));
    return std::nullopt;
}

} // namespace qorlum::fleet
