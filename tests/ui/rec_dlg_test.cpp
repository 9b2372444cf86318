// The record dialog driven through its buttons on a started player session over virtual
// devices: the enabling as the user meets it, the user message commands, a recording stopped by
// Stop, by Exit and by Cancel in the processing box, play-back to the end of a sound, the device
// rows, and the fallback that borrows the programme's output.
#include "edit_dialog_resource.h"
#include "install/program_files.h"
#include "lev_rect.h"
#include "main_window_resource.h"
#include "player_windows.h"
#include "rec_dlg.h"
#include "record_dialog_resource.h"
#include "recproc_dialog_resource.h"
#include "recproc_dlg.h"
#include "ui_support.h"

#include "import/list_apply.h"
#include "library/raw_file.h"
#include "recording/capture_path.h"
#include "recording/level_meter.h"
#include "recording/telephone_processing.h"
#include "recording/temp_recording.h"
#include "recording/user_messages.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

namespace qorlum::ui {
namespace {

// The tests step the devices and cut their samples by this size. A recording of 26 buffers is
// expected to be 26 * 4096 bytes on disk, which is 2048 samples of 16 bits to a buffer.
constexpr int buffer = capture_buffer_samples;

// Besides the importance, the music link set here is what tells these messages from a plain
// scheduled_message. The dialog is expected to list the messages made here and to leave out the
// plain ones. A slot of -1 gives a message without audio.
mes_blk user_message(const char* name, std::int16_t slot) {
    mes_blk m = test::scheduled_message(name, 85, slot);
    m.music_link = static_cast<std::int8_t>(link_user_keep_music);
    return m;
}

// Something that sounds like speech to the processing: a 440 Hz tone whose loudness rises and
// falls four times a second, after half a second of silence, then a second of silence.
std::vector<std::int16_t> spoken(double seconds, double amplitude = 9000) {
    // The extra 1.5 seconds are the silence before and after the tone. For 3 seconds the vector
    // has 49612 samples: silence up to 5512, the tone up to 38587, then zeros to the end.
    std::vector<std::int16_t> s(static_cast<std::size_t>(11025 * (seconds + 1.5)), 0);
    const std::size_t from = 11025 / 2;
    const std::size_t to = from + static_cast<std::size_t>(11025 * seconds);
    for (std::size_t i = from; i < to; ++i) {
        const double t = static_cast<double>(i) / 11025;
        // The envelope runs between 0.1 and 1.0, so with the default amplitude the tone's peaks
        // swing between 900 and 9000 and stay well inside 16 bits.
        const double envelope = 0.55 + 0.45 * std::sin(2 * M_PI * 4 * t);
        s[i] = static_cast<std::int16_t>(
            std::lround(amplitude * envelope * std::sin(2 * M_PI * 440 * t)));
    }
    return s;
}

// A file that does not open gives an empty vector and no error. Two missing files would therefore
// compare equal, so the callers check the slot or the length before they compare bytes.
std::vector<std::uint8_t> file_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What the capture path and the processing make of `raw` captured in `buffers` whole buffers,
// done apart from the dialog in a directory of its own: the stored bytes and the length.
struct processed {
    // Both members keep these empty values when the processing does not commit a sound.
    std::vector<std::uint8_t> audio;
    std::int32_t length = 0;
};
// The result is the yardstick for the dialog tests: the same samples go through the same capture
// and processing classes, but with a store of their own, so that the player's slots are not
// touched. `buffers` has to be the number the dialog really received, or the two sounds differ at
// the end.
processed process_apart(const std::vector<std::int16_t>& raw, std::size_t buffers) {
    test::temp_dir dir;
    capture_state state;
    std::vector<std::int16_t> all(buffers * buffer, 0);
    // Cuts `raw` to whole buffers, or leaves zeros behind it when it is shorter. The size is an
    // exact multiple of `buffer`, which the fixed-extent spans below rely on.
    std::copy_n(raw.begin(), std::min(raw.size(), all.size()), all.begin());
    for (std::size_t b = 0; b < buffers; ++b) {
        // Changes the samples in place and carries `state` from one buffer to the next, so the
        // buffers must go through in order and once each. The histogram handed to the processing
        // below is complete after this loop.
        capture_buffer(state, std::span<std::int16_t, buffer>(all.data() + b * buffer, buffer));
    }
    {
        // The block ends the life of this object before the processing opens the same path.
        temp_recording file(dir.path() / temp_recording_name);
        for (std::size_t b = 0; b < buffers; ++b) {
            file.append(std::span<const std::int16_t, buffer>(all.data() + b * buffer, buffer));
        }
    }
    audio_store store(dir.path());
    telephone_processing job(store, dir.path() / temp_recording_name, state.histogram);
    EXPECT_TRUE(job.start());
    // Runs the job to its end with no event loop; the dialog shows a box while it does this work.
    while (job.step() == processing_state::running) {
    }
    processed out;
    // The bytes are read here because the directory, and the stored sound with it, goes when the
    // function returns.
    if (job.state() == processing_state::committed) {
        out.audio = file_bytes(store.path_of(job.result().slot));
        out.length = job.result().length;
    }
    return out;
}

// The state file is written before the session starts, so the session comes up with the given
// messages. The dialog is not opened yet: a test first changes settings, devices or slots, then
// calls open().
struct record_fixture : test::player_fixture {
    explicit record_fixture(const std::vector<mes_blk>& messages = {user_message("Opening", 0)}) {
        write_state(messages);
        start();
    }
    void start() {
        session.start();
        // One idle pass completes the start, after which the programme's output 0 is open. The
        // tests that count its openings build on that.
        session.idle();
    }
    void open() {
        dialog = std::make_unique<rec_dlg>(session, events, services(), nullptr);
        // Shown and not executed, so the call returns and the test can click the buttons directly.
        // Boxes and editors that those clicks open are still modal and need when_modal().
        dialog->show();
        QApplication::processEvents();
    }
    QPushButton* button(int id) { return dialog->controls().control_as<QPushButton>(id); }
    QListWidget* list() {
        return dialog->controls().control_as<QListWidget>(record_id::message_list);
    }
    QComboBox* input() { return dialog->controls().control_as<QComboBox>(record_id::input_device); }
    QComboBox* output() {
        return dialog->controls().control_as<QComboBox>(record_id::output_device);
    }
    // Record, Play, Stop, Delete, Edit.
    rec_enabling enabling() {
        return {button(record_id::record)->isEnabled(), button(record_id::play)->isEnabled(),
                button(record_id::stop)->isEnabled(),
                button(record_id::delete_message)->isEnabled(),
                button(record_id::edit)->isEnabled()};
    }
    std::vector<int> row_indices() {
        std::vector<int> out;
        for (int r = 0; r < list()->count(); ++r) {
            // The item's user data is the message's index in the table, which differs from the row
            // as soon as a message before it is not listed.
            out.push_back(list()->item(r)->data(Qt::UserRole).toInt());
        }
        return out;
    }
    // The input records `samples` in whole buffers, each buffer's notice handled as it comes.
    void capture(const std::vector<std::int16_t>& samples) {
        devices.feed_input(0, samples);
        // A rest shorter than a buffer is fed but not played out. spoken(3) has 49612 samples: 24
        // buffers are recorded and the last 460 samples are not. Tests that compare with
        // process_apart() divide by `buffer` in the same way.
        for (std::size_t done = 0; done + buffer <= samples.size(); done += buffer) {
            devices.advance(buffer);
            QApplication::processEvents();
        }
    }
    const mes_blk& entry(int i) { return p.messages.items[static_cast<std::size_t>(i)]; }
    std::filesystem::path recording() { return p.file(temp_recording_name); }

