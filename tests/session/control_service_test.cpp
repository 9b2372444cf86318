// The control socket of a playing session, reached as the tools reach it: the socket is the
// player's own (0600, replaced when stale, kept when it is not a socket, gone at the end), a
// request is checked as a command line is, a change is saved before it is answered, and
// garbage, oversized lines and thousands of random ones are refused while the programme plays
// on sample for sample.
#include "session_support.h"

#include "control/control_client.h"
#include "control/control_service.h"
#include "control/window_request.h"
#include "import/pack_import.h"
#include "pack/pack_writer.h"
#include "recording/user_messages.h"
#include "state/state_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <random>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace qorlum::test {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A session that plays and answers on its socket; the test thread is its user-interface thread.
struct control_fixture {
    control_fixture() {
        f.session.start();
        f.session.idle();
        listened = control.listen();
    }

    // Turns the loop until `answer` is there: tasks, then the idle passes, as the event host does.
    template <class T> T pump(std::future<T>& answer) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            f.host.run_pending();
            f.session.idle();
            control.idle();
            if (answer.wait_for(std::chrono::milliseconds(2)) == std::future_status::ready) {
                return answer.get();
            }
        }
        ADD_FAILURE() << "no answer within 30 s";
        return answer.get();
    }

    std::optional<std::string> ask(control_client& c, const std::string& line, int fd = -1) {
        EXPECT_TRUE(c.send(line, fd));
        auto answer = std::async(std::launch::async, [&c] { return c.receive(); });
        return pump(answer);
    }

    // One request on a connection of its own, answered as JSON (null when none came).
    // `fd`: a file passed with it.
    json request(const json& r, int fd = -1) {
        auto c = control_client::connect(f.dir.path());
        EXPECT_TRUE(c.has_value());
        if (!c) {
            return nullptr;
        }
        auto line = ask(*c, r.dump(), fd);
        return line ? json::parse(*line, nullptr, false) : json(nullptr);
    }

    json command(const std::string& name, std::vector<std::string> args) {
        args.insert(args.begin(), f.dir.path().string());
        return request({{"command", name}, {"args", args}, {"cwd", "/"}});
    }

    std::string error_code(const json& answer) { return answer["error"].value("code", ""); }

    session_fixture f;
    control_service control{f.session, f.host};
    std::optional<std::string> listened;
};

fs::path socket_path(const control_fixture& c) {
    return c.f.dir.path() / control_socket_name;
}

