/*
 * Turns lines from the control socket into requests, runs them against the player session and
 * sends the answers back as JSON. A line is parsed by `read_request`, then looked up among the
 * verbs in `served_` and after that in the command table, whose commands may answer at once, after
 * a save, or after work spread over idle passes. `idle` moves the later kinds on: it steps the
 * running work, releases the answers that wait for a save and tells the watchers when the status
 * differs. The session's callbacks point back into the service, so the destructor has to unhook
 * them.
 */
#include "control/control_service.h"

#include "control/socket_verbs.h"

#include "control/control_commands.h"
#include "control/control_runtime.h"
#include "import/import_outcome.h"
#include "library/latin1_text.h"
#include "model/program.h"
#include "session/now_playing.h"
#include "text/markup_text.h"

#include <utility>

namespace qorlum {

namespace {

// A longer array falls through to the last branch below, so 65 words give `bad field "args"`,
// while one word of 1025 bytes gives "args must be short strings".
constexpr std::size_t max_words = 64;
constexpr std::size_t max_word_bytes = 1024;

// The request a line holds, or why it is not one.
std::variant<control_request, std::string> read_request(control_client_id client,
                                                        const std::string& line) {
    // With exceptions off, a syntax error yields a discarded value, which is no object, so broken
    // JSON and a bare number get the same refusal.
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object()) {
        return std::string("not a JSON object");
    }
    control_request r;
    r.client = client;
    // A field is taken only when its name and its value both fit. A misspelt name, a relative
    // `cwd` or a number as `id` ends in the last branch and refuses the whole request instead of
    // being ignored.
    for (const auto& [key, value] : j.items()) {
        if (key == "command" && value.is_string()) {
            r.command = value.get<std::string>();
        } else if (key == "args" && value.is_array() && value.size() <= max_words) {
            for (const auto& word : value) {
                if (!word.is_string() ||
                    word.get_ref<const std::string&>().size() > max_word_bytes) {
                    return std::string("args must be short strings");
                }
                r.args.push_back(word.get<std::string>());
            }
        } else if (key == "cwd" && value.is_string() &&
                   std::filesystem::path(value.get<std::string>()).is_absolute()) {
            r.cwd = value.get<std::string>();
        } else if (key == "id" && value.is_string() &&
                   valid_request_id(value.get_ref<const std::string&>())) {
            r.id = value.get<std::string>();
        } else {
            return "bad field \"" + latin1_to_utf8(key.substr(0, 40)) + "\"";
        }
    }
    if (r.command.empty()) {
        return std::string("no command");
    }
    return r;
}

nlohmann::json text_or_null(const std::string& text) {
    return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(latin1_to_utf8(text));
}

} // namespace

nlohmann::json control_failure(error_code code, const std::string& detail) {
    return to_json(failure(code, detail));
}

// No socket exists yet: until `listen` succeeds, pushes and answers to socket clients do nothing.
control_service::control_service(player_session& session, host& h) : session_(session), host_(h) {
    // The imports this service runs note their own outcome; every other one (the load dialog,
    // the first run) is noted here as it ends, so the status names the last import whoever
    // started it.
    session_.state().import.on_import_end = [this](bool applied, pack_error e) {
        other_import_ended(applied, e);
    };
    // Every play the as-run log takes is told to the watchers too, as its line of the log.
    session_.plays().set_watcher([this](const play_record& r) {
        const std::string what = r.name.empty() ? play_kind_name(r.kind) : r.name;
        push_to_watchers({{"event", "play"},
                          {"text", what + ": " + play_end_name(r.ended) + ", " +
                                       one_decimal(r.heard_seconds) + " s heard"},
                          {"play", nlohmann::json::parse(play_line(r))}});
    });
    add_request("status", [this](const control_request&) -> nlohmann::json {
        return {{"ok", true}, {"exit", 0}, {"status", status()}};
    });
    add_request("watch", [this](const control_request& r) -> nlohmann::json {
        // The stream is claimed before the client joins `watchers_`, so a refused client is sent
        // no events.
        if (!socket_ || !socket_->stream(r.client)) {
            return control_failure(error_code::locked,
                                   std::to_string(max_control_streams) +
                                       " clients watch the player already; end one and try again");
        }
        watchers_.insert(r.client);
        return {{"ok", true}, {"exit", 0}, {"status", status()}};
    });
    // Nothing is marked for the save: a pause lasts while this player runs.
    for (const bool pause : {true, false}) {
        // `pause` is captured by value because the handler lives on in `served_` after the loop
        // variable is gone.
        add_request(pause ? "pause" : "resume", [this, pause](const control_request&) {
            session_.set_paused(pause);
            log(pause ? "paused: the programme holds its place, the output plays silence"
                      : "resumed");
            return to_json(success(pause ? "paused\n" : "playing\n"));
        });
    }
}

