// The as-run log as the session keeps it: every message and music the callers heard is one
// line in plays/YYYY-MM.jsonl, with its record, its times as heard and the seconds heard; a
// lost output and a stop say what cut a play, and the silence is a line of its own; a torn tail is
// cut before the next line; a disk that refuses the writes never stops the programme, the log says
// so once and catches up; old months go.
#include "session_support.h"

#include "asrun/asrun_file.h"
#include "asrun/play_record.h"
#include "file_size_limit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace qorlum::test {

namespace {

// 2023-11-15 in the fixture's UTC.
const std::filesystem::path month_file = "plays/2023-11.jsonl";

std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<play_record> plays_in(const std::filesystem::path& file) {
    std::vector<play_record> out;
    for (const std::string& line : lines_of(file)) {
        auto r = read_play_line(line);
        EXPECT_TRUE(r) << line;
        if (r) {
            out.push_back(*r);
        }
    }
    return out;
}

// A session whose clock follows the programme the device plays: 11025 samples a second.
struct log_fixture {
    explicit log_fixture(bool started = true) {
        f.p.time = [this] { return now; };
        if (started) {
            begin();
        }
    }
    void begin() {
        session_listener l;
        l.play_ended = [this](const play_record& r) { told.push_back(r); };
        l.play_log_health = [this](bool writing, const std::string& line) {
            health.emplace_back(writing, line);
        };
        f.session.set_listener(l);
        f.session.start();
        f.session.idle();
    }
    void play(int buffers) {
        for (int i = 0; i < buffers; ++i) {
            samples += buffer;
            now = static_cast<std::int32_t>(test_now + samples / 11025);
            f.play(1);
        }
    }
    std::filesystem::path file() const { return f.dir.path() / month_file; }

