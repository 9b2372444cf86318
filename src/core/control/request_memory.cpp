/*
 * Keeps one list of requests by id, in the order they were taken. take() looks an id up and
 * appends it when new; answered() later stores the result in that entry and hands back the clients
 * that asked in between. The client that came first is never in that list, so the caller has to
 * answer it itself.
 */
#include "control/request_memory.h"

#include <algorithm>
#include <utility>

namespace qorlum {

bool valid_request_id(const std::string& id) {
    if (id.empty() || id.size() > max_request_id_bytes) {
        return false;
    }
    // Plain range tests keep the locale out: a byte above 127 fails them whether char is signed or
    // not.
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-' || c == '_';
    });
}

void request_memory::forget_old(clock::time_point now) {
    // Answered requests past their time go; a running one is kept whatever its age, since its
    // answer is still to come.
    std::erase_if(entries_,
                  [now](const entry& e) { return e.answer && now - e.at > request_memory_keep; });
}

void request_memory::make_room() {
    while (entries_.size() >= request_memory_size) {
        // The oldest answered request makes room; only when every one runs, the oldest of all.
        auto oldest = std::find_if(entries_.begin(), entries_.end(),
                                   [](const entry& e) { return e.answer.has_value(); });
        entries_.erase(oldest != entries_.end() ? oldest : entries_.begin());
    }
}

request_memory::seen request_memory::take(const std::string& id, client_id client,
                                          clock::time_point now, std::string* first_answer) {
    // Done before the lookup, so a repeat of an expired id counts as fresh.
    forget_old(now);
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&id](const entry& e) { return e.id == id; });
    if (it != entries_.end()) {
        if (it->answer) {
            if (first_answer != nullptr) {
                *first_answer = *it->answer;
            }
            return seen::answered;
        }
        it->waiting.push_back(client);
        return seen::running;
    }
    make_room();
    entries_.push_back({id, std::nullopt, {}, now});
    return seen::fresh;
}

std::vector<request_memory::client_id>
request_memory::answered(const std::string& id, const std::string& answer, clock::time_point now) {
    // Only an unanswered entry matches, so a second answer for the same id cannot replace the
    // first.
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&id](const entry& e) { return e.id == id && !e.answer; });
    if (it == entries_.end()) {
        return {};
    }
    it->answer = answer;
    // The keeping time restarts here: it counts from the answer, however long the request ran.
    it->at = now;
    return std::exchange(it->waiting, {});
}

} // namespace qorlum
