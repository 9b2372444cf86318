/*
 * Joins the console to the player in two independent ways. A background thread holds a watch
 * connection and publishes what arrives as numbered events, which events_after hands to waiting
 * readers, and as the latest status. ask sends a single command and returns its answer. mutex_
 * guards the status, the events and the stop flag; asking_ lets one command through at a time, so
 * a long command does not hold up the events.
 */
#include "player_link.h"

#include "player_client.h"
#include "tool_registry.h"

#include "control/control_client.h"
#include "errors/error_table.h"

namespace qorlum::console {

namespace {

// Events a page that reconnects may still catch up with.
constexpr std::size_t recent_events = 32;
// How long a command waits for the one before it (an import answers when it has finished).
constexpr std::chrono::seconds ask_wait{60};

} // namespace

player_link::player_link(std::filesystem::path dir)
    : dir_(std::move(dir)), status_({{"running", false}}) {
    // Started in the body, when the members the thread uses are already constructed.
    watcher_ = std::thread([this] { watch_loop(); });
}

player_link::~player_link() {
    // The loop ends only once stopping_ is set; joining without it would wait forever.
    stop();
    watcher_.join();
}

void player_link::stop() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the mutex, so a waiter that has just tested the flag cannot miss the wake-up.
        stopping_ = true;
    }
    changed_.notify_all();
}

nlohmann::json player_link::status() const {
    const std::lock_guard lock(mutex_);
    return status_;
}

void player_link::publish(nlohmann::json line) {
    {
        const std::lock_guard lock(mutex_);
        // Copied before the line is moved into the queue, and under the same lock, so a reader
        // that has seen a status event finds status() at least as new.
        if (line.value("event", "") == "status") {
            status_ = line["status"];
        }
        recent_.push_back({++seq_, std::move(line)});
        if (recent_.size() > recent_events) {
            recent_.pop_front();
        }
    }
    changed_.notify_all();
}

// seq is the last number the caller has seen, and is moved on to the newest. With events 19 to 50
// held, a caller at 10 gets those 32 and its seq becomes 50; 11 to 18 are lost to it. The result
// is empty when the wait runs out, and after stop the call no longer waits.
std::vector<link_event> player_link::events_after(std::uint64_t& seq,
                                                  std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, wait, [&] { return stopping_ || seq_ > seq; });
    std::vector<link_event> out;
    for (const link_event& e : recent_) {
        if (e.seq > seq) {
            out.push_back(e);
        }
    }
    seq = seq_;
    return out;
}

void player_link::watch_loop() {
    const auto stopping = [this] {
        const std::lock_guard lock(mutex_);
        return stopping_;
    };
    const auto gone = [this] {
        nlohmann::json s = {{"running", false}};
        {
            const std::lock_guard lock(mutex_);
            // The stop is told once, not at every failed try. With no event published yet it is
            // told anyway, so that pages get a first status. The lock ends before publish, which
            // takes it itself.
            if (!status_.value("running", false) && seq_ > 0) {
                return; // said already
            }
        }
        publish({{"event", "status"}, {"status", s}});
    };
    while (!stopping()) {
        auto client = control_client::connect(dir_);
        std::optional<std::string> first;
        if (client && client->send(nlohmann::json{{"command", "watch"}}.dump())) {
            first = client->receive(player_answer_ms);
        }
        // Parsing without exceptions turns a broken line into a value that is no object, and a
        // missing answer becomes null; both count below as no player.
        const auto answer =
            first ? nlohmann::json::parse(*first, nullptr, false) : nlohmann::json();
        if (!answer.is_object() || !answer.value("ok", false)) {
            gone();
            std::unique_lock lock(mutex_);
            // Half a second between tries, cut short by stop.
            changed_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stopping_; });
            continue;
        }
        nlohmann::json s = answer.value("status", nlohmann::json::object());
        s["running"] = true;
        publish({{"event", "status"}, {"status", s}});
        // Each line as it comes; a short wait so that a stop is seen soon.
        while (!stopping()) {
            auto line = client->receive(250);
            // A timeout only means the player had nothing to say; the connection is still good.
            if (!line && client->timed_out()) {
                continue;
            }
            if (!line) {
                break; // the player has stopped
            }
            nlohmann::json e = nlohmann::json::parse(*line, nullptr, false);
            if (!e.is_object()) {
                continue;
            }
            if (e.value("event", "") == "status" && e["status"].is_object()) {
                // publish replaces the whole status, and gone() reads "running" from it: without
                // the mark, the player's stop could pass for one already told.
                e["status"]["running"] = true;
            }
            publish(std::move(e));
        }
    }
}

command_answer player_link::ask(const std::vector<std::string>& words) {
    const auto rows = cli::tool_rows();
    const command_row* row = words.empty() ? nullptr : find_row(rows, words[0]);
    if (row == nullptr) {
        return failure(error_code::usage, "no such command");
    }
    // The words are checked before the lock is taken, so a mistyped command is answered at once
    // even while a long one runs.
    auto checked = check_words(*row, std::vector<std::string>(words.begin() + 1, words.end()));
    if (auto* refused = std::get_if<command_answer>(&checked)) {
        return *refused;
    }
    command_args& args = std::get<command_args>(checked);
    std::unique_lock lock(asking_, std::defer_lock);
    // Held until the answer is in, through prepare as well.
    if (!lock.try_lock_for(ask_wait)) {
        return advised_failure(error_code::locked,
                               "the console waits for the player to finish an earlier request; "
                               "try again when it has");
    }
    if (args.verb->prepare) {
        if (auto stop = args.verb->prepare(args)) {
            return *stop;
        }
    }
    if (auto answer = cli::ask_player(dir_, args)) {
        return *answer;
    }
    return advised_failure(error_code::not_running,
                           "no player runs in " + dir_.string() +
                               "; start it (qorlum-tool serve DIR, or the window) and try again");
}

std::string answer_error_text(const command_answer& a, std::string_view command) {
    if (!a.error) {
        return {};
    }
    // A failure that brings its own advice gets no general one added.
    std::string advice(a.advised ? std::string_view{} : error_advice(*a.error));
    if (const auto at = advice.find("COMMAND"); at != std::string::npos) {
        // 7 is the length of "COMMAND"; only its first occurrence is filled in.
        advice.replace(at, 7, "qorlum-tool " + std::string(command));
    }
    return error_line(*a.error, a.detail, advice);
}

} // namespace qorlum::console