    std::int32_t now = test_now;
    std::int64_t samples = 0;
    // Before the session, which tells of the plays it stops as it goes.
    std::vector<play_record> told;
    std::vector<std::pair<bool, std::string>> health;
    session_fixture f;
};

TEST(play_log, every_play_heard_is_one_line_with_its_record_and_the_seconds_heard) {
    log_fixture t;
    t.play(400); // about two and a half minutes
    const auto plays = plays_in(t.file());
    ASSERT_FALSE(plays.empty());
    EXPECT_EQ(plays, t.told); // what the listener heard of is what the file holds
    int messages = 0;
    int music = 0;
    for (const play_record& r : plays) {
        EXPECT_EQ(r.ended, play_end::whole);
        EXPECT_GE(r.end, r.start);
        EXPECT_LE(r.end, t.now);
        EXPECT_GE(r.start, test_now);
        ASSERT_NE(r.kind, play_kind::silence);
        if (r.kind == play_kind::message) {
            ++messages;
            EXPECT_EQ(r.id, 901u);
            EXPECT_EQ(r.name, "Welcome");
            EXPECT_EQ(r.slot, 1);
            EXPECT_DOUBLE_EQ(r.heard_seconds, 1.1); // 12000 samples at 11025 a second
        } else {
            ++music;
            EXPECT_EQ(r.id, 900u);
            EXPECT_EQ(r.slot, 0);
            EXPECT_TRUE(r.name.empty());
            // Three plays of 30000 samples with the messages between them at the least.
            EXPECT_GE(r.heard_seconds, 3 * 30000 / 11025.0 - 0.1);
        }
    }
    EXPECT_GE(messages, 3);
    EXPECT_GE(music, 1);
    // Every line carries the local times with their offset, and the pack's note (none here).
    const std::string first = lines_of(t.file()).front();
    EXPECT_NE(first.find("\"start_local\":\"2023-11-15T10:00:"), std::string::npos) << first;
    EXPECT_NE(first.find("+00:00\""), std::string::npos) << first;
    EXPECT_NE(first.find("\"pack_note\":\"\""), std::string::npos) << first;
}

TEST(play_log, a_lost_output_cuts_the_play_it_falls_in_and_a_stop_the_one_going_on) {
    log_fixture t;
    t.play(60);
    std::size_t before = plays_in(t.file()).size();
    t.f.devices.vanish_output(0, true);
    t.play(30); // 11 s unheard
    t.f.devices.vanish_output(0, false);
    t.play(300);
    auto plays = plays_in(t.file());
    int cut = 0;
    for (std::size_t i = before; i < plays.size(); ++i) {
        if (plays[i].ended == play_end::output_lost && plays[i].kind != play_kind::silence) {
            ++cut;
            // 30 buffers went unheard: the play heard at least 10 s less than it lasted.
            EXPECT_LT(plays[i].heard_seconds,
                      static_cast<double>(plays[i].end - plays[i].start) - 10);
        }
    }
    EXPECT_GE(cut, 1);
    // The silence itself is a line: 30 buffers of 4096 samples are 11.1 s.
    int silences = 0;
    for (const play_record& r : plays) {
        if (r.kind == play_kind::silence) {
            ++silences;
            EXPECT_GE(r.end - r.start, 11);
            EXPECT_LE(r.end - r.start, 12);
            EXPECT_EQ(r.heard_seconds, 0);
        }
    }
    EXPECT_EQ(silences, 1);
    // The player stops (as the session's end does): the plays going on are cut by the stop.
    before = plays.size();
    t.f.session.plays().stop();
    plays = plays_in(t.file());
    ASSERT_GT(plays.size(), before);
    for (std::size_t i = before; i < plays.size(); ++i) {
        EXPECT_EQ(plays[i].ended, play_end::stop);
    }
}

TEST(play_log, a_torn_tail_is_cut_before_the_next_line) {
    log_fixture t(false);
    play_record earlier;
    earlier.start = test_now - 100;
    earlier.end = test_now - 90;
    earlier.id = 7;
    earlier.name = "Earlier";
    earlier.slot = 3;
    earlier.heard_seconds = 10;
    const std::string whole = play_line(earlier);
    std::filesystem::create_directories(t.file().parent_path());
    {
        std::ofstream out(t.file());
        out << whole << "\n{\"start\":1700042400,\"start_local\":\"2023-11"; // killed mid-write
    }
    t.begin();
    t.play(60);
    const auto lines = lines_of(t.file());
    ASSERT_GT(lines.size(), 1u);
    EXPECT_EQ(lines[0], whole);
    for (const std::string& line : lines) {
        EXPECT_TRUE(read_play_line(line)) << line;
    }
    EXPECT_EQ(plays_in(t.file()).size(), t.told.size() + 1);
}

TEST(play_log, a_disk_that_refuses_writes_stops_the_log_once_and_it_catches_up) {
    log_fixture t;
    t.play(30);
    const std::uintmax_t size = std::filesystem::file_size(t.file());
    const std::uint64_t refills = t.f.session.output().refills();
    {
        file_size_limit limit(size); // not one byte more
        t.play(120);
    }
    // The programme went on; the log said once that it stopped.
    EXPECT_GE(t.f.session.output().refills(), refills + 120);
    ASSERT_EQ(t.health.size(), 1u);
    EXPECT_FALSE(t.health[0].first);
    EXPECT_NE(t.health[0].second.find("File too large"), std::string::npos) << t.health[0].second;
    EXPECT_FALSE(t.f.session.plays().health().writing);
    EXPECT_EQ(std::filesystem::file_size(t.file()), size); // nothing torn
    // Room again: the next try (5 s on) writes what waited, and says so once.
    const std::size_t told = t.told.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(5100));
    t.play(3);
    ASSERT_EQ(t.health.size(), 2u);
    EXPECT_TRUE(t.health[1].first);
    EXPECT_GE(plays_in(t.file()).size(), told);
    EXPECT_EQ(plays_in(t.file()), t.told);
}

} // namespace

} // namespace qorlum::test

namespace qorlum::test {

namespace {

// A pause holds the programme: the silence it sends belongs to no play, so the play going on
// ends that much later, heard no more than its own length, cut by the pause.
TEST(play_log, a_pause_in_a_play_is_no_part_of_it) {
    log_fixture t;
    // Until the fill (some buffers ahead of the device) is in the middle of a message.
    for (int i = 0; i < 400 && !(t.f.p.voice.file && t.f.p.voice.remaining > buffer); ++i) {
        t.play(1);
    }
    ASSERT_TRUE(t.f.p.voice.file) << "no message began";
    t.f.session.set_paused(true);
    t.play(30); // 11 s of silence
    t.f.session.set_paused(false);
    t.play(100);
    bool found = false;
    for (const play_record& r : plays_in(t.file())) {
        if (r.kind == play_kind::message && r.ended == play_end::forced) {
            found = true;
            EXPECT_LE(r.heard_seconds, 1.1); // 12000 samples, not a sample of the pause more
            EXPECT_GE(r.end - r.start, 11);
        }
    }
    EXPECT_TRUE(found);
}

} // namespace

} // namespace qorlum::test
