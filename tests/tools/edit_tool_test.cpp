// qorlum-tool edit, run as the program it is: each option is an edit the operator changed,
// the record printed is the one saved, and every other record stays as it was.
#include "temp_dir.h"
#include "tool_run_support.h"

#include "library/install_lock.h"
#include "model/program.h"
#include "state/state_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <vector>

namespace qorlum {
namespace {

using nlohmann::json;
using test::temp_dir;
namespace fs = std::filesystem;

// Message 0 as a pack leaves it: the full 29-character name, importance 73, forced inactive,
// Monday to Friday with the ignored bit 7, from 15 March 1998 09:30 (Berlin) until NEVER.
// Message 1: importance 100, from IMMEDIATE, every day.
mes_blk pack_message() {
    mes_blk r;
    r.id = 4711;
    r.length = 55125;
    r.commence = 889950600;
    r.from_minute = 480;
    r.to_minute = 1020;
    // Bit 0 is Sunday and bit 6 Saturday, so 0x3E is Monday to Friday. Bit 7 stands for no day but
    // has to survive an edit.
    r.weekdays = 0x80 | 0x3E;
    r.override = 2;
    r.set_name("Opening hours over Christmas!");
    r.importance = 73;
    // No option edits the wait count, the id or the length; values other than zero make a lost
    // field visible.
    r.wait_count = 9;
    return r;
}

// The fields not set here keep the defaults of a new record, which the cases for message 1 rely
// on: commence 0 prints as IMMEDIATE, and bit 7 of the weekdays is clear.
mes_blk second_message() {
    mes_blk r;
    r.id = 815;
    r.length = 11025;
    r.set_name("Thank you for holding");
    r.importance = 100;
    return r;
}

// Saves through the same state code the library uses, so the tool reads a real state file. The
// count has to be set along with the items. A failed save ends the whole test program, since no
// case could mean anything without its installation.
void write_installation(const fs::path& dir) {
    program p(dir);
    p.messages.items[0] = pack_message();
    p.messages.items[1] = second_message();
    p.messages.count = 2;
    if (!save_state(p)) {
        std::abort();
    }
}

std::vector<mes_blk> saved_messages(const fs::path& dir) {
    program p(dir);
    load_state(p);
    // The entries are copied out because the program that holds them is gone on return.
    auto e = p.messages.entries();
    return {e.begin(), e.end()};
}

struct edit_case {
    const char* name;
    // The time zone the tool runs in; dates and times in the options and in the printed record are
    // local to it.
    const char* tz;
    std::vector<std::string> options; // after "edit DIR"
    int index;                        // the message edited
    // Only the fields listed are compared, so a case names just what it is about.
    json expected;                    // fields of the printed record
};

// GoogleTest finds this by argument lookup and prints the case name on a failure instead of the
// raw bytes of the struct.
void PrintTo(const edit_case& c, std::ostream* os) {
    *os << c.name;
}

class edit_tool : public testing::TestWithParam<edit_case> {};

TEST_P(edit_tool, saves_and_prints_the_edited_record) {
    const auto& c = GetParam();
    temp_dir dir, scratch;
    write_installation(dir.path());
    // Read back from the file rather than taken from the functions above, so both sides of the
    // later comparison have been through a save and a load.
    const std::vector<mes_blk> before = saved_messages(dir.path());

    std::vector<std::string> args = {"edit", dir.path().string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto r = test::run_tool(args, scratch.path(), c.tz);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // With exceptions turned off, output that is not JSON gives a discarded value; the check below
    // then fails and shows the text.
    const json out = json::parse(r.out, nullptr, false);
    ASSERT_TRUE(out.is_object()) << r.out;
    for (const auto& [key, value] : c.expected.items()) {
        EXPECT_EQ(out[key], value) << key;
    }

    EXPECT_FALSE(fs::exists(dir / lock_file_name)); // the lock goes with the command

    // What was printed is what was saved; the other message is untouched.
    const std::vector<mes_blk> after = saved_messages(dir.path());
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (static_cast<int>(i) != c.index) {
            EXPECT_EQ(after[i], before[i]) << "message " << i;
            continue;
        }
        const mes_blk& m = after[i];
        EXPECT_EQ(out["commence"], m.commence);
        EXPECT_EQ(out["expiry"], m.expiry);
        EXPECT_EQ(out["from_minute"], m.from_minute);
        EXPECT_EQ(out["to_minute"], m.to_minute);
        EXPECT_EQ(out["weekdays"], m.weekdays);
        EXPECT_EQ(out["importance"], m.importance);
        EXPECT_EQ(out["override"], m.override);
        // No option reaches these three, so they must match the record from before the edit, even
        // in the edited message.
        EXPECT_EQ(m.id, before[i].id);
        EXPECT_EQ(m.length, before[i].length);
        EXPECT_EQ(m.wait_count, before[i].wait_count);
    }
}

// One hour ahead of UTC in winter and two in summer, so 09:30 is 08:30 UTC on 15/3/98 but 07:30
// UTC on 1/7/98. Keeping the local time across a date change therefore shifts the stored seconds
// by an hour.
const char* const berlin = "Europe/Berlin";

// Saving rewrites importance and override even with no edit: 73 becomes 72, 100 becomes 95, and
// override 2 becomes 0. Times of day are minutes, so 22:00 is 1320 and 6:00 is 360, and a start
// later than the end is kept as given. Text that cannot be used leaves the old value: an entry cut
// after its 24 leading blanks keeps 1020. 2147483647 is the largest 32-bit time and prints as
// NEVER, so an expiry in 2050 stays there.
const edit_case kCases[] = {
    {"no_edit_keeps_every_untouched_field",
     berlin,
     {"--message", "0"},
     0,
     {{"name", "Opening hours over Christmas!"},
      {"commence", 889950600},
      {"commence_date", "15/3/98"},
      {"commence_time", "09:30:00"},
      {"expiry", 2147483647},
      {"expiry_date", "NEVER"},
      {"expiry_time", ""},
      {"from_minute", 480},
      {"to_minute", 1020},
      {"weekdays", 0xBE},
      {"importance", 72}, // the radio set-up selects for 73
      {"override", 0}}},
    {"importance_100_stored_as_very_high",
     berlin,
     {"--message", "1"},
     1,
     {{"importance", 95}, {"commence", 0}, {"commence_date", "IMMEDIATE"}, {"commence_time", ""}}},
    {"latin1_name",
     berlin,
     {"--message", "1", "--name", "Caf\xC3\xA9 hours"},
     1,
     {{"name", "Caf\xC3\xA9 hours"}}},
    {"edited_name_keeps_27_characters",
     berlin,
     {"--message", "0", "--name", "Opening hours over Christmas!"},
     0,
     {{"name", "Opening hours over Christma"}}},
    {"commence_date_keeps_the_time_across_summer_time",
     berlin,
     {"--message", "0", "--commence-date", "1/7/98"},
     0,
     {{"commence", 899278200}, {"commence_date", "1/7/98"}, {"commence_time", "09:30:00"}}},
    {"time_applies_to_the_new_date_whatever_the_option_order",
     berlin,
     {"--message", "0", "--commence-time", "14:00", "--commence-date", "1/7/98"},
     0,
     {{"commence", 899294400}, {"commence_time", "14:00:00"}}},
    {"never_in_the_commence_date",
     berlin,
     {"--message", "0", "--commence-date", "never"},
     0,
     {{"commence", 2147483647}, {"commence_date", "NEVER"}}},
    {"expiry_past_2038_stays",
     berlin,
     {"--message", "0", "--expiry-date", "1/1/2050", "--expiry-time", "12:00"},
     0,
     {{"expiry", 2147483647}}},
    {"expiry_time_on_a_date",
     "Australia/Sydney",
     {"--message", "1", "--expiry-date", "25/12/98", "--expiry-time", "3pm"},
     1,
     {{"expiry_date", "25/12/98"}, {"expiry_time", "15:00:00"}, {"expiry", 914558400}}},
    {"window_across_midnight",
     berlin,
     {"--message", "0", "--from", "22:00", "--to", "6:00"},
     0,
     {{"from_minute", 1320}, {"to_minute", 360}}},
    {"edit_read_up_to_24_characters",
     berlin,
     {"--message", "0", "--to", "                        22:00"},
     0,
     {{"to_minute", 1020}}},
    {"no_days_keeps_bit_7", berlin, {"--message", "0", "--days", ""}, 0, {{"weekdays", 0x80}}},
    {"days_by_name",
     berlin,
     {"--message", "0", "--days", "Mon,sun,SAT"},
     0,
     {{"weekdays", 0x80 | 0x43}}},
    {"days_on_a_record_without_bit_7",
     berlin,
     {"--message", "1", "--days", "Wed"},
     1,
     {{"weekdays", 0x08}}},
    {"importance_chosen",
     berlin,
     {"--message", "0", "--importance", "very-low"},
     0,
     {{"importance", 20}}},
    {"importance_high",
     berlin,
     {"--message", "1", "--importance", "high"},
     1,
     {{"importance", 85}}},
};

// Each case runs as a test of its own with a fresh installation, so no edit carries over into the
// next case.
INSTANTIATE_TEST_SUITE_P(cases, edit_tool, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum
