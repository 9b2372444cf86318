// `control_service`: what a running player answers on its control socket. It owns the socket
// and runs every request on the player's own thread against its `player_session`:
//
// - "status": what plays now, the device, the level, the last import (whoever started it),
//   the last save of this run, and whether the directory is read-only (nothing is saved).
// - "watch": the status, then one line per event for as long as the client stays: each change
//   of what plays or of a trouble, and the events the front end reports (`event`).
// - the commands of the command table (control/writing_commands.h: "edit", "settings", "import",
//   "message"): the words of the tool's command line, checked by the table as the tool checks
//   them, run by the same handlers in this player's runtime (control_runtime.h); on a read-only
//   directory the ones that would change something are refused with that reason. Their answer
//   comes once the change is saved; an import steps one block per idle pass, between refills, as
//   the load dialog does.
//
// A request is one JSON object on one line: {"command": NAME, "args": [WORD...], "cwd": DIR,
// "id": ID}. The id (optional) is the client's name for a writing request: the same id again
// (the client tried again after a lost connection or a timeout) is answered with the first
// answer and not done again (control/request_memory.h). Message add's samples come as an open
// file passed with the request line.
// Every answer is one JSON object with "ok" and "exit" (the tool's exit status) and, on failure,
// "error": {"code", "detail", "advised"} (control/command_answer.h), the code named by the error
// table. A line that is no such object, or names no command, is answered with an error and the
// connection closed; the player plays on whatever arrives.
//
// User-interface thread only, and it lives inside the session's lifetime.
#pragma once

#include "control/command_runtime.h"
#include "control/control_socket.h"
#include "control/request_memory.h"
#include "pack/pack_error.h"
#include "session/player_session.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qorlum {

// One request as the handlers see it: the words, and the client's directory that relative
// paths among them are taken from.
struct control_request {
    control_client_id client = 0;
    std::string command;
    std::vector<std::string> args;
    std::filesystem::path cwd;
    std::string id;     // the client's name for the request; empty when it gave none
    passed_file passed; // the file it passed with the request
};

class control_runtime;
struct command_row;

class control_service {
public:
    control_service(player_session& session, host& h);
    ~control_service();
    control_service(const control_service&) = delete;
    control_service& operator=(const control_service&) = delete;

    // Starts listening; the one line that says why not, when it cannot (the player then plays
    // on without control).
    std::optional<std::string> listen();

    // Every idle pass, after the session's: the work of a request one step further, answers
    // that waited for a save, the watchers told of what changed. True while work wants another
    // pass at once.
    bool idle();

    // An event of the front end (the output failed, a save failed, the reminder is due), for
    // the watchers: {"event": kind, "text": text}.
    void event(const std::string& kind, const std::string& text);
    // Told of the events the requests themselves make ("import done", "import refused", ...),
    // in one line each: the headless player logs them.
    void set_log(std::function<void(const std::string&)> log) { log_ = std::move(log); }

    // For the handlers.
    player_session& session() { return session_; }
    void answer(control_client_id client, const nlohmann::json& a, bool then_close = false);
    // The answer of request `id` (may be empty): kept for a retry of the same id, and given
    // to the clients that asked for it again meanwhile.
    void answer_request(control_client_id client, const std::string& id, const nlohmann::json& a);
    // Answers once the state that holds the change is saved, or says that it could not be.
    void answer_once_saved(control_client_id client, const std::string& id, answer_maker make);
    // True when the request's id was seen before: it is answered (or waits) as the first was.
    bool seen_before(const control_request& r);
    // Runs a command for `client` in a runtime of its own, kept while its work runs.
    void run(control_client_id client, const std::string& id,
             const std::function<void(command_runtime&)>& command);
    // Runs `w` on the idle passes from now on; one piece of work at a time.
    bool busy() const { return static_cast<bool>(work_); }
    void start_work(std::unique_ptr<command_work> w) { work_ = std::move(w); }
    // A request has changed the tables or the settings: the session's listener hears of it.
    void changed() {
        was_dirty_ = true; // so the save that follows is noted
        session_.tables_changed();
    }
    void log(const std::string& line);

    // The status as "status" answers it.
    nlohmann::json status() const;

    // Serves a verb of the socket's table (socket_verbs.h) by name ("check": the channel
    // follower; "show-window": the main window), or a row a front end brings of its own (it
    // must outlive the service): its words are checked against the row, then `answer_with`
    // answers. The service serves status, watch, pause and resume itself.
    using own_request = std::function<nlohmann::json(const control_request&)>;
    void add_request(std::string_view verb, own_request answer_with);
    void add_request(const command_row& row, own_request answer_with);
    // Forgets a request added so: its part is going away (a window closed before the player).
    void remove_request(const std::string& command) { served_.erase(command); }
    void add_status(std::function<void(nlohmann::json&)> fields);
    // Runs the words of a command as a request of the player itself, as a tool's would run:
    // its answer goes to `done` instead of a client. Relative words are taken from the
    // process's working directory. One at a time; `done` may never come when
    // the player ends first.
    void run_own(std::vector<std::string> words, std::function<void(const nlohmann::json&)> done);

    struct last_import {
        std::int32_t at = 0;
        std::string result;
    };
    void note_import(std::string result);

private:
    void handle(control_client_id client, std::string line, bool oversized, passed_file passed);
    void push_to_watchers(const nlohmann::json& line);
    // An import ended that this service may not have run: noted unless a request ran it.
    void other_import_ended(bool applied, pack_error e);

    player_session& session_;
    host& host_;
    std::unique_ptr<control_socket> socket_;
    std::unique_ptr<command_work> work_;
    std::unique_ptr<control_runtime> work_runtime_; // the runtime `work_` answers through
    std::set<control_client_id> watchers_;
    struct waiting_answer {
        control_client_id client;
        std::string id;
        answer_maker make;
    };
    request_memory requests_;
    std::vector<waiting_answer> waiting_;
    std::function<void(const std::string&)> log_;
    std::optional<last_import> last_import_;
    struct last_save {
        std::int32_t at = 0;
        bool ok = true;
    };
    std::optional<last_save> last_save_;
    bool was_dirty_ = false;
    std::string watched_; // what the watchers last heard of the status
    struct served_verb {
        const command_row* row;
        own_request answer;
    };
    std::map<std::string, served_verb, std::less<>> served_;
    std::vector<std::function<void(nlohmann::json&)>> status_parts_;
    std::function<void(const nlohmann::json&)> own_done_; // the answer of run_own's request
};

// An answer that failed, as the error table names the code.
nlohmann::json control_failure(error_code code, const std::string& detail);

} // namespace qorlum
