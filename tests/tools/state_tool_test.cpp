// qorlum-tool state dump|roundtrip and schedule, run as the program it is.
#include "core/library_support.h"
#include "tool_run_support.h"

#include "model/program.h"
#include "state/state_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <string>
#include <unistd.h>

namespace qorlum {
namespace {

using nlohmann::json;
using test::temp_dir;
namespace fs = std::filesystem;

// The clock handed to the fixtures' program objects, so that what they store does not depend on
// the day the tests run.
std::int32_t fixed_now() {
    return 1750000000;
}

// The two expectations record a failure and go on. The parse runs with exceptions off, so output
// that is not JSON comes back as a discarded value: check is_discarded() before indexing, because
// operator[] with a key throws on such a value.
json parse_or_fail(const test::tool_result& r) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return json::parse(r.out, nullptr, false);
}

TEST(state_dump_test, missing_file_prints_the_defaults) {
    temp_dir dir, scratch;
    // Taken before the run and compared at the end. The run gets scratch as a directory of its
    // own, so what it leaves there cannot show up as a change of the installation.
    const auto before = test::snapshot(dir.path());
    json j = parse_or_fail(test::run_tool({"state", "dump", dir.path()}, scratch.path()));
    ASSERT_FALSE(j.is_discarded());
    EXPECT_EQ(j["loaded_from"], "defaults");
    // Compares the whole object, so a key too many fails as well as a wrong value. The extra
    // parentheses keep the commas of the braces from splitting the macro's arguments.
    EXPECT_EQ(j["settings"], (json{{"on_hold_level", 75},
                                   {"output_device", 0},
                                   {"record_input_device", 0},
                                   {"record_output_device", 0}}));
    // An empty table has to be printed as []. If the key were missing, j["messages"] would yield
    // null, which is not equal to an empty array.
    EXPECT_EQ(j["messages"], json::array());
    EXPECT_EQ(j["background_music"], json::array());
    EXPECT_EQ(j["linked_music"], json::array());
    EXPECT_EQ(
        j["reminder"],
        (json{{"reminder_due", 2147483647}, {"reminder_interval", 0}, {"reminder_text", ""}}));
    EXPECT_EQ(j["load_source"],
              (json{{"source_kind", 0}, {"source_drive", 0}, {"source_directory", ""}}));
    EXPECT_EQ(j["pack_info"]["messages_by"], "");
    EXPECT_EQ(test::snapshot(dir.path()), before); // nothing written
}

// The member names of an object in sorted order. A list compared with the result has to be sorted
// too.
std::vector<std::string> keys(const json& object) {
    std::vector<std::string> k;
    for (const auto& [key, value] : object.items()) {
        k.push_back(key);
    }
    std::sort(k.begin(), k.end());
    return k;
}

// An installation whose records hold signed, unsigned and 8-bit text values.
void write_fixture(const fs::path& dir) {
    // The dump test checks these values one by one, and the round trip test saves them again and
    // compares bytes. A value changed here has to be changed in the dump test's table as well.
    program p(dir, fixed_now);
    // Comes first, as the lines below overwrite part of what it fills in. The reminder interval of
    // -86400 and the directory "/srv/packs/" that the dump test expects also come from here, since
    // the defaults are 0 and "".
    test::fill_program(p, 2, 1, 1);
    mes_blk& m = p.messages.items[0];
    // Puts the record back to its defaults, so the fields not set below show them in the dump:
    // from_day -56, to_day 428, weekdays 127, slot -1.
    m = mes_blk{};
    // Above 2147483647 on purpose: the dump must print 4026531841, where a signed 32-bit reading
    // would give -268435455. The length of 3000000000 tests the same.
    m.id = 0xF0000001u;
    m.length = 3000000000u;
    // One byte, 0xE9, for the accented letter. JSON text is UTF-8, so the dump has to turn it into
    // the two bytes C3 A9.
    m.set_name("Caf\xE9 opening hours");
    // Past the signed 8-bit range: read as signed it would come out as -56.
    m.importance = 200;
    m.wait_count = 126;
    m.music_link = -1;
    p.messages.items[1].music_link = -4;
    p.messages.items[1].commence = -100;
    mus_blk& b = p.background_music.items[0];
    b.level_index = -3;
    b.duck_index = -20;
    b.loop_start = 4410;
    b.play_length = -1;
    b.slot = 7;
    p.settings.output_device = -1;
    // Dumped under another name: reserved0 is entry 0 of the array "reserved" in pack_info.
    p.pack_info.reserved0 = {9, 8, 7, 6};
    // An ASSERT in a void helper would only leave the helper, and the test would go on without its
    // state file. Aborting stops the whole test programme instead.
    if (!save_state(p)) {
        std::abort();
    }
}

struct field_case {
    // A JSON pointer: "/messages/0/id" is the member id of the first entry of messages.
    const char* pointer;
    json value;
};

TEST(state_dump_test, field_names_and_signed_values) {
    temp_dir dir, scratch;
    write_fixture(dir.path());
    json j = parse_or_fail(test::run_tool({"state", "dump", dir.path()}, scratch.path()));
    ASSERT_FALSE(j.is_discarded());

    const field_case kCases[] = {
        {"/loaded_from", "qorlum.dat"},
        {"/settings/output_device", -1},
        {"/messages/0/id", 4026531841u},
        {"/messages/0/length", 3000000000u},
        {"/messages/0/commence", 0},
        {"/messages/0/expiry", 2147483647},
        {"/messages/0/from_minute", 0},
        {"/messages/0/to_minute", 1440},
        {"/messages/0/from_day", -56},
        {"/messages/0/to_day", 428},
        {"/messages/0/weekdays", 127},
        {"/messages/0/override", 0},
        {"/messages/0/slot", -1},
        {"/messages/0/name", "Caf\xC3\xA9 opening hours"},
        {"/messages/0/music_link", -1},
        {"/messages/0/importance", 200},
        {"/messages/0/wait_count", 126},
        {"/messages/1/music_link", -4},
        {"/messages/1/commence", -100},
        {"/background_music/0/level_index", -3},
        {"/background_music/0/duck_index", -20},
        {"/background_music/0/loop_start", 4410},
        {"/background_music/0/play_length", -1},
        {"/background_music/0/slot", 7},
        {"/linked_music/0/repeat_count", 101},
        {"/pack_info/contact", "Call 555-0100"},
        {"/pack_info/reserved/0", json::array({9, 8, 7, 6})},
        {"/reminder/reminder_interval", -86400},
        {"/load_source/source_directory", "/srv/packs/"},
    };
    for (const auto& c : kCases) {
        const json::json_pointer ptr(c.pointer);
        // Stops at a missing field. Indexing a non-const json with a pointer may create the member
        // as null, and the failure would then read as a wrong value.
        ASSERT_TRUE(j.contains(ptr)) << c.pointer;
        EXPECT_EQ(j[ptr], c.value) << c.pointer;
    }

    // The eleven fields that messages and both music tables have in common; each table adds its
    // own through the lambda below.
    const std::vector<std::string> schedule = {"id",          "length",    "commence", "expiry",
                                               "from_minute", "to_minute", "from_day", "to_day",
                                               "weekdays",    "override",  "slot"};
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.end(), schedule.begin(), schedule.end());
        std::sort(more.begin(), more.end());
        return more;
    };
    // The pointer table above would not notice a field it does not list. Comparing the full list
    // of names fails for an added field as well as for a dropped one.
    EXPECT_EQ(keys(j["messages"][0]), with({"name", "music_link", "importance", "wait_count"}));
    const auto music_keys =
        with({"repeat_count", "level_index", "duck_index", "play_length", "loop_start"});
    EXPECT_EQ(keys(j["background_music"][0]), music_keys);
    EXPECT_EQ(keys(j["linked_music"][0]), music_keys);
    EXPECT_EQ(keys(j["reminder"]),
              (std::vector<std::string>{"reminder_due", "reminder_interval", "reminder_text"}));
}