TEST(control_service, the_socket_is_the_players_own_and_goes_with_it) {
    fs::path path;
    {
        control_fixture c;
        ASSERT_FALSE(c.listened) << *c.listened;
        path = socket_path(c);
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

TEST(control_service, a_stale_socket_is_replaced_and_a_file_that_is_no_socket_is_kept) {
    session_fixture f;
    f.session.start();
    const fs::path path = f.dir.path() / control_socket_name;
    {
        // What a player killed with SIGKILL leaves: a socket nobody listens on.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    EXPECT_FALSE(control_client::connect(f.dir.path()));
    {
        control_service control(f.session, f.host);
        ASSERT_FALSE(control.listen());
        EXPECT_TRUE(control_client::connect(f.dir.path()));
    }
    std::ofstream(path) << "a user's file";
    control_service control(f.session, f.host);
    const auto why = control.listen();
    ASSERT_TRUE(why);
    EXPECT_NE(why->find("is not a socket"), std::string::npos) << *why;
    EXPECT_TRUE(fs::is_regular_file(path));
}

TEST(control_service, status_names_what_plays_and_where) {
    control_fixture c;
    const json a = c.request({{"command", "status"}});
    ASSERT_TRUE(a.value("ok", false)) << a;
    const json s = a["status"];
    EXPECT_EQ(s["state"], "playing");
    EXPECT_EQ(s["music"], 0);
    EXPECT_EQ(s["next"], "Welcome");
    EXPECT_TRUE(s["next_in_seconds"].is_number_integer());
    EXPECT_EQ(s["level"], 100);
    EXPECT_EQ(s["device"]["id"], 0);
    EXPECT_EQ(s["device"]["name"], c.f.devices.output_name(0));
}

TEST(control_service, an_edit_is_saved_before_it_is_answered) {
    control_fixture c;
    const json a = c.command("edit", {"--message", "0", "--name", "Caf\u00e9", "--days", "Mon"});
    ASSERT_TRUE(a.value("ok", false)) << a;
    EXPECT_EQ(a["record"].size(), mes_blk_size);
    program reread(c.f.dir.path(), [] { return test_now; });
    ASSERT_EQ(load_state(reread), state_origin::file);
    EXPECT_EQ(reread.messages.items[0].name_text(), "Caf\xE9");
    EXPECT_EQ(reread.messages.items[0].weekdays & 0x7F, 0x02);
    EXPECT_EQ(c.f.p.messages.items[0].name_text(), "Caf\xE9");
    EXPECT_TRUE(c.control.status()["last_save"].value("ok", false));
}

TEST(control_service, settings_change_the_level_that_status_shows) {
    control_fixture c;
    const json a = c.command("settings", {"--level", "40"});
    ASSERT_TRUE(a.value("ok", false)) << a;
    EXPECT_EQ(a["level"], 40);
    EXPECT_EQ(c.request({{"command", "status"}})["status"]["level"], 40);
    EXPECT_EQ(c.f.devices.output_volume(0), output_volume(40));
}

struct refusal_case {
    const char* name;
    const char* command;
    std::vector<std::string> args; // after DIR
    const char* code;
};

class control_refusals : public ::testing::TestWithParam<refusal_case> {};

TEST_P(control_refusals, are_the_errors_of_the_command_line_and_change_nothing) {
    const refusal_case& rc = GetParam();
    control_fixture c;
    const json a = c.command(rc.command, rc.args);
    EXPECT_FALSE(a.value("ok", true)) << a;
    EXPECT_EQ(c.error_code(a), rc.code) << a;
    EXPECT_EQ(a.value("exit", 0), std::string(rc.code) == "import_failed" ? 1 : 2);
    EXPECT_EQ(c.f.p.messages.items[0].name_text(), "Welcome");
    EXPECT_EQ(c.f.p.settings.on_hold_level, 100);
    EXPECT_FALSE(c.f.session.dirty());
}

INSTANTIATE_TEST_SUITE_P(
    cases, control_refusals,
    ::testing::Values(
        refusal_case{"edit_without_index", "edit", {"--name", "X"}, "usage"},
        refusal_case{"edit_index_not_a_number", "edit", {"--message", "x1"}, "bad_number"},
        refusal_case{"edit_index_past_table", "edit", {"--message", "1"}, "no_such_message"},
        refusal_case{"edit_bad_day", "edit", {"--message", "0", "--days", "Mon,Xyz"}, "bad_value"},
        refusal_case{"edit_name_without_8_bit_form",
                     "edit",
                     {"--message", "0", "--name", "\u20ac"},
                     "bad_value"},
        refusal_case{"edit_two_directories", "edit", {"/tmp", "--message", "0"}, "usage"},
        refusal_case{"settings_level_too_long", "settings", {"--level", "1000"}, "bad_number"},
        refusal_case{"settings_level_not_a_number", "settings", {"--level", "abc"}, "bad_number"},
        refusal_case{"settings_no_such_device", "settings", {"--device", "nowhere"}, "no_device"},
        refusal_case{
            "import_unreadable_pack", "import", {"--pack", "/no/such.qor"}, "unreadable_file"},
        refusal_case{"import_now_given", "import", {"--now", "5"}, "usage"},
        refusal_case{"import_without_pack", "import", {}, "import_failed"}),
    [](const auto& info) { return std::string(info.param.name); });

// A forwarded message add's samples come as an open file passed with the request; a request
// that passes none, or passes what is not a readable regular file of whole samples, is refused
// and binds nothing.
struct samples_case {
    const char* name;
    int (*make)(const fs::path& dir); // the descriptor passed (-1: none)
};

int memfd_of(const std::string& bytes) {
    const int fd = ::memfd_create("samples", MFD_CLOEXEC);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    return fd;
}

const samples_case kSamplesCases[] = {
    {"none_passed", [](const fs::path&) { return -1; }},
    {"half_a_sample",
     [](const fs::path&) { return memfd_of(std::string(2 * 22050 * 3 + 1, 'x')); }},
    {"a_pipe",
     [](const fs::path&) {
         int p[2];
         EXPECT_EQ(::pipe2(p, O_CLOEXEC), 0);
         ::close(p[1]);
         return p[0];
     }},
    {"a_directory",
     [](const fs::path& dir) { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }},
    {"write_only",
     [](const fs::path& dir) {
         const fs::path path = dir / "outside.raw";
         std::ofstream(path) << std::string(2 * 22050 * 3, '\x10');
         return ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
     }},
    {"a_path_only_descriptor",
     [](const fs::path& dir) {
         const fs::path path = dir / "outside.raw";
         std::ofstream(path) << std::string(2 * 22050 * 3, '\x10');
         return ::open(path.c_str(), O_PATH | O_CLOEXEC);
     }},
};

class message_samples_refusals : public ::testing::TestWithParam<samples_case> {};

TEST_P(message_samples_refusals, are_refused_and_bind_nothing) {
    control_fixture c;
    const fs::path dir = c.f.dir.path();
    const int count = c.f.p.messages.count;
    const int fd = GetParam().make(dir);
    const json a = c.request(
        {{"command", "message"}, {"args", {"add", dir.string(), "spoken.wav"}}, {"cwd", "/"}}, fd);
    if (fd >= 0) {
        ::close(fd);
    }
    EXPECT_EQ(c.error_code(a), "unreadable_file") << a;
    EXPECT_NE(a.dump().find("spoken.wav"), std::string::npos) << a;
    EXPECT_EQ(c.f.p.messages.count, count);
    EXPECT_FALSE(c.f.session.dirty());
    EXPECT_FALSE(fs::exists(dir / "ctlrec.tmp"));
}

INSTANTIATE_TEST_SUITE_P(cases, message_samples_refusals, ::testing::ValuesIn(kSamplesCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A memory file of the samples is read from its start, wherever the client left its offset:
// silence is read, processed and dropped.
TEST(control_service, a_passed_memory_file_is_read_from_its_start) {
    control_fixture c;
    const fs::path dir = c.f.dir.path();
    const int fd = memfd_of(std::string(2 * 22050 * 3, '\0'));
    const int count = c.f.p.messages.count;
    const json a = c.request(
        {{"command", "message"}, {"args", {"add", dir.string(), "quiet.wav"}}, {"cwd", "/"}}, fd);
    ::close(fd);
    EXPECT_EQ(c.error_code(a), "recording_dropped") << a;
    EXPECT_EQ(a.value("exit", 0), 1);
    EXPECT_EQ(c.f.p.messages.count, count);
    EXPECT_FALSE(fs::exists(dir / "ctlrec.tmp"));
}

// Four seconds of a loud tone as raw samples: a recording that is kept.
std::string tone_bytes() {
    std::vector<std::int16_t> tone(4 * 11025);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<std::int16_t>((i % 16 < 8 ? 1 : -1) * 6000);
    }
    return {reinterpret_cast<const char*>(tone.data()), tone.size() * sizeof(std::int16_t)};
}

int user_messages(const program& p) {
    return static_cast<int>(user_message_rows(p.messages).size());
}

// A request sent again under its id, after it was answered or while it still runs, is
// answered with the first answer and adds the message once; another id adds another.
TEST(control_service, a_request_sent_again_under_its_id_adds_one_message) {
    control_fixture c;
    const fs::path dir = c.f.dir.path();
    const int before = user_messages(c.f.p);
    const json add = {{"command", "message"},
                      {"args", {"add", dir.string(), "spoken.wav", "--name", "Once"}},
                      {"cwd", "/"},
                      {"id", "0123456789abcdef0123456789abcdef"}};
    const int fd = memfd_of(tone_bytes());
    // The retry comes while the first still runs (whichever the player takes first runs, the
    // other waits for it): both connections hear the one answer.
    auto first = control_client::connect(dir);
    auto second = control_client::connect(dir);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->send(add.dump(), fd));
    ASSERT_TRUE(second->send(add.dump(), fd));
    ::close(fd);
    auto answers = std::async(std::launch::async,
                              [&] { return std::pair(first->receive(), second->receive()); });
    const auto [one, two] = c.pump(answers);
    ASSERT_TRUE(one && two);
    const json a = json::parse(*one);
    EXPECT_TRUE(a.value("ok", false)) << a;
    EXPECT_EQ(*one, *two);
    EXPECT_EQ(user_messages(c.f.p), before + 1);
    // And once more after the answer, on a connection of its own, with no file at all.
    const json again = c.request(add);
    EXPECT_EQ(again, a);
    EXPECT_EQ(user_messages(c.f.p), before + 1);
    // The same words under another id are another request.
    json other = add;
    other["id"] = "fedcba9876543210fedcba9876543210";
    const int fd2 = memfd_of(tone_bytes());
    const json b = c.request(other, fd2);
    ::close(fd2);
    EXPECT_TRUE(b.value("ok", false)) << b;
    EXPECT_EQ(user_messages(c.f.p), before + 2);
    EXPECT_NE(b["index"], a["index"]);
}

// A client that went away after sending (killed, or timed out and gone) does not undo the
// request: the player adds the message, and the retry under the same id hears that answer
// instead of adding it again.
TEST(control_service, a_retry_after_the_client_went_away_hears_the_first_answer) {
    control_fixture c;
    const fs::path dir = c.f.dir.path();
    const int before = user_messages(c.f.p);
    const json add = {{"command", "message"},
                      {"args", {"add", dir.string(), "spoken.wav"}},
                      {"cwd", "/"},
                      {"id", "gone-0123456789abcdef"}};
    const int fd = memfd_of(tone_bytes());
    {
        auto gone = control_client::connect(dir);
        ASSERT_TRUE(gone);
        ASSERT_TRUE(gone->send(add.dump(), fd));
    }
    const json again = c.request(add, fd);
    ::close(fd);
    EXPECT_TRUE(again.value("ok", false)) << again;
    EXPECT_EQ(user_messages(c.f.p), before + 1);
    EXPECT_EQ(c.request(add), again);
    EXPECT_EQ(user_messages(c.f.p), before + 1);
}

// An id that is no short word of letters and digits makes the request malformed.
TEST(control_service, an_id_of_another_form_is_refused) {
    control_fixture c;
    for (const json& id : {json("a b"), json(std::string(65, 'a')), json(""), json(7)}) {
        const json a = c.request({{"command", "settings"},
                                  {"args", {c.f.dir.path().string()}},
                                  {"cwd", "/"},
                                  {"id", id}});
        EXPECT_EQ(c.error_code(a), "usage") << id << a;
    }
}

// The window's load dialog holds the import run while it is open: a pack sent over the socket
// then waits its turn instead of interleaving its steps with the dialog's.
TEST(control_service, an_import_is_refused_while_the_load_dialog_is_open) {
    control_fixture c;
    const auto pack = c.f.dir.path() / "sent.qor";
    std::ofstream(pack) << "H";
    c.f.p.import.holder = import_holder::load_dialog;
    const json a = c.command("import", {"--pack", pack.string()});
    EXPECT_EQ(c.error_code(a), "import_failed") << a;
    EXPECT_NE(a.dump().find("importing already"), std::string::npos) << a;
    EXPECT_EQ(c.f.p.import.holder, import_holder::load_dialog);
    EXPECT_FALSE(c.f.session.dirty());
}

// An import the load dialog runs (it holds the run, and steps it on its idle passes) ends in
// the status as a request's import does.
struct dialog_import_case {
    const char* name;
    bool whole;         // a whole pack, else one with a wrong marker
    const char* result; // what "last_import" says
};

class dialog_imports : public ::testing::TestWithParam<dialog_import_case> {};

std::vector<std::uint8_t> one_message_pack() {
    const std::vector<std::int8_t> samples = {3, -7, 12, -1, 0, 44, -90, 5};
    descriptor d;
    d.messages.emplace();
    mes_blk m;
    m.id = 77;
    m.length = static_cast<std::uint32_t>(samples.size());
    m.set_name("Sale");
    m.importance = 72;
    m.wait_count = 1;
    d.messages->messages = {m};
    const std::vector<pack_sound> sounds = {{77, samples}};
    return *build_pack(d, sounds);
}

TEST_P(dialog_imports, are_named_by_status) {
    const dialog_import_case& ic = GetParam();
    control_fixture c;
    ASSERT_FALSE(c.listened) << *c.listened;
    auto pack = one_message_pack();
    if (!ic.whole) {
        pack[0] ^= 0xFF;
    }
    std::ofstream(c.f.dir.path() / "audpck.qor", std::ios::binary)
        .write(reinterpret_cast<const char*>(pack.data()),
               static_cast<std::streamsize>(pack.size()));
    program& p = c.f.p;
    p.import.holder = import_holder::load_dialog;
    p.load_source.source_kind = source_pack_file;
    if (begin_import(p)) {
        for (int i = 0; i < 10000 && import_step(p); ++i) {
        }
    }
    p.import.holder = import_holder::none; // the dialog closes
    const json status = c.request({{"command", "status"}})["status"];
    ASSERT_TRUE(status["last_import"].is_object()) << status;
    EXPECT_EQ(status["last_import"].value("result", ""), ic.result) << status;
}

INSTANTIATE_TEST_SUITE_P(
    cases, dialog_imports,
    ::testing::Values(dialog_import_case{"whole", true, "done: 1 sounds, 1 messages"},
                      dialog_import_case{"not_a_pack", false,
                                         "refused: the file is not a pack (wrong marker)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(control_service, a_request_for_another_installation_is_refused) {
    control_fixture c;
    const json a = c.request(
        {{"command", "edit"}, {"args", {"/", "--message", "0", "--name", "X"}}, {"cwd", "/"}});
    EXPECT_EQ(c.error_code(a), "not_a_directory") << a;
    EXPECT_EQ(c.f.p.messages.items[0].name_text(), "Welcome");
}

// Connections that ask nothing cannot hold the socket shut: each one past the limit closes the
// one idle longest, a status beside them is answered, the rest are let go when idle, and a
// watcher stays.
TEST(control_service, idle_connections_make_room_and_are_let_go) {
    control_fixture c;
    std::vector<std::string> logged;
    c.control.set_log([&](const std::string& line) { logged.push_back(line); });
    auto watcher = control_client::connect(c.f.dir.path());
    ASSERT_TRUE(watcher);
    ASSERT_TRUE(c.ask(*watcher, json{{"command", "watch"}}.dump()));

    constexpr std::size_t held = max_control_clients + 8;
    std::vector<control_client> idle;
    for (std::size_t i = 0; i < held; ++i) {
        auto client = control_client::connect(c.f.dir.path());
        ASSERT_TRUE(client) << i;
        idle.push_back(std::move(*client));
    }
    const json s = c.request({{"command", "status"}});
    EXPECT_TRUE(s.value("ok", false)) << s;
    for (control_client& client : idle) {
        const auto line = client.receive(30000);
        ASSERT_FALSE(client.timed_out()) << "an idle connection was kept past 30 s";
        EXPECT_FALSE(line) << "an idle connection was answered: " << *line;
    }
    EXPECT_TRUE(c.request({{"command", "status"}}).value("ok", false));
    EXPECT_TRUE(logged.empty()) << logged.front();
    // The watcher has been as quiet as the idle ones, and is still there.
    const auto event = watcher->receive(200);
    EXPECT_TRUE(event || watcher->timed_out()) << "the watcher was let go";
}

// Where every connection waits for its answer, there is none to close: a client past the limit
// is told why it is turned away, the limit is logged once, and once the answers are out a
// status answers again.
TEST(control_service, past_the_limit_of_busy_connections_a_client_is_told_why) {
    control_fixture c;
    std::vector<std::string> logged;
    c.control.set_log([&](const std::string& line) { logged.push_back(line); });
    std::vector<control_client> busy;
    for (std::size_t i = 0; i < max_control_clients; ++i) {
        auto client = control_client::connect(c.f.dir.path());
        ASSERT_TRUE(client) << i;
        // Not answered until the loop turns: the request waits, and the connection with it.
        ASSERT_TRUE(client->send(json{{"command", "status"}}.dump()));
        busy.push_back(std::move(*client));
    }
    // Until the socket has taken every request in, a connection still looks idle.
    for (int i = 0; i < 3000 && c.f.host.pending() < max_control_clients; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(c.f.host.pending(), max_control_clients);
    auto late = control_client::connect(c.f.dir.path());
    ASSERT_TRUE(late);
    const auto line = late->receive(30000);
    ASSERT_TRUE(line) << "the client past the limit was not told why";
    const json a = json::parse(*line, nullptr, false);
    EXPECT_FALSE(a.value("ok", true)) << *line;
    EXPECT_NE(a["error"]
                  .value("detail", "")
                  .find(std::to_string(max_control_clients) + " connections open"),
              std::string::npos)
        << *line;
    for (control_client& client : busy) {
        auto answer = std::async(std::launch::async, [&client] { return client.receive(); });
        const auto got = c.pump(answer);
        ASSERT_TRUE(got);
        EXPECT_TRUE(json::parse(*got).value("ok", false)) << *got;
    }
    EXPECT_TRUE(c.request({{"command", "status"}}).value("ok", false));
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const std::string& l) {
                                return l.find("connections are open") != std::string::npos;
                            }),
              1)
        << "the limit is logged once when it is reached";
}

// A player that takes the connection and never answers (stopped, hung) is given up on.
TEST(control_client, gives_up_on_a_player_that_does_not_answer) {
    temp_dir dir;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const fs::path path = dir.path() / control_socket_name;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 4), 0); // in the backlog, never accepted: what a stopped player does
    auto client = control_client::connect(dir.path());
    ASSERT_TRUE(client);
    EXPECT_TRUE(client->send(json{{"command", "status"}}.dump()));
    EXPECT_FALSE(client->receive(200));
    EXPECT_TRUE(client->timed_out());
    ::close(fd);
}

TEST(control_service, malformed_and_oversized_requests_close_the_connection) {
    control_fixture c;
    const std::vector<std::string> malformed = {
        "",
        "garbage",
        "[1,2]",
        "{\"command\":5}",
        "{\"command\":\"status\",\"x\":1}",
        "{\"command\":\"nope\"}",
        "{\"command\":\"edit\",\"args\":[1]}",
        "{\"command\":\"edit\",\"cwd\":\"relative\"}",
        std::string(max_request_bytes + 1, 'x'),
    };
    for (const std::string& line : malformed) {
        auto client = control_client::connect(c.f.dir.path());
        ASSERT_TRUE(client);
        const auto answer = c.ask(*client, line);
        ASSERT_TRUE(answer) << line.substr(0, 60);
        const json a = json::parse(*answer, nullptr, false);
        EXPECT_FALSE(a.value("ok", true)) << *answer;
        EXPECT_EQ(c.error_code(a), "usage") << *answer;
        auto closed = std::async(std::launch::async, [&] { return client->receive(); });
        EXPECT_FALSE(c.pump(closed)) << "still open after " << line.substr(0, 60);
    }
    EXPECT_TRUE(c.request({{"command", "status"}}).value("ok", false));
}

// Random lines: bytes of every kind but the newline, and JSON that is nearly a request.
std::string random_line(std::mt19937& rng) {
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 300);
    const std::vector<std::string> commands = {"status", "edit", "settings", "import", "?", ""};
    switch (kind(rng)) {
    case 0: {
        std::string line;
        for (int n = length(rng); n > 0; --n) {
            const char ch = static_cast<char>(byte(rng));
            line.push_back(ch == '\n' ? ' ' : ch);
        }
        return line;
    }
    case 1: {
        json args = json::array();
        for (int n = length(rng) % 6; n > 0; --n) {
            args.push_back(std::string(static_cast<std::size_t>(length(rng) % 12), 'a'));
        }
        return json{{"command", commands[static_cast<std::size_t>(byte(rng)) % commands.size()]},
                    {"args", args}}
            .dump();
    }
    case 2:
        return "{\"command\":\"edit\",\"args\":[" + std::to_string(byte(rng)) + "]}";
    default:
        return std::string(static_cast<std::size_t>(length(rng)), '{');
    }
}