// The callbacks go first, since the session outlives the service and would otherwise call into a
// destroyed object. The work is released before the runtime it answers through; left to the
// members' own destruction the order would be the reverse, as `work_runtime_` is declared after
// `work_`.
control_service::~control_service() {
    session_.state().import.on_import_end = nullptr;
    session_.plays().set_watcher({});
    // The socket's worker stops first; an import left half-way closes its files.
    socket_.reset();
    work_.reset();
    work_runtime_.reset();
}

std::optional<std::string> control_service::listen() {
    auto made = control_socket::listen(
        session_.state().directory(), host_,
        [this](control_client_id c, std::string line, bool oversized, passed_file passed) {
            handle(c, std::move(line), oversized, std::move(passed));
        });
    // On failure `socket_` stays null, which the sending methods test for, so the rest of the
    // service works without it.
    if (auto* why = std::get_if<std::string>(&made)) {
        return *why;
    }
    socket_ = std::move(std::get<std::unique_ptr<control_socket>>(made));
    socket_->set_log([this](const std::string& line) { log(line); });
    return std::nullopt;
}

namespace {
// The client a request of the player itself answers to; the socket counts its clients up from 1.
constexpr control_client_id own_client = ~control_client_id{0};
} // namespace

void control_service::answer(control_client_id client, const nlohmann::json& a, bool then_close) {
    if (client == own_client) {
        // `own_done_` is emptied before the call, so the callback can start another `run_own`
        // without losing the new callback, and a second answer to the same request finds nothing
        // to call.
        if (auto done = std::exchange(own_done_, nullptr)) {
            done(a);
        }
        return;
    }
    if (socket_) {
        // Compact output escapes line breaks inside strings, so the answer stays on one line.
        // Bytes that are not valid UTF-8 are replaced, where the default handler would throw.
        socket_->reply(client, a.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                       then_close);
    }
}

// If client 3 sent an id and client 5 repeated it while the request ran, 3 is answered by the
// first call and 5 in the loop. Without an id there is nothing to match, so nothing is kept.
void control_service::answer_request(control_client_id client, const std::string& id,
                                     const nlohmann::json& a) {
    answer(client, a);
    if (id.empty()) {
        return;
    }
    const std::string line = a.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    for (const control_client_id again :
         requests_.answered(id, line, request_memory::clock::now())) {
        answer(again, a);
    }
}

// True tells the caller to stop: the repeat has been answered here, or will be by `answer_request`
// when the first one ends. A request without an id is never matched, so sending it twice does it
// twice.
bool control_service::seen_before(const control_request& r) {
    if (r.id.empty()) {
        return false;
    }
    std::string first;
    switch (requests_.take(r.id, r.client, request_memory::clock::now(), &first)) {
    case request_memory::seen::fresh:
        return false;
    case request_memory::seen::answered:
        log("request " + r.id + " came again: answered as the first time, not done again");
        answer(r.client, nlohmann::json::parse(first));
        return true;
    case request_memory::seen::running:
        log("request " + r.id + " came again while it runs: it is answered when done");
        return true;
    }
    return false;
}

// The change must be marked before the next idle pass, because `idle` takes a state that is not
// dirty as saved. `make` is not called until then, so whatever it refers to must live that long.
void control_service::answer_once_saved(control_client_id client, const std::string& id,
                                        answer_maker make) {
    waiting_.push_back({client, id, std::move(make)});
    host_.wake(); // the idle pass that saves is the one after this request
}

void control_service::run(control_client_id client, const std::string& id,
                          const std::function<void(command_runtime&)>& command) {
    // Whether the runtime must outlive this call is known only after the command has run: it is
    // dropped on return, or kept when work was started that answers through it. A command has to
    // ask `busy()` before starting work, since a second piece would replace the running one.
    auto rt = std::make_unique<control_runtime>(*this, client, id);
    command(*rt);
    if (rt->took_work()) {
        work_runtime_ = std::move(rt);
    }
}

void control_service::add_request(std::string_view verb, own_request answer_with) {
    add_request(socket_verb(verb), std::move(answer_with));
}

void control_service::add_request(const command_row& row, own_request answer_with) {
    // Only the row's address is stored. Adding a name again replaces the earlier row and handler.
    served_[std::string(row.name)] = {&row, std::move(answer_with)};
}

void control_service::add_status(std::function<void(nlohmann::json&)> fields) {
    status_parts_.push_back(std::move(fields));
}

void control_service::run_own(std::vector<std::string> words,
                              std::function<void(const nlohmann::json&)> done) {
    control_request r;
    r.client = own_client;
    if (!words.empty()) {
        r.command = words.front();
        r.args.assign(words.begin() + 1, words.end());
    }
    // The words are this process's, so a relative one is taken from its working directory,
    // as a tool's words are from the tool's: the installation directory may itself be relative
    // ("serve shop1"), and taking the words from there would name "shop1/shop1".
    std::error_code ec;
    r.cwd = std::filesystem::current_path(ec);
    // Set before the command runs, since a command can answer within the call. A request still
    // waiting would lose its callback here, which is why they go one at a time.
    own_done_ = std::move(done);
    if (!run_control_command(*this, r)) {
        answer(own_client, control_failure(error_code::usage, "unknown command"));
    }
}

void control_service::log(const std::string& line) {
    if (log_) {
        log_(line);
    }
    event("log", line);
}

void control_service::note_import(std::string result) {
    last_import_ = last_import{session_.state().clock.now, std::move(result)};
}

void control_service::other_import_ended(bool applied, pack_error e) {
    const program& p = session_.state();
    if (p.import.holder == import_holder::request) {
        return; // the request's own work notes it
    }
    if (!applied) {
        // The load dialog tries the source again whenever it is switched, and says nothing
        // while no pack is there: only a pack it found and refused is an import to report.
        if (e != pack_error::not_found) {
            note_import("refused: " + refusal_reason(p));
        }
        return;
    }
    // The state is saved by the session's own idle pass; a failed save shows as last_save.
    if (const auto why = shortfall(p, p.import.sounds_failed, true)) {
        // An applied import can still have fallen short, so `applied` alone does not count as
        // done.
        note_import("stopped: " + *why);
    } else {
        note_import("done: " + std::to_string(p.import.sounds_finished) + " sounds, " +
                    std::to_string(p.messages.count) + " messages");
    }
}

