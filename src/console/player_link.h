// The console's one way to the player: its control socket, as the tool uses it. One thread
// keeps a `watch` open and holds the last status and the events since, for every page at once;
// the commands go one at a time through the tool's own client (the table's check, the verb's
// preparation, the player's handler), so however many browsers ask, the player sees one
// watcher and one request of the console at a time. No player running is an answer like any
// other: the console never writes the installation itself.
#pragma once

#include "control/command_answer.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qorlum::console {

// What a page hears: the status (with "running") or an event of the player, numbered.
struct link_event {
    std::uint64_t seq = 0;
    nlohmann::json line;
};

class player_link {
public:
    explicit player_link(std::filesystem::path dir);
    ~player_link();
    player_link(const player_link&) = delete;
    player_link& operator=(const player_link&) = delete;

    // The last status: the player's, with "running": true, or {"running": false}.
    nlohmann::json status() const;
    // The events after `seq`, waiting up to `wait` for one; the newest number in `seq`.
    std::vector<link_event> events_after(std::uint64_t& seq, std::chrono::milliseconds wait);
    // Wakes every waiter (the console is stopping).
    void stop();

    // Runs a command of the table ("edit", "--message", "3", ...; the directory goes in as its
    // first word) in the player; its answer, or a failure that says no player runs.
    command_answer ask(const std::vector<std::string>& words);

    const std::filesystem::path& dir() const { return dir_; }

private:
    void watch_loop();
    void publish(nlohmann::json line);

    std::filesystem::path dir_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    nlohmann::json status_;
    std::deque<link_event> recent_;
    std::uint64_t seq_ = 0;
    bool stopping_ = false;
    std::timed_mutex asking_;
    std::thread watcher_;
};

// A failure answer as the tool would print it, in one line.
std::string answer_error_text(const command_answer& a, std::string_view command);

} // namespace qorlum::console