TEST(control_service, thousands_of_random_lines_leave_the_programme_playing) {
    control_fixture c;
    ASSERT_FALSE(c.listened);
    std::mt19937 rng(20261223);
    int buffers = 0;
    int answered = 0;
    std::optional<control_client> client;
    for (int n = 1; n <= 4000; ++n) {
        if (!client) {
            client = control_client::connect(c.f.dir.path());
            ASSERT_TRUE(client);
        }
        const std::string line = random_line(rng);
        auto answer = c.ask(*client, line);
        answered += answer ? 1 : 0;
        // A malformed line closes its connection; the next line comes on a new one.
        const json a = answer ? json::parse(*answer, nullptr, false) : json();
        if (!a.is_object() || !a.value("ok", false)) {
            client.reset();
        }
        if (n % 100 == 0) {
            c.f.play(1);
            ++buffers;
        }
    }
    EXPECT_EQ(answered, 4000); // every line got its answer
    EXPECT_EQ(c.f.devices.starved(0), 0);
    const std::int64_t played = static_cast<std::int64_t>(c.f.devices.played_samples(0).size());
    EXPECT_EQ(played, buffers * buffer);
    const std::vector<std::int16_t> ref = c.f.reference(played);
    EXPECT_EQ(c.f.devices.played_samples(0), ref);
    EXPECT_EQ(c.f.p.messages.items[0].name_text(), "Welcome");
    EXPECT_TRUE(c.request({{"command", "status"}}).value("ok", false));
}

} // namespace

} // namespace qorlum::test