// Loads the state and saves it again. Comparing bytes also covers what the dump does not print,
// such as the layout of the file.
TEST(state_roundtrip_test, writes_the_same_bytes) {
    temp_dir dir, scratch;
    write_fixture(dir.path());
    const auto before = test::read_bytes(dir / state_file_name);
    auto r = test::run_tool({"state", "roundtrip", dir.path()}, scratch.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(test::read_bytes(dir / state_file_name), before);
}

// The schedule as the player sees it at EPOCH in the local time of TZ.
struct schedule_case {
    const char* name;
    // A POSIX zone string, in which the offset counts westwards: "XST-10" is ten hours ahead of
    // UTC, so noon UTC is 22:00 there.
    const char* tz;
    std::int32_t at;
    json expected;
};

// Seconds since 1970 for a full hour in UTC. timegm ignores the zone of the test process, which
// mktime would not. struct tm counts years from 1900 and months from 0, so December 2026 goes in
// as 126 and 11.
std::int32_t utc(int year, int month, int day, int hour) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    return static_cast<std::int32_t>(timegm(&t));
}

// The order of the records is the order of the rows in schedule_json; change both together. The
// counts are set by hand because the records are put straight into the arrays.
void write_schedule_fixture(const fs::path& dir) {
    program p(dir, fixed_now);
    auto message = [](int slot, std::uint8_t importance) {
        mes_blk m;
        m.slot = static_cast<std::int16_t>(slot);
        m.importance = importance;
        return m;
    };
    p.messages.items[0] = message(0, 72);
    p.messages.items[1] = message(1, 50); // nights, 22:00 to 06:00
    // A start later than the end runs across midnight. 23:00 is minute 1380 and 00:00 is minute 0,
    // both inside; 06:00 is minute 360 and already outside, as the case boxing_day_morning_east
    // expects.
    p.messages.items[1].from_minute = 1320;
    p.messages.items[1].to_minute = 360;
    p.messages.items[2] = message(-1, 95); // no audio
    p.messages.items[3] = message(3, 20);  // 25 December only, 6-hour window
    // Days are counted as if each month had 31, with month and day from 0: December is month 11
    // and the 25th is day 24, so 341 + 24 = 365. Equal ends leave a single day.
    p.messages.items[3].from_day = p.messages.items[3].to_day = 11 * 31 + 25 - 1;
    // Minutes 1200 to 1439 are 20:00 to 23:59, so at noon on the same day the message is not
    // eligible.
    p.messages.items[3].from_minute = 1200;
    p.messages.items[3].to_minute = 1440 - 1;
    p.messages.count = 4;
    p.background_music.items[0].slot = 4;
    p.background_music.items[1].slot = 5;
    p.background_music.items[1].weekdays = 0x20; // Fridays
    p.background_music.count = 2;
    if (!save_state(p)) {
        std::abort();
    }
}