// Verbs in `served_` are tried first, so one hides a table command of the same name. A line that
// is too long, malformed or names no known command closes the connection after its answer, while a
// known verb with wrong words leaves it open for another try.
void control_service::handle(control_client_id client, std::string line, bool oversized,
                             passed_file passed) {
    if (oversized) {
        answer(client,
               control_failure(error_code::usage, "a request longer than " +
                                                      std::to_string(max_request_bytes) + " bytes"),
               true);
        return;
    }
    auto read = read_request(client, line);
    if (auto* why = std::get_if<std::string>(&read)) {
        answer(client, control_failure(error_code::usage, "malformed request: " + *why), true);
        return;
    }
    control_request& r = std::get<control_request>(read);
    r.passed = std::move(passed);
    if (auto served = served_.find(r.command); served != served_.end()) {
        auto checked = check_words(*served->second.row, r.args);
        if (auto* refused = std::get_if<command_answer>(&checked)) {
            answer(client, to_json(*refused));
            return;
        }
        const nlohmann::json a = served->second.answer(r);
        // A refused watch leaves no stream open; every other answer keeps the connection.
        answer(client, a, r.command == "watch" && !a.value("ok", false));
        return;
    }
    // True means the command was taken and sees to its own answer, now or later.
    if (run_control_command(*this, r)) {
        return;
    }
    answer(client,
           control_failure(error_code::usage,
                           "unknown command \"" + latin1_to_utf8(r.command.substr(0, 40)) + "\""),
           true);
}

namespace {

// The as-run log's health: written, or since when and why not, and its counts.
nlohmann::json as_run_status(const log_health& h) {
    auto maybe = [](const std::optional<std::int64_t>& t) {
        return t ? nlohmann::json(*t) : nlohmann::json(nullptr);
    };
    return {{"writing", h.writing},
            {"trouble", h.writing ? nlohmann::json(nullptr) : nlohmann::json(h.trouble)},
            {"since", maybe(h.since)},
            {"last_write", maybe(h.last_write)},
            {"lines", h.lines},
            {"dropped", h.dropped},
            {"waiting", h.waiting}};
}

} // namespace

nlohmann::json control_service::status() const {
    const program& p = session_.state();
    const now_playing n = now_playing_of(p);
    nlohmann::json s;
    // The tests below override this, so trouble with the output hides a pause: a paused player
    // whose output is lost reads "output lost". Of several troubles at once, the first one tested
    // is named.
    std::string state = session_.paused() ? "paused" : "playing";
    if (session_.output_retrying()) {
        state = "output retrying";
    } else if (!session_.output().is_open()) {
        state = p.settings.output_device < 0 ? "no output device" : "output closed";
    } else if (session_.output_lost()) {
        state = "output lost";
    }
    s["state"] = state;
    // Since when the callers hear nothing (the output lost, or not opening), and how long they
    // heard nothing today.
    const auto silent = session_.silent_since();
    s["silent_since"] = silent ? nlohmann::json(*silent) : nlohmann::json(nullptr);
    s["silent_today_seconds"] = session_.silent_seconds_today();
    s["nothing_to_play"] = nothing_to_play(p);
    s["importing"] = p.import.holder != import_holder::none;
    s["music"] = n.music ? nlohmann::json(static_cast<int>(p.scheduler.current_music))
                         : nlohmann::json(nullptr);
    s["message"] = text_or_null(n.message);
    s["next"] = text_or_null(n.next);
    // Rounds up to whole seconds at 11025 units each and shows nothing below 0: 1 gives 1, 11025
    // gives 1, 11026 gives 2 and -5 gives 0.
    s["next_in_seconds"] = n.next_in ? nlohmann::json((std::max(*n.next_in, 0) + 11024) / 11025)
                                     : nlohmann::json(nullptr);
    // The setting can be negative or point past the current list. `id` shows it as it stands,
    // while `key` and `name` are null unless it indexes a listed output.
    const int device = p.settings.output_device;
    const device_lists lists = session_.devices();
    s["device"] = {{"id", device},
                   {"key", device >= 0 && device < static_cast<int>(lists.outputs.size())
                               ? nlohmann::json(session_.output_devices().output_key(device))
                               : nlohmann::json(nullptr)},
                   {"name", device >= 0 && device < static_cast<int>(lists.outputs.size())
                                ? nlohmann::json(lists.outputs[static_cast<std::size_t>(device)])
                                : nlohmann::json(nullptr)}};
    s["level"] = int{p.settings.on_hold_level};
    s["save_failing"] = session_.save_waiting();
    s["read_only"] = session_.read_only();
    s["pack_out_of_date"] = pack_out_of_date(p, std::nullopt);
    s["messages"] = int{p.messages.count};
    s["now"] = p.clock.now;
    s["last_import"] = last_import_
                           ? nlohmann::json{{"at", last_import_->at},
                                            {"result", latin1_to_utf8(last_import_->result)}}
                           : nlohmann::json(nullptr);
    s["last_save"] = last_save_ ? nlohmann::json{{"at", last_save_->at}, {"ok", last_save_->ok}}
                                : nlohmann::json(nullptr);
    s["as_run"] = as_run_status(session_.plays().health());
    // Added parts run last and can overwrite the fields above. `idle` builds the status on each
    // pass while there are watchers, so a part should be quick, and a field that changes by itself
    // would cause an event every time it moves.
    for (const auto& part : status_parts_) {
        part(s);
    }
    return s;
}