namespace qorlum::test {

namespace {

// What a part of the player outside the core (the channel follower) adds: a request it answers
// itself, fields of the status, and commands it runs as the player's own request.
TEST(control_service, a_part_of_the_player_answers_its_request_and_adds_to_the_status) {
    control_fixture c;
    int asked = 0;
    c.control.add_request("check", [&asked](const control_request& r) {
        ++asked;
        return json{{"ok", true}, {"exit", 0}, {"args", r.args.size()}};
    });
    c.control.add_status([](json& s) { s["subscription"] = {{"applied_sequence", 7}}; });
    const json a = c.request({{"command", "check"}});
    EXPECT_TRUE(a.value("ok", false)) << a;
    EXPECT_EQ(asked, 1);
    const json s = c.request({{"command", "status"}});
    EXPECT_EQ(s["status"]["subscription"]["applied_sequence"], 7) << s;
    EXPECT_EQ(s["status"]["state"], "playing") << s;
}

// The socket's own verbs are rows: their words are checked before a handler runs, and pause
// holds the programme until resume (status says so; nothing is marked for the save).
struct socket_verb_case {
    const char* name;
    json request;
    bool ok;
    const char* state_after; // what status then says
};

const socket_verb_case socket_verb_cases[] = {
    {"status_takes_no_words", {{"command", "status"}, {"args", {"extra"}}}, false, "playing"},
    {"pause_needs_its_directory", {{"command", "pause"}}, false, "playing"},
    {"pause", {{"command", "pause"}, {"args", {"DIR"}}}, true, "paused"},
    {"resume_a_player_not_paused", {{"command", "resume"}, {"args", {"DIR"}}}, true, "playing"},
    {"check_not_served", {{"command", "check"}}, false, "playing"},
};

class socket_verbs_as_rows : public testing::TestWithParam<socket_verb_case> {};

TEST_P(socket_verbs_as_rows, are_checked_then_answered) {
    const socket_verb_case& k = GetParam();
    control_fixture c;
    const json a = c.request(k.request);
    EXPECT_EQ(a.value("ok", false), k.ok) << a;
    if (!k.ok) {
        EXPECT_EQ(a["error"]["code"], "usage") << a;
    }
    EXPECT_EQ(c.request({{"command", "status"}})["status"]["state"], k.state_after);
    EXPECT_FALSE(c.f.session.dirty());
}

INSTANTIATE_TEST_SUITE_P(control_service, socket_verbs_as_rows,
                         testing::ValuesIn(socket_verb_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(control_service, resume_plays_on_after_pause) {
    control_fixture c;
    ASSERT_TRUE(c.request({{"command", "pause"}, {"args", {"DIR"}}}).value("ok", false));
    EXPECT_TRUE(c.f.session.paused());
    ASSERT_TRUE(c.request({{"command", "resume"}, {"args", {"DIR"}}}).value("ok", false));
    EXPECT_FALSE(c.f.session.paused());
    EXPECT_EQ(c.request({{"command", "status"}})["status"]["state"], "playing");
}

// A second start of the player asks the running one to show its window: only a player whose
// window answers the request is said to have shown it; the headless one, and one whose window
// has gone, leave the second start its refusal.
struct show_window_case {
    const char* name;
    bool window_answers; // the window added the request
    bool window_gone;    // and has taken it away again
    const char* says;    // in the line of a request not answered; empty: shown
};

const show_window_case show_window_cases[] = {
    {"a_window_shows_itself", true, false, ""},
    {"the_headless_player_has_none", false, false, "has no window to show"},
    {"a_window_that_has_gone", true, true, "has no window to show"},
};

class show_window_requests : public testing::TestWithParam<show_window_case> {};

TEST_P(show_window_requests, are_shown_only_by_a_window) {
    const show_window_case& k = GetParam();
    control_fixture c;
    ASSERT_FALSE(c.listened) << *c.listened;
    int shown = 0;
    if (k.window_answers) {
        c.control.add_request(show_window_request, [&shown](const control_request&) {
            ++shown;
            return json{{"ok", true}, {"exit", 0}};
        });
    }
    if (k.window_gone) {
        c.control.remove_request(show_window_request);
    }
    const fs::path dir = c.f.dir.path();
    auto answer =
        std::async(std::launch::async, [dir] { return ask_to_show_window(dir, player_answer_ms); });
    const std::optional<std::string> why = c.pump(answer);
    if (*k.says == '\0') {
        EXPECT_FALSE(why) << *why;
        EXPECT_EQ(shown, 1);
    } else {
        ASSERT_TRUE(why);
        EXPECT_NE(why->find(k.says), std::string::npos) << *why;
        EXPECT_EQ(shown, 0);
    }
    // The player plays on and answers the tools as before.
    EXPECT_EQ(c.request({{"command", "status"}})["status"]["state"], "playing");
}

INSTANTIATE_TEST_SUITE_P(control_service, show_window_requests,
                         testing::ValuesIn(show_window_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Where no player listens the second start is told so at once, without waiting.
TEST(control_client, a_show_window_request_without_a_player_says_none_listens) {
    temp_dir dir;
    const auto why = ask_to_show_window(dir.path(), player_answer_ms);
    ASSERT_TRUE(why);
    EXPECT_NE(why->find("no player listens"), std::string::npos) << *why;
}

struct own_import_case {
    const char* name;
    bool dialog_open; // the load dialog holds the import run
    bool pack_exists;
    const char* code;
    const char* says;
};

const own_import_case own_import_cases[] = {
    {"missing_pack", false, false, "unreadable_file", "no_such.qor"},
    {"dialog_open", true, true, "import_failed", "importing already"},
};

class own_import_refusals : public testing::TestWithParam<own_import_case> {};

// The player's own import is refused as a tool's would be, the answer going to the part that
// asked and to no client, and nothing changes.
TEST_P(own_import_refusals, are_answered_to_the_player_itself) {
    const own_import_case& k = GetParam();
    control_fixture c;
    const auto pack = c.f.dir.path() / (k.pack_exists ? "sent.qor" : "no_such.qor");
    if (k.pack_exists) {
        std::ofstream(pack) << "H";
    }
    if (k.dialog_open) {
        c.f.p.import.holder = import_holder::load_dialog;
    }
    std::optional<json> answer;
    c.control.run_own({"import", c.f.dir.path().string(), "--pack", pack.string()},
                      [&answer](const json& a) { answer = a; });
    for (int i = 0; i < 1000 && !answer; ++i) {
        c.f.host.run_pending();
        c.f.session.idle();
        c.control.idle();
    }
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->value("ok", true)) << *answer;
    EXPECT_EQ((*answer)["error"].value("code", ""), k.code) << *answer;
    EXPECT_NE(answer->dump().find(k.says), std::string::npos) << *answer;
    EXPECT_FALSE(c.f.session.dirty());
    EXPECT_FALSE(c.control.busy());
}

INSTANTIATE_TEST_SUITE_P(control_service, own_import_refusals, testing::ValuesIn(own_import_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace qorlum::test
