// The record dialog's enabling table, event by event: what each event sets, and that the
// buttons it does not name keep what they had.
#include "rec_dlg_enabling.h"

#include <gtest/gtest.h>

namespace qorlum::ui {
namespace {

// Used both as a starting state and as an expected result. Starting from it shows which buttons an
// event turns on by itself.
constexpr rec_enabling all_off{};
// Serves only as a starting state: Record and Stop on together is the result of no case below.
// Starting from it shows which buttons an event turns off, and paired with all_off it tells a
// button that is kept from one that is set.
constexpr rec_enabling all_on{true, true, true, true, true};

// Idle, a row selected, both devices chosen; the cases change what they need.
constexpr rec_view idle_row{rec_mode::idle, true, true, true};

// One row of the table: `before`, `event` and `view` go in, `after` and `focus` are expected out.
// The rows are filled by position, so the order of the fields matters.
struct enabling_case {
    const char* name;
    rec_enabling before;
    rec_event event;
    // Its values are the mode, whether a row is selected, then the input and the output device. In
    // "setup_row_no_input" the third is false, and Record alone goes off for it.
    rec_view view;
    rec_enabling after; // record, play, stop, delete, edit
    // The button or list the event moves the focus to; `unchanged` expects it to be left where it
    // is.
    rec_focus focus;
};

// Stopping a recording sets Delete from the row, while stopping a play-back leaves it alone. With
// Delete off before and a row selected, "stopped_recording_row" ends with it on and
// "stopped_playback_row_keeps_delete" with it off. With Delete on and no row, the recording turns
// it off and the play-back keeps it.
const enabling_case kCases[] = {
    {"setup_row_both_devices",
     all_on,
     rec_event::setup,
     idle_row,
     {true, true, false, true, true},
     rec_focus::unchanged},
    {"setup_row_no_input",
     all_on,
     rec_event::setup,
     {rec_mode::idle, true, false, true},
     {false, true, false, true, true},
     rec_focus::unchanged},
    {"setup_row_no_output",
     all_off,
     rec_event::setup,
     {rec_mode::idle, true, true, false},
     {true, false, false, true, true},
     rec_focus::unchanged},
    {"setup_no_row",
     all_on,
     rec_event::setup,
     {rec_mode::idle, false, true, true},
     all_off,
     rec_focus::unchanged},
    // Edit keeps what it had.
    {"recording_started_edit_on",
     all_on,
     rec_event::recording_started,
     {rec_mode::recording, true, true, true},
     {false, false, true, false, true},
     rec_focus::stop},
    {"recording_started_edit_off",
     all_off,
     rec_event::recording_started,
     {rec_mode::recording, true, true, true},
     {false, false, true, false, false},
     rec_focus::stop},
    // Delete and Edit keep what they had.
    {"playback_started_keeps_delete",
     all_on,
     rec_event::playback_started,
     {rec_mode::playing, true, true, true},
     {false, false, true, true, true},
     rec_focus::stop},
    {"playback_started_keeps_no_delete",
     all_off,
     rec_event::playback_started,
     {rec_mode::playing, true, true, true},
     {false, false, true, false, false},
     rec_focus::stop},
    // Record and Play come back with a row, a device chosen or not.
    {"stopped_recording_row",
     {false, false, true, false, true},
     rec_event::stopped_recording,
     {rec_mode::idle, true, false, false},
     {true, true, false, true, true},
     rec_focus::play},
    {"stopped_recording_no_row",
     {false, false, true, true, true},
     rec_event::stopped_recording,
     {rec_mode::idle, false, true, true},
     {false, false, false, false, true},
     rec_focus::list},
    {"stopped_playback_row_keeps_delete",
     {false, false, true, false, false},
     rec_event::stopped_playback,
     idle_row,
     {true, true, false, false, false},
     rec_focus::play},
    {"stopped_playback_no_row",
     {false, false, true, true, true},
     rec_event::stopped_playback,
     {rec_mode::idle, false, true, true},
     {false, false, false, true, true},
     rec_focus::list},
    {"message_added_idle",
     all_off,
     rec_event::message_added,
     {rec_mode::idle, true, false, true},
     {false, true, false, true, true},
     rec_focus::unchanged},
    // While recording New leaves Record, Play and Stop alone, and turns Delete on.
    {"message_added_recording",
     {false, false, true, false, false},
     rec_event::message_added,
     {rec_mode::recording, true, true, true},
     {false, false, true, true, true},
     rec_focus::unchanged},
    {"message_deleted_row_idle",
     all_off,
     rec_event::message_deleted,
     {rec_mode::idle, true, true, false},
     {true, false, false, true, true},
     rec_focus::unchanged},
    {"message_deleted_row_playing",
     {false, false, true, true, true},
     rec_event::message_deleted,
     {rec_mode::playing, true, true, true},
     {false, false, true, true, true},
     rec_focus::unchanged},
    {"message_deleted_last_row",
     {true, true, false, true, true},
     rec_event::message_deleted,
     {rec_mode::idle, false, true, true},
     all_off,
     rec_focus::list},
    {"message_deleted_last_row_playing",
     {false, false, true, true, true},
     rec_event::message_deleted,
     {rec_mode::playing, false, true, true},
     {false, false, true, false, false},
     rec_focus::list},
    // A device picked after a set-up that found none offers its command; nothing else moves.
    {"device_picked_idle",
     {false, true, false, true, true},
     rec_event::device_picked,
     idle_row,
     {true, true, false, true, true},
     rec_focus::unchanged},
    {"device_picked_recording",
     {false, false, true, false, true},
     rec_event::device_picked,
     {rec_mode::recording, true, true, true},
     {false, false, true, false, true},
     rec_focus::unchanged},
    {"device_picked_no_row",
     all_off,
     rec_event::device_picked,
     {rec_mode::idle, false, true, true},
     all_off,
     rec_focus::unchanged},
};

class rec_enabling_test : public testing::TestWithParam<enabling_case> {};

// The rule is called with plain values and needs no window, so a failure here lies in the table's
// logic and not in how the dialog applies it.
TEST_P(rec_enabling_test, follows_the_table) {
    const enabling_case& c = GetParam();
    const rec_enabling_change got = next_enabling(c.before, c.event, c.view);
    // Each button is compared on its own, so that a failure names the button that differs instead
    // of two whole sets.
    EXPECT_EQ(got.enabling.record, c.after.record);
    EXPECT_EQ(got.enabling.play, c.after.play);
    EXPECT_EQ(got.enabling.stop, c.after.stop);
    EXPECT_EQ(got.enabling.delete_message, c.after.delete_message);
    EXPECT_EQ(got.enabling.edit, c.after.edit);
    EXPECT_EQ(got.focus, c.focus);
}

// The case name becomes part of the test's name, so it has to be unique within the table and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(events, rec_enabling_test, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum::ui