void control_service::event(const std::string& kind, const std::string& text) {
    push_to_watchers({{"event", kind}, {"text", latin1_to_utf8(text)}});
}

void control_service::push_to_watchers(const nlohmann::json& line) {
    if (!socket_) {
        return;
    }
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    for (auto it = watchers_.begin(); it != watchers_.end();) {
        // A client whose push fails is dropped; `erase` returns the next entry, which keeps the
        // loop valid.
        it = socket_->push(*it, text) ? std::next(it) : watchers_.erase(it);
    }
}

bool control_service::idle() {
    bool more = false;
    // The step comes before the dirty flag is read, so a change it makes counts as unsaved below.
    // When `step` returns false the work is finished and goes before its runtime, as in the
    // destructor.
    if (work_) {
        if (work_->step()) {
            more = true;
        } else {
            work_.reset();
            work_runtime_.reset();
        }
    }
    // A save: the state was dirty and no longer is, or a failed one now waits for its retry.
    const bool dirty = session_.dirty();
    // `changed` sets `was_dirty_`, so a change made and saved between two passes is still noted. A
    // failure is recorded only at its start: if saving fails at 100 and still fails at 105, `at`
    // stays 100, and a success at 110 replaces it.
    if (was_dirty_ && !dirty) {
        last_save_ = last_save{session_.state().clock.now, true};
    } else if (dirty && session_.save_waiting() && (!last_save_ || last_save_->ok)) {
        last_save_ = last_save{session_.state().clock.now, false};
    }
    was_dirty_ = dirty;
    if (!waiting_.empty()) {
        if (!dirty) {
            for (const waiting_answer& w : waiting_) {
                answer_request(w.client, w.id, to_json(w.make()));
            }
            waiting_.clear();
        } else if (session_.save_waiting()) {
            const std::string file = session_.state().file(state_file_name).string();
            for (const waiting_answer& w : waiting_) {
                // The failure goes through `answer_request` too, so a repeat of the id, while
                // remembered, gets this answer and does not redo a change the player still holds.
                answer_request(w.client, w.id,
                               control_failure(error_code::unwritable_file,
                                               file +
                                                   "; the player keeps the change and tries again "
                                                   "every 5 seconds (free some space or fix its "
                                                   "permissions)"));
            }
            waiting_.clear();
        } else {
            more = true; // the save comes on the next pass
        }
    }
    if (!watchers_.empty()) {
        nlohmann::json s = status();
        // The key leaves out what moves without real news, or it would differ on nearly every
        // pass; the event itself carries the full status. `watched_` is not renewed while nobody
        // watches, so a new watcher may soon be sent a status like the one it was just answered
        // with.
        s.erase("next_in_seconds");
        s.erase("now");
        s.erase("silent_today_seconds"); // grows by the second while the output is lost
        s.erase("as_run");               // moves with every play, which has its own event
        s["as_run_writing"] = session_.plays().health().writing;
        const std::string key = s.dump();
        if (key != watched_) {
            watched_ = key;
            push_to_watchers({{"event", "status"}, {"status", status()}});
        }
    }
    return more;
}

} // namespace qorlum