// The three flags are all that differs between the cases: night turns on message 1, christmas
// message 3 and friday the second track. A message that is not eligible weighs 0. Message 3 is
// expected at 35 although its importance is 20, so a weight is not simply a copy of the
// importance.
json schedule_json(bool night, bool christmas, bool friday) {
    auto message = [](int index, bool eligible, int weight) {
        return json{
            {"table", "messages"}, {"index", index}, {"eligible", eligible}, {"weight", weight}};
    };
    // Music rows have no weight, and since whole documents are compared, a weight printed for them
    // would fail the test.
    auto music = [](int index, bool eligible) {
        return json{{"table", "background_music"}, {"index", index}, {"eligible", eligible}};
    };
    return json::array({message(0, true, 72), message(1, night, night ? 50 : 0),
                        message(2, false, 0), message(3, christmas, christmas ? 35 : 0),
                        music(0, true), music(1, friday)});
}

class schedule_test : public testing::TestWithParam<schedule_case> {};

TEST_P(schedule_test, eligible_and_weight_at_epoch) {
    const auto& c = GetParam();
    temp_dir dir, scratch;
    write_schedule_fixture(dir.path());
    const auto before = test::snapshot(dir.path());
    // The zone goes to the tool's run alone; the moments in the table are fixed UTC values. With
    // "XST-10", 20:00 UTC on 25 December is 06:00 on Saturday the 26th, so all three flags are
    // false there.
    json j = parse_or_fail(test::run_tool({"schedule", dir.path(), "--at", std::to_string(c.at)},
                                          scratch.path(), c.tz));
    EXPECT_EQ(j, c.expected);
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

// 25 December 2026 is a Friday.
INSTANTIATE_TEST_SUITE_P(
    cases, schedule_test,
    testing::Values(schedule_case{"christmas_noon_utc", "UTC", utc(2026, 12, 25, 12),
                                  schedule_json(false, false, true)},
                    schedule_case{"christmas_evening_utc", "UTC", utc(2026, 12, 25, 21),
                                  schedule_json(false, true, true)},
                    schedule_case{"christmas_night_utc", "UTC", utc(2026, 12, 25, 23),
                                  schedule_json(true, true, true)},
                    schedule_case{"after_christmas_midnight_utc", "UTC", utc(2026, 12, 26, 0),
                                  schedule_json(true, false, false)},
                    schedule_case{"same_moment_ten_hours_east", "XST-10", utc(2026, 12, 25, 12),
                                  schedule_json(true, true, true)},
                    schedule_case{"boxing_day_morning_east", "XST-10", utc(2026, 12, 25, 20),
                                  schedule_json(false, false, false)},
                    schedule_case{"summer_afternoon", "UTC", utc(2026, 7, 14, 15),
                                  schedule_json(false, false, false)}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum
