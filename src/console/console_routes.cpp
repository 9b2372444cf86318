// The console's API: each route runs a command of the table in the player (player_link::ask),
// with the words a shell would give it, and answers its output and its error line as the tool
// would print them. The page shows those words as they come.
#include "console_server.h"
#include "http_exchange.h"
#include "password_file.h"

#include "errors/error_table.h"
#include "library/audio_store.h"

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace qorlum::console {

namespace {

using nlohmann::json;

// Bytes that are not valid UTF-8 come out as replacement characters; with the library's default
// handler dump would throw on them and the request would get no answer.
std::string dump(const json& j) {
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The status of a command's answer: refused words are the client's fault, no player is a
// service that is not there, another request in the way is a conflict.
int status_of(const command_answer& a) {
    if (a.ok()) {
        return 200;
    }
    switch (*a.error) {
    case error_code::not_running:
        return 503;
    case error_code::locked:
        return 409;
    default:
        return 422;
    }
}

// Builds {"ok", "result", "error"}: the result only when the command printed something, the error
// only when it failed, so a failed command can carry both. `words` must not be empty, as its first
// word names the command in the error text.
http_reply command_reply(console_server& s, const std::vector<std::string>& words) {
    const command_answer a = s.link().ask(words);
    json j = {{"ok", a.ok()}};
    if (!a.out.empty()) {
        const json parsed = json::parse(a.out, nullptr, false);
        // Output that parses as JSON is embedded as a value, anything else as one string: `[1,2]`
        // reaches the page as an array, `paused` as text. Parsing without exceptions gives a
        // discarded value for the second kind.
        j["result"] = parsed.is_discarded() ? json(a.out) : parsed;
    }
    if (!a.ok()) {
        j["error"] = answer_error_text(a, words.front());
    }
    return json_reply(status_of(a), dump(j));
}

std::optional<json> body_object(const http_request& r) {
    // Malformed or empty text parses to a discarded value, which is no object either, so it is
    // turned down together with arrays and bare numbers.
    json j = json::parse(r.body, nullptr, false);
    if (!j.is_object()) {
        return std::nullopt;
    }
    return j;
}

// The 44 bytes before `bytes` of 8-bit mono samples at 11025 per second.
std::string wav_header(std::uint32_t bytes) {
    std::string h;
    // Writes the low byte first, as WAV wants it whatever the machine's own order: 11025 is
    // 0x2B11, so four bytes of it are 11 2B 00 00.
    const auto put = [&h](std::uint32_t v, int size) {
        for (int i = 0; i < size; ++i) {
            h += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    };
    h += "RIFF";
    // This size counts what follows it: the 44 bytes of the header less the 8 written up to here,
    // and the samples. For 1000 samples it is 1036.
    put(36 + bytes, 4);
    h += "WAVEfmt ";
    put(16, 4);
    put(1, 2);     // PCM
    put(1, 2);     // mono
    put(11025, 4); // rate
    put(11025, 4); // bytes a second
    put(1, 2);     // block
    put(8, 2);     // bits
    h += "data";
    put(bytes, 4);
    return h;
}

// A field of the body, or null when it has none.
json field(const json& body, const char* name) {
    // A key that is missing and one that is explicitly null look the same to the callers.
    const auto it = body.find(name);
    return it != body.end() ? *it : json();
}

http_reply bad_body() {
    return error_reply(400, "the request holds no JSON object");
}

// A field as the word an option takes: text as it is, a number written out.
std::optional<std::string> word_of(const json& v) {
    if (v.is_string()) {
        return v.get<std::string>();
    }
    // The index 3 and the index "3" give the same word. Fractions, booleans, null, arrays and
    // objects give nothing, which the callers treat as a missing field.
    if (v.is_number_integer()) {
        return std::to_string(v.get<std::int64_t>());
    }
    return std::nullopt;
}

std::string dir_word(console_server& s) {
    return s.config().dir.string();
}

http_reply login(console_server& s, http_request& r) {
    const auto body = body_object(r);
    if (!body || !field(*body, "password").is_string()) {
        return bad_body();
    }
    // Asked for at each login; the console keeps no copy between logins.
    const auto hash = read_password_hash(s.config().dir);
    if (!hash) {
        return error_reply(503, "no console password is set; run qorlum-tool console password " +
                                    dir_word(s));
    }
    {
        // One check at a time, so that the budget is asked and spent in turn.
        const std::lock_guard lock(s.login_check());
        // The wait is looked at before the password, so while it lasts even the right password
        // gets the 429. The lock is held until a failure has been counted; otherwise parallel
        // guesses could all pass on the same budget.
        if (const auto wait = s.sessions().login_wait()) {
            http_reply reply = error_reply(429, "too many failed logins; wait " +
                                                    std::to_string(*wait) + " s and try again");
            reply.headers.emplace_back("Retry-After", std::to_string(*wait));
            return reply;
        }
        if (!password_matches(*hash, field(*body, "password").get<std::string>())) {
            s.sessions().login_failed();
            return error_reply(401, "wrong password");
        }
    }
    // The two halves of a session travel apart: the cookie goes into a header the browser keeps to
    // itself, the token into the body, from where the page must send it back as X-CSRF-Token with
    // each later POST (see admit in the server).
    auto [cookie, info] = s.sessions().open();
    http_reply reply = json_reply(200, dump({{"ok", true}, {"csrf", info.csrf}}));
    // HttpOnly keeps the cookie from scripts and SameSite=Strict from requests that other sites
    // start. Secure is added under TLS only, since a browser may refuse to keep or send such a
    // cookie over plain HTTP.
    reply.headers.emplace_back("Set-Cookie", "qorlum_console=" + cookie +
                                                 "; Path=/; HttpOnly; SameSite=Strict" +
                                                 (s.tls() ? "; Secure" : ""));
    return reply;
}

http_reply logout(console_server& s, http_request& r) {
    s.sessions().close(r.session);
    http_reply reply = json_reply(200, dump({{"ok", true}}));
    // Max-Age=0 makes the browser drop its cookie. The name and the path must be those set at
    // login, or it would keep the old one.
    reply.headers.emplace_back("Set-Cookie", "qorlum_console=; Path=/; HttpOnly; "
                                             "SameSite=Strict; Max-Age=0");
    return reply;
}

http_reply session(console_server& s, http_request& r) {
    // Gives a reloaded page its token again. The session was live when the request was admitted,
    // but it can end before this second look, and then the token is empty.
    const auto info = s.sessions().touch(r.session);
    return json_reply(
        200,
        dump({{"ok", true}, {"csrf", info ? info->csrf : std::string()}, {"dir", dir_word(s)}}));
}

http_reply status(console_server& s, http_request&) {
    return json_reply(200, dump({{"ok", true}, {"status", s.link().status()}}));
}

http_reply events(console_server&, http_request&) {
    http_reply reply;
    // Only a mark: the server's send builds the stream, with its own content type and first event.
    reply.event_stream = true;
    return reply;
}

http_reply messages(console_server& s, http_request&) {
    return command_reply(s, {"rotation", dir_word(s), "--json"});
}

// The editor's fields the page changed, each as the option edit takes it.
const char* const edit_fields[][2] = {
    {"name", "--name"},
    {"commence_date", "--commence-date"},
    {"commence_time", "--commence-time"},
    {"expiry_date", "--expiry-date"},
    {"expiry_time", "--expiry-time"},
    {"from", "--from"},
    {"to", "--to"},
    {"importance", "--importance"},
};

http_reply edit(console_server& s, http_request& r) {
    const auto body = body_object(r);
    const auto index = body ? word_of(field(*body, "index")) : std::nullopt;
    if (!index) {
        return bad_body();
    }
    // Each value is joined to its option with '=', so that one beginning with a dash stays a
    // value: the name "-x" becomes the single word --name=-x.
    std::vector<std::string> words = {"edit", dir_word(s), "--message=" + *index};
    for (const auto& [field, flag] : edit_fields) {
        // A field that is absent or not a string adds no option, while an empty string is passed
        // on, as in --name=, for the command to judge.
        if (const auto it = body->find(field); it != body->end() && it->is_string()) {
            words.push_back(std::string(flag) + "=" + it->get<std::string>());
        }
    }
    // ["mon","wed"] becomes --days=mon,wed. An empty array still gives --days=, which is not the
    // same as leaving the field out; entries that are not strings are skipped.
    if (const auto it = body->find("days"); it != body->end() && it->is_array()) {
        std::string days;
        for (const json& d : *it) {
            if (d.is_string()) {
                days += (days.empty() ? "" : ",") + d.get<std::string>();
            }
        }
        words.push_back("--days=" + days);
    }
    return command_reply(s, words);
}

http_reply rate(console_server& s, http_request& r) {
    const auto body = body_object(r);
    const auto index = body ? word_of(field(*body, "index")) : std::nullopt;
    const auto rate = body ? word_of(field(*body, "rate")) : std::nullopt;
    if (!index || !rate) {
        return bad_body();
    }
    return command_reply(
        s, {"rotation", dir_word(s), "--message=" + *index, "--rate=" + *rate, "--json"});
}

http_reply pause(console_server& s, http_request&) {
    return command_reply(s, {"pause", dir_word(s)});
}

http_reply resume(console_server& s, http_request&) {
    return command_reply(s, {"resume", dir_word(s)});
}

http_reply settings(console_server& s, http_request&) {
    return command_reply(s, {"settings", dir_word(s), "--json"});
}

http_reply change_settings(console_server& s, http_request& r) {
    const auto body = body_object(r);
    if (!body) {
        return bad_body();
    }
    std::vector<std::string> words = {"settings", dir_word(s), "--json"};
    if (const auto level = word_of(field(*body, "level"))) {
        words.push_back("--level=" + *level);
    }
    if (const auto device = word_of(field(*body, "device"))) {
        words.push_back("--device=" + *device);
    }
    // Three words are what the list began with, so neither option was added. Sent like that, the
    // command would be the very one `settings` uses to read them.
    if (words.size() == 3) {
        return error_reply(400, "give a level or a device");
    }
    return command_reply(s, words);
}

http_reply user_messages(console_server& s, http_request&) {
    return command_reply(s, {"message", "list", dir_word(s)});
}

http_reply add_user_message(console_server& s, http_request& r) {
    // The upload exists because the route's body kind had the server spool it, and it is finished
    // before this runs. The request owns the file, so the player has to be done with it when ask
    // returns.
    std::vector<std::string> words = {"message", "add", dir_word(s), r.upload->path().string()};
    // The body is the audio itself, which leaves the query as the place for the name.
    if (const auto it = r.query.find("name"); it != r.query.end() && !it->second.empty()) {
        words.push_back("--name=" + it->second);
    }
    return command_reply(s, words);
}

// The processed audio of a user message, as the player stores it (signed 8-bit mono at 11025 Hz,
// one byte a sample, the voice player's own format), in an 8-bit WAV file (unsigned: each
// byte's top bit turned) for the browser to play. The entry and its slot come from the player; the
// file is only read, and one the player has just replaced is simply gone.
http_reply user_message_audio(console_server& s, http_request& r) {
    const auto it = r.query.find("index");
    const command_answer a = s.link().ask({"message", "list", dir_word(s)});
    if (!a.ok()) {
        return error_reply(status_of(a), answer_error_text(a, "message"));
    }
    const json list = json::parse(a.out, nullptr, false);
    const json* entry = nullptr;
    if (list.is_array() && it != r.query.end()) {
        for (const json& m : list) {
            // Compared as text, so only the plain form of a number matches: "7" finds entry 7,
            // "07" does not.
            if (m.is_object() && std::to_string(m.value("index", -1)) == it->second) {
                entry = &m;
            }
        }
    }
    // The slot is about to become part of a file name, so it is checked first, although it comes
    // from the player.
    if (entry == nullptr || !valid_slot(entry->value("slot", -1))) {
        return error_reply(404, "no such user message; reload the page");
    }
    const std::filesystem::path file = s.config().dir / audio_file_name(entry->value("slot", -1));
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // The size is taken from the open descriptor, not from the path, so it belongs to the file
    // that will be sent even if another takes over its name meanwhile.
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return error_reply(404, "the message's audio is gone (replaced meanwhile); reload the "
                                "page");
    }
    // The smaller of the two sizes, because the header states the length before a sample is read.
    // A file of 5000 bytes with an entry length of 4800 sends 4800; an entry without a length
    // sends the header alone.
    const std::uint64_t bytes = std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size),
                                                        std::uint64_t{entry->value("length", 0u)});
    http_reply reply;
    reply.type = "audio/wav";
    reply.body = wav_header(static_cast<std::uint32_t>(bytes));
    // From here the descriptor belongs to the reply, and the server closes it when the response is
    // freed.
    reply.file = fd;
    reply.file_bytes = bytes;
    reply.file_signed8 = true;
    return reply;
}

http_reply delete_user_message(console_server& s, http_request& r) {
    const auto body = body_object(r);
    const auto index = body ? word_of(field(*body, "index")) : std::nullopt;
    if (!index) {
        return bad_body();
    }
    // The index is a bare word here, with no option to be joined to, so "--" ends the options
    // first: an index of -1 is then read as a word and not as an option.
    return command_reply(s, {"message", "delete", dir_word(s), "--", *index});
}

http_reply load_pack(console_server& s, http_request& r) {
    return command_reply(s, {"import", dir_word(s), "--pack=" + r.upload->path().string()});
}

} // namespace

