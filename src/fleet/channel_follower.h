// `channel_follower`: the running player's side of its channel. It checks the installation's
// subscription every interval (with the spread, backing off after failures) on a worker thread
// of its own, which owns the http_session, so the sound never waits for the network; the
// outcome comes back to the player's thread through host::post. A pack waiting for its go-live
// time arms a host timer; at go-live (at once when it has passed) the pack is imported through
// the control service's own import, the whole-pack, copy-on-write one a socket import and the
// load dialog use, stepped one block per idle pass between refills. Then this player, the
// installation's only writer while it runs, records the check in subscription.json, and the
// worker puts the shop's report.
//
// The subscription is read again before every check, so one made or changed beside the running
// player (subscribe, unsubscribe) counts from the next check on. The control request "check"
// (what `fetch DIR` sends beside a running player) checks now; the status gains a
// "subscription" field.
//
// Made once the control service listens; user-interface thread only but for the worker. The
// worker ends (its transfer given up) before the follower does.
#pragma once

#include "fleet/channel_check.h"
#include "fleet/subscription.h"
#include "runtime/player_runtime.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace qorlum::fleet {

// What the shop is told of its subscription, for the status and the tray.
struct follow_view {
    std::optional<subscription> sub;      // as last read
    std::optional<channel_index> waiting; // a checked pack whose go-live time is ahead
    bool checking = false;
};

// One line for the tray's tooltip: a waiting pack and a failing check; empty when neither.
std::string follow_notice(const follow_view& v);

class channel_follower final : public player_runtime::part, private timer_sink {
public:
    using log_function = std::function<void(const std::string&)>;

    // `log` hears one line per check that changed something. `first_check_ms` is the wait
    // before the first check; by default it is spread over the first 30 s, so shops started
    // together (a power cut's end) do not ask at once, and 2 s for one with nothing to play.
    channel_follower(player_runtime& player, log_function log, int first_check_ms = -1);
    ~channel_follower() override;
    channel_follower(const channel_follower&) = delete;
    channel_follower& operator=(const channel_follower&) = delete;

    // Checks now, or as soon as the check or import under way has ended.
    void check_now();
    const follow_view& view() const { return view_; }

private:
    using job = std::function<void()>;
    enum timer_id { next_check = 1, go_live = 2, report_due = 3 };

    void timer(int id) override;
    void start_check(bool held_only = false);
    void send_report(const subscription& sub);
    void checked(check_outcome outcome, std::int64_t now);
    void import_answered(const nlohmann::json& answer);
    void finish();
    void arm(int id, std::int64_t ms);
    void to_worker(job j);
    void work();

    player_runtime& player_;
    host& host_;
    std::filesystem::path dir_;
    log_function log_;
    follow_view view_;
    // The check under way: its subscription as read, its outcome and clock.
    std::optional<subscription> sub_;
    check_outcome outcome_;
    std::int64_t now_ = 0;
    std::string read_error_;  // the subscription's last reading error, logged once
    bool again_ = false;      // a check was asked for while one was under way
    bool at_go_live_ = false; // the check under way is the go-live one, made without the server
    bool skew_said_ = false;  // the clock's skew is logged once, until it is mended
    std::optional<subscription> report_sub_; // a report held back to spread them
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // for tasks posted back

    // The worker: its queue, and the http session it owns (made on it, remade for a new CA).
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<job> jobs_;
    bool stop_ = false;
    std::unique_ptr<http_session> http_;
    std::optional<std::filesystem::path> http_ca_;
    std::thread worker_;
};

// Makes the follower of `player`'s installation and adds it to the player; nothing when the
// player has no control service (it then cannot import, and follows no channel) or fleet's
// libraries do not start. The line that says why not, or nothing.
std::optional<std::string> follow_channel(player_runtime& player,
                                          channel_follower::log_function log,
                                          channel_follower** made = nullptr);

} // namespace qorlum::fleet