    // Declared in the derived struct, so it is destroyed before the session, the devices and the
    // event host that it works with.
    std::unique_ptr<rec_dlg> dialog;
};

// Runs `act` on the modal dialog the next click opens, once it is up.
void when_modal(std::function<void(QWidget&)> act) {
    // The click that opens a modal dialog does not return until the dialog closes, so the work has
    // to be queued before the click and runs in the dialog's own event loop. `act` must close the
    // dialog, or the click does not come back. It may capture the test's locals by reference
    // because they are still alive during that click.
    QTimer::singleShot(0, [act = std::move(act)] {
        QWidget* modal = nullptr;
        // A failed ASSERT in here leaves this callback and not the test. Tests that must know that
        // `act` ran set a flag in it and check the flag after the click.
        ASSERT_TRUE(test::wait_until([&] { return (modal = QApplication::activeModalWidget()); }));
        act(*modal);
    });
}

// Types `name` into the schedule editor the next click opens and leaves it with `button`.
void rename_in_editor(const char* name, const char* button) {
    // Takes the first line edit as the name field. Selecting all makes the typed text replace the
    // old name instead of adding to it.
    when_modal([name, button](QWidget& editor) {
        auto* edit = editor.findChildren<QLineEdit*>().front();
        edit->selectAll();
        QTest::keyClicks(edit, name);
        for (auto* b : editor.findChildren<QPushButton*>()) {
            // The text is compared whole, so `button` must be the label exactly as the editor
            // shows it.
            if (b->text() == button) {
                b->click();
            }
        }
    });
}

TEST(rec_dlg, setup_lists_user_messages_with_audio_in_table_order) {
    record_fixture f({user_message("Opening", 0), test::scheduled_message("Pack", 72, 1),
                      user_message("Not recorded", -1), user_message("Closing", 2)});
    f.open();
    // Of the four messages, index 1 is no user message and index 2 has no audio. Rows 0 and 1
    // therefore stand for the table entries 0 and 3.
    EXPECT_EQ(f.row_indices(), (std::vector<int>{0, 3}));
    EXPECT_EQ(f.list()->item(1)->text(), "Closing");
    EXPECT_EQ(f.list()->currentRow(), 0);
    EXPECT_EQ(f.enabling(), (rec_enabling{true, true, false, true, true}));
    EXPECT_EQ(f.input()->count(), 1);
    EXPECT_EQ(f.output()->count(), 2);
    EXPECT_EQ(f.dialog->windowTitle(), "Record User Message");
}

TEST(rec_dlg, setup_without_a_listed_message_makes_one) {
    record_fixture f({test::scheduled_message("Pack", 72, 0), user_message("Not recorded", -1)});
    f.open();
    // The free record of the unrecorded message is taken over.
    ASSERT_EQ(f.row_indices(), std::vector<int>{1});
    EXPECT_EQ(f.list()->currentItem()->text(), "User Message");
    // The new message has its place in the table and its start time but no audio until something
    // is recorded into it. The count stays at 2 because no entry was added.
    EXPECT_EQ(f.entry(1).slot, -1);
    EXPECT_EQ(f.entry(1).commence, static_cast<std::uint32_t>(test::test_now));
    EXPECT_EQ(f.p.messages.count, 2);
}

TEST(rec_dlg, setup_with_a_full_table_has_no_row_and_nothing_to_do) {
    std::vector<mes_blk> full;
    for (int i = 0; i < message_capacity; ++i) {
        full.push_back(test::scheduled_message("Pack", 72, static_cast<std::int16_t>(i)));
    }
    record_fixture f(full);
    f.open();
    EXPECT_EQ(f.list()->count(), 0);
    // A value-initialized rec_enabling has all five buttons off. New is not among the five, so it
    // is clicked separately below and must leave both the list and the table as they are.
    EXPECT_EQ(f.enabling(), rec_enabling{});
    f.button(record_id::new_message)->click();
    EXPECT_EQ(f.list()->count(), 0);
    EXPECT_EQ(f.p.messages.count, message_capacity);
}

struct device_row_case {
    const char* name;
    // Rows as the settings store them. The virtual devices offer one input and two outputs, so
    // input 0 and outputs 0 and 1 are present, and anything else must come up as -1, no selection.
    std::int8_t input_row, output_row;
    rec_enabling at_setup;
    int input_shown, output_shown;
};

// Record goes with the input row and Play with the output row, each on its own. Delete and Edit
// need a message but no device, so they stay on in all four cases.
const device_row_case kDeviceRows[] = {
    {"both_present", 0, 1, {true, true, false, true, true}, 0, 1},
    {"input_beyond", 3, 0, {false, true, false, true, true}, -1, 0},
    {"output_beyond", 0, 2, {true, false, false, true, true}, 0, -1},
    {"none_stored", -1, -1, {false, false, false, true, true}, -1, -1},
};

class rec_dlg_device_rows : public testing::TestWithParam<device_row_case> {};

TEST_P(rec_dlg_device_rows, select_present_rows_only_and_exit_stores_them) {
    const device_row_case& c = GetParam();
    record_fixture f;
    // Must be set before open(), since the dialog picks its rows from the settings while it is
    // being built.
    f.p.settings.record_input_device = c.input_row;
    f.p.settings.record_output_device = c.output_row;
    f.open();
    EXPECT_EQ(f.input()->currentIndex(), c.input_shown);
    EXPECT_EQ(f.output()->currentIndex(), c.output_shown);
    EXPECT_EQ(f.enabling(), c.at_setup);
    // Record does nothing without a device row.
    f.button(record_id::record)->click();
    EXPECT_EQ(f.dialog->mode(), c.input_shown >= 0 ? rec_mode::recording : rec_mode::idle);
    // When Record was refused, Stop is disabled and this click has no effect. Otherwise it ends a
    // recording without a captured buffer, so that Exit has nothing to process.
    f.button(record_id::stop)->click();
    f.button(record_id::exit)->click();
    // Exit stores what the boxes show and not what was stored before: a stored input 3 becomes -1.
    EXPECT_EQ(f.p.settings.record_input_device, c.input_shown);
    EXPECT_EQ(f.p.settings.record_output_device, c.output_shown);
    EXPECT_TRUE(f.session.dirty());
    EXPECT_FALSE(f.dialog->isVisible());
}

// The case names become part of the test names, so they may hold only letters, digits and
// underscores and must differ from one another.
INSTANTIATE_TEST_SUITE_P(rows, rec_dlg_device_rows, testing::ValuesIn(kDeviceRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(rec_dlg, picking_a_device_after_none_was_present_offers_record) {
    record_fixture f;
    f.p.settings.record_input_device = 5;
    f.open();
    EXPECT_FALSE(f.button(record_id::record)->isEnabled());
    f.input()->setCurrentIndex(0);
    // No other command is needed: the change of the box alone turns Record on, and Exit then
    // replaces the stored 5 by 0.
    EXPECT_TRUE(f.button(record_id::record)->isEnabled());
    f.button(record_id::exit)->click();
    EXPECT_EQ(f.p.settings.record_input_device, 0);
}

TEST(rec_dlg, enabling_through_a_recording_and_a_play_back) {
    record_fixture f;
    f.p.settings.record_output_device = 1; // the programme plays on output 0
    f.open();
    EXPECT_EQ(f.enabling(), (rec_enabling{true, true, false, true, true}));

    f.button(record_id::record)->click();
    ASSERT_EQ(f.dialog->mode(), rec_mode::recording);
    EXPECT_EQ(f.enabling(), (rec_enabling{false, false, true, false, true}));
    // focusWidget() tells which child last took the focus within the dialog, so the check does not
    // depend on the dialog being the active window.
    EXPECT_EQ(f.dialog->focusWidget(), f.button(record_id::stop));

    f.button(record_id::stop)->click(); // nothing captured: nothing kept
    EXPECT_EQ(f.dialog->mode(), rec_mode::idle);
    EXPECT_EQ(f.enabling(), (rec_enabling{true, true, false, true, true}));
    EXPECT_EQ(f.dialog->focusWidget(), f.button(record_id::play));
    EXPECT_FALSE(std::filesystem::exists(f.recording()));

    // The empty recording left the message's old sound in place, so there is still something to
    // play.
    f.button(record_id::play)->click();
    ASSERT_EQ(f.dialog->mode(), rec_mode::playing);
    // Unlike during a recording, Delete stays on while a sound plays.
    EXPECT_EQ(f.enabling(), (rec_enabling{false, false, true, true, true}));
    EXPECT_EQ(f.dialog->focusWidget(), f.button(record_id::stop));

    f.button(record_id::stop)->click();
    EXPECT_EQ(f.enabling(), (rec_enabling{true, true, false, true, true}));
    EXPECT_EQ(f.dialog->focusWidget(), f.button(record_id::play));
}

TEST(rec_dlg, stop_with_no_row_selected_leaves_delete_off_and_focuses_the_list) {
    record_fixture f;
    f.open();
    f.button(record_id::record)->click();
    // This drops the selection but keeps the current row. With nothing selected, Record, Play and
    // Delete are expected to be off after Stop, although the list still has a current row.
    f.list()->clearSelection();
    f.button(record_id::stop)->click();
    EXPECT_EQ(f.enabling(), (rec_enabling{false, false, false, false, true}));
    EXPECT_EQ(f.dialog->focusWidget(), f.list());
}

TEST(rec_dlg, new_twice_without_recording_gives_two_rows_of_one_record) {
    record_fixture f;
    f.open();
    f.button(record_id::new_message)->click();
    f.button(record_id::new_message)->click();
    // The first New adds entry 1. It has no audio yet, so the second New finds that same entry
    // free and takes it again: a second row appears, and the table stays at two entries.
    EXPECT_EQ(f.row_indices(), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(f.p.messages.count, 2);
    EXPECT_EQ(f.list()->currentRow(), 2);
    EXPECT_EQ(f.list()->item(2)->text(), "User Message");
    EXPECT_EQ(f.enabling(), (rec_enabling{true, true, false, true, true}));
    // Play on the new message does nothing: it has no audio yet.
    f.button(record_id::play)->click();
    EXPECT_EQ(f.dialog->mode(), rec_mode::idle);
}

TEST(rec_dlg, delete_of_the_only_message_empties_the_list_and_new_still_works) {
    record_fixture f;
    f.open();
    const std::filesystem::path old = f.p.store.path_of(0);
    f.button(record_id::delete_message)->click();
    EXPECT_EQ(f.list()->count(), 0);
    // A deleted message leaves its entry in the table with slot -1, so the entries after it keep
    // their indices. The New below takes over exactly this entry and shows index 0 again.
    EXPECT_EQ(f.entry(0).slot, -1);
    EXPECT_EQ(f.enabling(), rec_enabling{});
    EXPECT_EQ(f.dialog->focusWidget(), f.list());
    EXPECT_TRUE(f.session.dirty());
    // The saved state still names the sound: it goes once a state without it is saved.
    EXPECT_TRUE(std::filesystem::exists(old));
    // The idle pass saves the changed state, and after that the file may go. Removing it earlier
    // would leave the saved state naming a sound that no longer exists.
    f.session.idle();
    EXPECT_FALSE(std::filesystem::exists(old));

    f.button(record_id::new_message)->click();
    EXPECT_EQ(f.row_indices(), std::vector<int>{0});
    EXPECT_EQ(f.enabling(), (rec_enabling{true, true, false, true, true}));
}

TEST(rec_dlg, delete_refills_the_list_and_selects_the_first_row) {
    record_fixture f({user_message("One", 0), user_message("Two", 1), user_message("Three", 2)});
    f.open();
    f.list()->setCurrentRow(1);
    f.button(record_id::delete_message)->click();
    // "Three" is still entry 2, because the deleted entry 1 keeps its place. The selection goes to
    // the first row and not to a neighbour of the deleted one.
    EXPECT_EQ(f.row_indices(), (std::vector<int>{0, 2}));
    EXPECT_EQ(f.list()->currentRow(), 0);
    EXPECT_EQ(f.entry(1).slot, -1);
    EXPECT_EQ(f.enabling(), (rec_enabling{true, true, false, true, true}));
}

TEST(rec_dlg, edit_ok_replaces_the_row_in_place_and_cancel_changes_nothing) {
    record_fixture f({user_message("One", 0), user_message("Two", 1), user_message("Three", 2)});
    f.open();
    f.list()->setCurrentRow(1);
    rename_in_editor("Lunch break", "OK");
    f.button(record_id::edit)->click();
    // The editor changes the record in place: same rows, same order, same selection, only the text
    // differs.
    EXPECT_EQ(f.row_indices(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(f.list()->item(1)->text(), "Lunch break");
    EXPECT_EQ(f.list()->currentRow(), 1);
    EXPECT_EQ(f.entry(1).name_text(), "Lunch break");

    // Typing the name and then cancelling shows that the record is untouched until OK.
    rename_in_editor("Gone", "Cancel");
    f.button(record_id::edit)->click();
    EXPECT_EQ(f.list()->item(1)->text(), "Lunch break");
    EXPECT_EQ(f.entry(1).name_text(), "Lunch break");
}

TEST(rec_dlg, a_recording_becomes_the_message_audio_exactly_as_processed_apart) {
    record_fixture f;
    f.open();
    // A copy and not a reference, since the recording rewrites the entry in the table.
    const mes_blk before = f.entry(0);
    const std::vector<std::int16_t> speech = spoken(3.5);
    f.button(record_id::record)->click();
    f.capture(speech);
    // spoken(3.5) has 55125 samples, which gives 26 whole buffers; the last 1877 samples are not
    // recorded. The file on disk is then 106496 bytes long.
    const std::size_t buffers = speech.size() / buffer;
    EXPECT_EQ(std::filesystem::file_size(f.recording()), buffers * 4096);
    // The meter shows the latest buffer: the trailing second of silence.
    f.button(record_id::stop)->click();

    const processed expected = process_apart(speech, buffers);
    // Makes sure that the reference itself was accepted. A sound that was not committed has length
    // 0 and no bytes, and comparing with it would prove nothing.
    ASSERT_GT(expected.length, shortest_message);
    const mes_blk& now = f.entry(0);
    ASSERT_TRUE(valid_slot(now.slot));
    // The new sound goes into a free slot and the message is switched over to it; the old slot is
    // not overwritten.
    EXPECT_NE(now.slot, before.slot);
    EXPECT_EQ(static_cast<std::int32_t>(now.length), expected.length);
    EXPECT_EQ(file_bytes(f.p.store.path_of(now.slot)), expected.audio);
    EXPECT_EQ(now.name_text(), before.name_text());
    EXPECT_EQ(now.expiry, before.expiry);
    EXPECT_FALSE(std::filesystem::exists(f.recording()));
    EXPECT_TRUE(f.boxes.empty());
    EXPECT_TRUE(f.session.dirty());
}

TEST(rec_dlg, exit_while_recording_processes_the_recording_before_closing) {
    record_fixture f;
    f.open();
    f.button(record_id::new_message)->click();
    const std::vector<std::int16_t> speech = spoken(3);
    f.button(record_id::record)->click();
    f.capture(speech);
    // No Stop before it: Exit itself has to end the recording, run the processing and only then
    // close. The recording belongs to entry 1, the message that New made and selected.
    f.button(record_id::exit)->click();
    EXPECT_FALSE(f.dialog->isVisible());
    EXPECT_EQ(f.dialog->result(), QDialog::Accepted);
    EXPECT_EQ(f.dialog->mode(), rec_mode::idle);
    const processed expected = process_apart(speech, speech.size() / buffer);
    ASSERT_TRUE(valid_slot(f.entry(1).slot));
    EXPECT_EQ(static_cast<std::int32_t>(f.entry(1).length), expected.length);
    EXPECT_EQ(file_bytes(f.p.store.path_of(f.entry(1).slot)), expected.audio);
    EXPECT_FALSE(std::filesystem::exists(f.recording()));
}

// The other ways out of the dialog while it records.
enum class leave_dialog { escape, close_box };

// Escape and the close box must not throw the recording away: both are expected to process it and
// to end the dialog as accepted, as Exit does.
class rec_dlg_left_while_recording : public testing::TestWithParam<leave_dialog> {};

TEST_P(rec_dlg_left_while_recording, processes_the_recording_and_keeps_the_devices) {
    record_fixture f;
    f.p.settings.record_output_device = 1;
    f.open();
    f.button(record_id::record)->click();
    f.capture(spoken(3));
    if (GetParam() == leave_dialog::escape) {
        QTest::keyClick(f.dialog.get(), Qt::Key_Escape);
    } else {
        f.dialog->close();
    }
    EXPECT_FALSE(f.dialog->isVisible());
    EXPECT_EQ(f.dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(valid_slot(f.entry(0).slot));
    // The message started with slot 0, so another valid slot shows that it got the new sound.
    EXPECT_NE(f.entry(0).slot, 0);
    EXPECT_EQ(f.p.settings.record_output_device, 1);
    EXPECT_FALSE(std::filesystem::exists(f.recording()));
}

INSTANTIATE_TEST_SUITE_P(ways, rec_dlg_left_while_recording,
                         testing::Values(leave_dialog::escape, leave_dialog::close_box),
                         [](const auto& info) {
                             return std::string(info.param == leave_dialog::escape ? "escape"
                                                                                   : "close_box");
                         });

TEST(rec_dlg, no_free_slot_loses_the_recording_at_once_and_says_so) {
    record_fixture f;
    f.open();
    const mes_blk before = f.entry(0);
    // Marked after the start, so the session is running as usual and the recording itself goes
    // well. The lack of a slot shows when Stop wants to begin the processing.
    for (int slot = 0; slot < slot_count; ++slot) {
        f.p.store.mark_in_use(slot);
    }
    f.button(record_id::record)->click();
    f.capture(spoken(3));
    bool box_shown = false;
    // when_modal() cannot serve here, as it waits for a dialog that is not supposed to come. This
    // timer looks once: in the box's event loop if there is one, otherwise in the processEvents()
    // after the click. With no modal widget the cast gives null and the flag stays false.
    QTimer::singleShot(
        0, [&] { box_shown = qobject_cast<recproc_dlg*>(QApplication::activeModalWidget()); });
    f.button(record_id::stop)->click();
    QApplication::processEvents();
    EXPECT_FALSE(box_shown);
    EXPECT_EQ(f.entry(0), before);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_TRUE(
        f.boxes[0].text.contains(QString::fromLatin1(abandon_text(abandon_reason::no_free_slot))))
        << f.boxes[0].text.toStdString();
    EXPECT_FALSE(std::filesystem::exists(f.recording()));
}

TEST(rec_dlg, a_recording_that_cannot_be_written_is_not_processed_and_the_user_is_told) {
    record_fixture f;
    // A directory with the file's name makes creating the file fail. The dialog still goes into
    // recording mode, and the user is told at Stop.
    std::filesystem::create_directory(f.recording()); // "rec.tmp" cannot be made
    f.open();
    const mes_blk before = f.entry(0);
    f.button(record_id::record)->click();
    ASSERT_EQ(f.dialog->mode(), rec_mode::recording);
    f.capture(spoken(3));
    f.button(record_id::stop)->click();
    EXPECT_EQ(f.entry(0), before);
    // Slot 0 holds the old sound; no file for slot 1 means that no processing stored a new one.
    EXPECT_FALSE(std::filesystem::exists(f.p.store.path_of(1)));
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_TRUE(f.boxes[0].text.contains("could not be written"));
    EXPECT_EQ(f.dialog->mode(), rec_mode::idle);
}

TEST(rec_dlg, selecting_another_row_while_recording_keeps_the_target) {
    record_fixture f({user_message("One", 0), user_message("Two", 1)});
    f.open();
    f.button(record_id::record)->click();
    // The target is fixed when Record is clicked. The recording must reach entry 0 although row 1
    // is selected by the time of Stop, and entry 1 keeps its slot.
    f.list()->setCurrentRow(1);
    f.capture(spoken(3));
    f.button(record_id::stop)->click();
    EXPECT_NE(f.entry(0).slot, 0);
    EXPECT_EQ(f.entry(1).slot, 1);
}

// The table changed behind the dialog (an import or a delete sent to the running player): the
// list follows it, the selected message stays selected where it moved to, and a row whose
// message is gone says so when it is acted on.
TEST(rec_dlg, a_table_change_from_outside_refreshes_the_list_and_keeps_the_selection) {
    record_fixture f({user_message("One", 0), user_message("Two", 1)});
    f.open();
    f.list()->setCurrentRow(1);
    // A pack of two messages, applied as an import through the socket applies it.
    mes_blk pack_a = test::scheduled_message("Pack A", 50, -1);
    // The two pack messages get ids of their own so that they count as different messages.
    pack_a.id = 7000;
    mes_blk pack_b = pack_a;
    pack_b.id = 7001;
    pack_b.set_name("Pack B");
    ASSERT_TRUE(apply_message_list(f.p.messages, f.p.own, {pack_a, pack_b}));
    // The table was changed directly, so the dialog has to be told. The pack's messages now come
    // first: One moves from entry 0 to 2 and Two from 1 to 3, and the selection must move with
    // Two.
    f.dialog->tables_changed();
    EXPECT_EQ(f.row_indices(), (std::vector<int>{2, 3}));
    ASSERT_NE(f.list()->currentItem(), nullptr);
    EXPECT_EQ(f.list()->currentItem()->text(), "Two");
    // Edit acts on the record where it is now.
    rename_in_editor("Second", "OK");
    f.button(record_id::edit)->click();
    EXPECT_EQ(f.entry(3).name_text(), "Second");
    // Entry 1 was Two before the import. An edit that used the old index would have renamed the
    // pack's message.
    EXPECT_EQ(f.entry(1).name_text(), "Pack B") << "a pack message was edited";
    EXPECT_TRUE(f.boxes.empty());
}

TEST(rec_dlg, record_on_a_row_deleted_from_outside_says_so_and_records_nothing) {
    record_fixture f({user_message("One", 0), user_message("Two", 1)});
    f.open();
    f.list()->setCurrentRow(1);
    // The dialog is deliberately not told this time, so it still shows the row for Two. Record has
    // to notice by itself that the message is gone, name it in a box and refresh the list.
    ASSERT_TRUE(delete_message(f.p, 1)); // as `message delete` through the socket does
    f.button(record_id::record)->click();
    EXPECT_EQ(f.dialog->mode(), rec_mode::idle);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_TRUE(f.boxes[0].text.startsWith("The message \"Two\" is no longer there"))
        << f.boxes[0].text.toStdString();
    EXPECT_EQ(f.row_indices(), std::vector<int>{0});
}

TEST(rec_dlg, a_recording_whose_message_moved_while_recording_goes_to_that_message) {
    record_fixture f({user_message("One", 0), user_message("Two", 1)});
    f.open();
    f.list()->setCurrentRow(1);
    f.button(record_id::record)->click();
    mes_blk pack_a = test::scheduled_message("Pack A", 50, -1);
    pack_a.id = 7000;
    // Applied while the recording runs. The table becomes Pack A, One, Two, so the target moves
    // from entry 1 to entry 2.
    ASSERT_TRUE(apply_message_list(f.p.messages, f.p.own, {pack_a}));
    f.dialog->tables_changed();
    f.capture(spoken(3));
    f.button(record_id::stop)->click();
    EXPECT_EQ(f.entry(0).slot, -1) << "the pack's message took the recording";
    // One stands where Two was when the recording began. It must still have its own slot 0; had
    // the recording gone by the old index, it would be here.
    EXPECT_EQ(f.entry(1).slot, 0);
    EXPECT_NE(f.entry(2).slot, 1) << "Two did not get its new recording";
    EXPECT_EQ(f.entry(2).name_text(), "Two");
}

struct abandoned_case {
    const char* name;
    double seconds; // of speech; 0: silence only
};

// Both recordings are captured and processed normally; it is the processing that gives them up,
// the first because it finds no speech and the second because what is left is too short.
const abandoned_case kAbandoned[] = {
    {"silence", 0},
    {"too_short", 1.2},
};

class rec_dlg_abandoned : public testing::TestWithParam<abandoned_case> {};

TEST_P(rec_dlg_abandoned, keeps_the_old_audio_and_says_why) {
    record_fixture f;
    f.open();
    const mes_blk before = f.entry(0);
    f.button(record_id::record)->click();
    // Silence is three seconds of zeros, 16 whole buffers. spoken(0) would also be silent but only
    // 1.5 seconds long.
    f.capture(GetParam().seconds > 0 ? spoken(GetParam().seconds)
                                     : std::vector<std::int16_t>(11025 * 3, 0));
    f.button(record_id::stop)->click();
    EXPECT_EQ(f.entry(0), before);
    EXPECT_TRUE(std::filesystem::exists(f.p.store.path_of(0)));
    EXPECT_FALSE(std::filesystem::exists(f.p.store.path_of(1)));
    // The attempt must leave nothing behind: no file for slot 1 and no flag that would keep the
    // slot from being used later.
    EXPECT_EQ(f.p.store.flags(1), 0);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_TRUE(f.boxes[0].text.contains("not kept")) << f.boxes[0].text.toStdString();
    EXPECT_FALSE(std::filesystem::exists(f.recording()));
}

INSTANTIATE_TEST_SUITE_P(recordings, rec_dlg_abandoned, testing::ValuesIn(kAbandoned),
                         [](const auto& info) { return std::string(info.param.name); });

// How the user leaves the processing box before it is done.
enum class leave_box { cancel_button, escape };

// Leaving the box counts as the user's own decision. The message, its sound and the slots stay as
// they were and the temporary recording goes, as for an abandoned recording, but without a message
// box.
class rec_dlg_processing_left : public testing::TestWithParam<leave_box> {};

TEST_P(rec_dlg_processing_left, keeps_the_old_audio) {
    record_fixture f;
    f.open();
    const mes_blk before = f.entry(0);
    f.button(record_id::record)->click();
    f.capture(spoken(4));
    bool box_seen = false;
    // Queued before Stop, because that click opens the processing box and returns after the box
    // has closed.
    when_modal([&](QWidget& modal) {
        auto* box = qobject_cast<recproc_dlg*>(&modal);
        ASSERT_NE(box, nullptr);
        box_seen = true;
        EXPECT_EQ(box->windowTitle(), "Process Recording for Telephone");
        EXPECT_EQ(box->controls().control_as<QLabel>(recproc_id::status)->text(),
                  "Processing Audio. Please wait...");
        if (GetParam() == leave_box::escape) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else {
            box->controls().control_as<QPushButton>(recproc_id::cancel)->click();
        }
    });
    f.button(record_id::stop)->click();
    // Without this check the test could pass when the box did not appear, since the checks in the
    // callback would not have run.
    EXPECT_TRUE(box_seen);
    EXPECT_EQ(f.entry(0), before);
    EXPECT_FALSE(std::filesystem::exists(f.p.store.path_of(1)));
    EXPECT_EQ(f.p.store.flags(1), 0);
    EXPECT_TRUE(f.boxes.empty()); // the user's own Cancel needs no telling
    EXPECT_FALSE(std::filesystem::exists(f.recording()));
    EXPECT_EQ(f.dialog->mode(), rec_mode::idle);
}

INSTANTIATE_TEST_SUITE_P(ways, rec_dlg_processing_left,
                         testing::Values(leave_box::cancel_button, leave_box::escape),
                         [](const auto& info) {
                             return std::string(info.param == leave_box::escape ? "escape"
                                                                                : "cancel_button");
                         });

TEST(rec_dlg, play_back_sends_the_sound_as_unsigned_bytes_and_stops_at_its_end) {
    // One sound is shorter than a single step of 8192 samples, the other ends exactly on the edge
    // of the second step. Each gets a fresh fixture, so the output has played nothing before.
    for (const std::uint32_t length : {3000u, 8192u * 2}) {
        SCOPED_TRACE(length);
        record_fixture f({user_message("One", 0)});
        std::vector<std::uint8_t> sound(length);
        for (std::uint32_t i = 0; i < length; ++i) {
            // 37 is odd, so the values run through all 256 bytes before they repeat, and a lost,
            // doubled or shifted byte shows up in the comparison.
            sound[i] = static_cast<std::uint8_t>(i * 37);
        }
        {
            // Replaces the small sound that write_state() made for slot 0. The block closes the
            // file before the dialog plays it.
            raw_file out = f.p.store.create_sound_file(0);
            ASSERT_TRUE(out.write_all(sound));
        }
        // Output 1 is not the programme's, so what it has played is the dialog's sound alone.
        f.p.settings.record_output_device = 1;
        f.open();
        f.button(record_id::play)->click();
        ASSERT_EQ(f.dialog->mode(), rec_mode::playing);
        // At most 8 steps, enough for 65536 samples. Play-back that does not end by itself then
        // fails the check below instead of hanging the test.
        for (int i = 0; i < 8 && f.dialog->mode() == rec_mode::playing; ++i) {
            f.devices.advance(8192);
            QApplication::processEvents();
        }
        EXPECT_EQ(f.dialog->mode(), rec_mode::idle);
        std::vector<std::uint8_t> heard = f.devices.played(1);
        // Exactly the sound's length: the last, partly filled buffer must not add padding.
        ASSERT_EQ(heard.size(), length);
        for (std::uint32_t i = 0; i < length; ++i) {
            // The store holds signed bytes and the device takes unsigned ones, so 128 is added
            // modulo 256: a stored 0 is heard as 128 and a stored 200 as 72.
            ASSERT_EQ(heard[i], static_cast<std::uint8_t>(sound[i] + 128)) << i;
        }
        EXPECT_FALSE(f.devices.output_is_open(1));
    }
}

TEST(rec_dlg, a_busy_output_borrows_the_programme_output_until_stop) {
    record_fixture f;
    f.p.settings.record_output_device = 0; // the programme's own device, open already
    f.open();
    ASSERT_TRUE(f.devices.output_is_open(0));
    // The openings are counted from here, as the programme opened its output when the session
    // started. Play adds one for the dialog, after the programme has let go of the device, and
    // Stop adds one when the programme takes it back.
    const int opens = f.devices.output_opens(0);
    f.button(record_id::play)->click();
    ASSERT_EQ(f.dialog->mode(), rec_mode::playing);
    EXPECT_EQ(f.devices.output_opens(0), opens + 1); // the dialog's own
    f.button(record_id::stop)->click();
    EXPECT_TRUE(f.devices.output_is_open(0));
    EXPECT_EQ(f.devices.output_opens(0), opens + 2); // the programme's again
    EXPECT_FALSE(f.session.output_retrying());
    EXPECT_TRUE(f.boxes.empty());
}

TEST(rec_dlg, an_output_that_never_opens_gives_the_programme_its_device_back_and_says_so) {
    record_fixture f;
    f.p.settings.record_output_device = 1;
    // Output 1 refuses to open at all. The dialog then tries again with the programme's output 0
    // closed, fails once more and has to reopen output 0, which is the single opening counted
    // below.
    f.devices.refuse_output_open(1, true);
    f.open();
    const int opens = f.devices.output_opens(0);
    f.button(record_id::play)->click();
    EXPECT_EQ(f.dialog->mode(), rec_mode::idle);
    EXPECT_TRUE(f.devices.output_is_open(0));
    EXPECT_EQ(f.devices.output_opens(0), opens + 1);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_TRUE(f.boxes[0].text.contains("could not be opened"));
    EXPECT_EQ(f.enabling(), (rec_enabling{true, true, false, true, true}));
}

// Holds input 0 open, as another program would.
struct input_holder final : notice_sink {
    // The device needs somewhere to send its notices; this holder ignores them.
    void notice(const wave_notice&) override {}
};

TEST(rec_dlg, a_busy_input_ends_the_command_with_the_programme_playing_on) {
    record_fixture f;
    f.open();
    input_holder other;
    // `held` keeps the input open through the Record click. It is declared after its sink and the
    // fixture, so it is closed before either of them goes.
    auto held = f.devices.open_input(0, capture_format, other);
    ASSERT_NE(held, nullptr);
    const int opens = f.devices.output_opens(0);
    f.button(record_id::record)->click();
    EXPECT_EQ(f.dialog->mode(), rec_mode::idle);
    // The programme's output was closed for the second try and opened again after it.
    EXPECT_EQ(f.devices.output_opens(0), opens + 1);
    EXPECT_TRUE(f.devices.output_is_open(0));
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_TRUE(f.boxes[0].text.contains("could not be opened"));
    EXPECT_EQ(f.enabling(), (rec_enabling{true, true, false, true, true}));
    EXPECT_FALSE(std::filesystem::exists(f.recording()));
}

TEST(rec_dlg, help_opens_the_recording_section) {
    record_fixture f;
    f.open();
    f.button(record_id::help)->click();
    ASSERT_EQ(f.helps.size(), 1u);
    EXPECT_EQ(f.helps[0].section, help_section::record);
    EXPECT_EQ(f.helps[0].document, f.p.file(help_file_name));
    // Besides the recorded request, the fixture's help desk opened a real window, which is closed
    // here so that it does not stay open after the test.
    f.help.window()->close();
}

TEST(rec_dlg, the_meter_follows_the_buffers_and_empties_after_stop) {
    record_fixture f;
    f.open();
    f.button(record_id::record)->click();
    std::vector<std::int16_t> loud(buffer);
    for (int i = 0; i < buffer; ++i) {
        // The samples alternate between -8000 and 8000, a loud signal that fills exactly one
        // buffer, so the meter gets one reading.
        loud[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i % 2 ? 8000 : -8000);
    }
    f.capture(loud);
    capture_state fresh;
    // A copy, because capture_buffer() changes the samples in place. A fresh state matches the
    // start of a recording, so this gives the level that the dialog reached for its first buffer.
    std::vector<std::int16_t> filtered = loud;
    const std::int8_t level = capture_buffer(fresh, std::span<std::int16_t, buffer>(filtered));
    // A level above the floor shows that the meter really moved; otherwise the next check would
    // also hold for an empty meter.
    ASSERT_GT(level, meter_floor);
    // The level shown already: setting it again changes nothing.
    EXPECT_FALSE(f.dialog->meter().set_level(level));
    f.button(record_id::stop)->click();
    // Again asks through the return value: false means that the meter already stood at -40, its
    // level when nothing is being recorded.
    EXPECT_FALSE(f.dialog->meter().set_level(-40));
}

TEST(main_window_record, the_command_opens_the_dialog_then_refreshes_and_marks) {
    player_windows w;
    w.write_state({test::scheduled_message("Welcome", 72, 0)});
    w.start();
    // The idle pass saves what the start changed, so that a dirty session at the end of the test
    // comes from the record dialog.
    w.session.idle();
    ASSERT_FALSE(w.session.dirty());
    ASSERT_EQ(w.list()->count(), 1);
    bool opened = false;
    when_modal([&](QWidget& modal) {
        auto* dialog = qobject_cast<rec_dlg*>(&modal);
        ASSERT_NE(dialog, nullptr);
        opened = true;
        // The table held just the pack's message, so the dialog has made a user message and
        // selected it. It has no audio yet, which is why the main list showed one row before.
        dialog->controls().control_as<QPushButton>(record_id::record)->click();
        const std::vector<std::int16_t> speech = spoken(3);
        w.devices.feed_input(0, speech);
        // The same steps as record_fixture::capture(), which is not available here because this
        // test runs over the main window's fixture.
        for (std::size_t done = 0; done + buffer <= speech.size(); done += buffer) {
            w.devices.advance(buffer);
            QApplication::processEvents();
        }
        // Exit processes the recording and closes the dialog, which lets the click on the main
        // window's button return.
        dialog->controls().control_as<QPushButton>(record_id::exit)->click();
    });
    w.button(main_id::record)->click();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(w.session.dirty());
    // The recorded user message now has audio, so the main list shows it after the pack's.
    ASSERT_EQ(w.list()->count(), 2);
    EXPECT_EQ(w.list()->item(1)->text(), "User Message");
}

} // namespace
} // namespace qorlum::ui

namespace qorlum::ui {
namespace {

// A change the control socket makes while the record dialog is open reaches the dialog through
// the main window: its list shows the table as it is now, as the main window's does.
TEST(main_window_record, a_table_change_from_outside_reaches_the_open_dialog) {
    player_windows w;
    w.write_state({user_message("Mine", 0)});
    w.start();
    w.session.idle();
    std::vector<int> rows_after;
    when_modal([&](QWidget& modal) {
        auto* dialog = qobject_cast<rec_dlg*>(&modal);
        ASSERT_NE(dialog, nullptr);
        mes_blk pack = test::scheduled_message("Pack", 50, -1);
        pack.id = 7000;
        ASSERT_TRUE(apply_message_list(w.p.messages, w.p.own, {pack}));
        // Goes through the session and not to the dialog directly, as it is the way from the
        // session over the main window to the dialog that is tested here.
        w.session.tables_changed(); // as the control service tells of an import it made
        auto* list = dialog->controls().control_as<QListWidget>(record_id::message_list);
        for (int r = 0; r < list->count(); ++r) {
            // Collected while the dialog is open and compared after it has closed. The import put
            // the pack's message at entry 0 and moved "Mine" to entry 1; the pack's message is no
            // user message, so a single row with index 1 is left.
            rows_after.push_back(list->item(r)->data(Qt::UserRole).toInt());
        }
        dialog->controls().control_as<QPushButton>(record_id::exit)->click();
    });
    w.button(main_id::record)->click();
    EXPECT_EQ(rows_after, std::vector<int>{1}) << "the dialog still lists the old rows";
}

} // namespace
} // namespace qorlum::ui