http_reply json_reply(int status, const std::string& body) {
    http_reply r;
    r.status = status;
    r.body = body;
    return r;
}

http_reply error_reply(int status, const std::string& text) {
    return json_reply(status, dump({{"ok", false}, {"error", text}}));
}

// Each row gives the method, the path, whether it is open without a session, the kind of body and
// the handler. Login alone is open. The body kind sets the size limit and whether the body is kept
// in memory or spooled to a file. The table is static because requests in progress keep pointers
// to its rows.
const std::vector<route>& api_routes() {
    static const std::vector<route> routes = {
        {"POST", "/api/login", true, body_kind::json, login},
        {"POST", "/api/logout", false, body_kind::none, logout},
        {"GET", "/api/session", false, body_kind::none, session},
        {"GET", "/api/status", false, body_kind::none, status},
        {"GET", "/api/events", false, body_kind::none, events},
        {"GET", "/api/messages", false, body_kind::none, messages},
        {"POST", "/api/messages/edit", false, body_kind::json, edit},
        {"POST", "/api/messages/rate", false, body_kind::json, rate},
        {"POST", "/api/pause", false, body_kind::none, pause},
        {"POST", "/api/resume", false, body_kind::none, resume},
        {"GET", "/api/settings", false, body_kind::none, settings},
        {"POST", "/api/settings", false, body_kind::json, change_settings},
        {"GET", "/api/user-messages", false, body_kind::none, user_messages},
        {"POST", "/api/user-messages", false, body_kind::message_upload, add_user_message},
        {"GET", "/api/user-messages/audio", false, body_kind::none, user_message_audio},
        {"POST", "/api/user-messages/delete", false, body_kind::json, delete_user_message},
        {"POST", "/api/pack", false, body_kind::pack_upload, load_pack},
    };
    return routes;
}

} // namespace qorlum::console
