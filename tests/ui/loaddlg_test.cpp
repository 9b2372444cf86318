/*
 * Drives the load dialog through its real event loop and checks what it shows and what it leaves
 * in the program's state. A test first puts a pack, a disk or nothing in place and sets
 * p.load_source, because the dialog makes an attempt on opening without being asked. It then acts
 * from an idle hook, usually the callback given to load_fixture::run, and waits for a dialog state
 * before it clicks or types. Message boxes are recorded in boxes instead of being shown, so a test
 * can count them and read their text. Tests that need their own services, or the dialog after it
 * has closed, make the dialog themselves.
 */
#include "import/source_folder.h"
#include "library/raw_file.h"
#include "load_dialog_resource.h"
#include "loaddlg.h"
#include "pack/pack_error.h"
#include "pack/pack_layout.h"
#include "pack/pack_writer.h"
#include "player_support.h"
#include "recording/user_messages.h"
#include "ui_support.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace qorlum::ui {
namespace {

struct load_fixture : test::player_fixture {
    // A known text from before any load: a test that still reads "Earlier Studio" afterwards knows
    // the load changed nothing, while the sample packs bring "Lumora Studio".
    load_fixture() { set_text(p.pack_info.messages_by, "Earlier Studio"); }

    // Runs the dialog modally; `while_open` is called on every idle pass after the dialog's
    // own, until it returns true. A guard timer ends a dialog that never closes.
    int run(const std::function<bool(loaddlg&)>& while_open) {
        // The dialog lives only for this call, so whatever a test wants to know about it after
        // closing is copied into the fixture's members before the return.
        loaddlg dialog(p, events, services(), nullptr);
        bool done = false;
        // The done flag stops the callback after it has returned true, although the dialog may
        // stay open for many more passes. The visibility test skips passes before the dialog is
        // shown and after it has closed, when a click on its controls would mean nothing.
        idle_hook_handle hook = events.add_idle_hook([&] {
            if (!done && dialog.isVisible()) {
                done = while_open(dialog);
            }
            return false;
        });
        // On a timeout the dialog is rejected so that exec returns, and timed_out tells the test
        // that this was not an ordinary close. The flag is not cleared between runs, so a test
        // that calls run more than once should check it after each one.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &dialog, [&] {
            timed_out = true;
            dialog.reject();
        });
        guard.start(60000);
        const int result = dialog.exec();
        // The hook's lambda refers to locals of this function, so it is dropped as soon as the
        // modal loop has ended.
        hook.reset();
        final_state = dialog.state();
        // Read while the dialog still exists. Calling import_files_open() after run has returned
        // gives the state after its destruction, and the cancel test depends on the difference
        // between the two.
        files_open_before_destruction = p.import.input.is_open() || p.import.output.is_open();
        return result;
    }

    // A directory outside the installation holding a pack of one message.
    std::filesystem::path write_download() {
        const std::filesystem::path download = dir.path() / "downloads";
        std::filesystem::create_directory(download);
        test::write_pack(download, 1, 3000);
        return download;
    }

    bool import_files_open() const { return p.import.input.is_open() || p.import.output.is_open(); }

    bool timed_out = false;
    std::int16_t final_state = -1;
    bool files_open_before_destruction = false;
};

// Looks a control up by its id and gives it as the widget type the test needs.
template <class T> T* control(loaddlg& d, int id) {
    return d.controls().control_as<T>(id);
}

TEST(loaddlg_test, valid_pack_loads_without_a_click_and_the_dialog_closes_itself) {
    load_fixture f;
    test::write_pack(f.dir.path(), 3, 20000);
    f.p.load_source.source_kind = source_pack_file;
    bool saw_loading = false;
    // The callback returns true on the first pass that meets the condition, so the controls are
    // checked once and the dialog is then left to finish and close by itself. saw_loading proves
    // that such a pass came at all; without it a load that skipped this state would pass
    // unchecked.
    f.run([&](loaddlg& d) {
        // The pack's texts are there once its check has ended and the sounds are loading.
        if (d.state() == load_running && !f.p.import.check) {
            saw_loading = true;
            EXPECT_EQ(control<QPushButton>(d, load_id::load_now)->text(),
                      "Loading, please wait...");
            for (int id : {load_id::have_disk, load_id::download, load_id::drive,
                           load_id::directory, load_id::load_now}) {
                EXPECT_FALSE(d.controls().control(id)->isEnabled()) << id;
            }
            EXPECT_TRUE(d.controls().control(load_id::cancel)->isEnabled());
            EXPECT_EQ(control<QLabel>(d, load_id::messages_by)->text(), "Lumora Studio");
            EXPECT_EQ(control<QLabel>(d, load_id::user)->text(), "Corner Bakery");
            return true;
        }
        return false;
    });
    EXPECT_FALSE(f.timed_out);
    EXPECT_TRUE(saw_loading);
    EXPECT_EQ(f.final_state, load_idle);
    ASSERT_EQ(f.p.messages.count, 3);
    for (const mes_blk& m : f.p.messages.entries()) {
        // A slot of 0 or more names a file in the store; a negative one means the message has no
        // audio bound to it yet.
        EXPECT_GE(m.slot, 0) << m.name_text();
        EXPECT_TRUE(std::filesystem::exists(f.p.store.path_of(m.slot)));
    }
    // A completed load also removes the pack file from the installation directory.
    EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "audpck.qor"));
    EXPECT_FALSE(f.import_files_open());
}

// source_drive counts from 0 for drive a. In the last case the disk is written to b while 0 is
// chosen, so the dialog finds nothing and the message count stays 0.
struct disk_case {
    const char* name;
    std::uint8_t source_drive;
    bool disk_in_a;
    bool loads;
};

const disk_case kDiskCases[] = {
    {"disk_in_drive_a", 0, true, true},
    {"disk_in_drive_b", 1, false, true},
    {"drive_a_chosen_disk_in_b", 0, false, false},
};

class disk_source_test : public testing::TestWithParam<disk_case> {};

// A disk in the chosen drive loads without a click and the dialog closes itself; an empty
// drive leaves it waiting in state 2.
TEST_P(disk_source_test, chosen_drive_decides) {
    load_fixture f;
    test::write_disk(GetParam().disk_in_a ? f.drive_a : f.drive_b, 2, 5000);
    f.p.load_source.source_kind = source_disk;
    f.p.load_source.source_drive = GetParam().source_drive;
    f.run([&](loaddlg& d) {
        // With an empty drive nobody else would close the dialog, so the callback rejects it once
        // the attempt is over.
        if (d.state() == load_idle) {
            EXPECT_TRUE(control<QRadioButton>(d, load_id::have_disk)->isChecked());
            EXPECT_TRUE(d.controls().control(load_id::drive)->isEnabled());
            EXPECT_FALSE(d.controls().control(load_id::directory)->isEnabled());
            d.reject();
            return true;
        }
        return false;
    });
    EXPECT_FALSE(f.timed_out);
    // The state is load_idle whether or not the disk was found, so it is the message count below
    // that tells the cases apart.
    EXPECT_EQ(f.final_state, load_idle);
    EXPECT_EQ(f.p.messages.count, GetParam().loads ? 2 : 0);
    for (const mes_blk& m : f.p.messages.entries()) {
        EXPECT_GE(m.slot, 0) << m.name_text();
    }
}

INSTANTIATE_TEST_SUITE_P(cases, disk_source_test, testing::ValuesIn(kDiskCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(loaddlg_test, nothing_to_load_leaves_it_open_and_waiting) {
    load_fixture f;
    f.p.load_source.source_kind = source_pack_file;
    f.run([&](loaddlg& d) {
        // Until the attempt made on opening is over, the button and the fields are still in their
        // loading state, so the checks wait for load_idle.
        if (d.state() != load_idle) {
            return false;
        }
        auto* load_now = control<QPushButton>(d, load_id::load_now);
        EXPECT_TRUE(load_now->isEnabled());
        EXPECT_EQ(load_now->text(), "Load Now");
        EXPECT_EQ(control<QLabel>(d, load_id::messages_by)->text(), "Earlier Studio");
        EXPECT_TRUE(control<QRadioButton>(d, load_id::download)->isChecked());
        EXPECT_FALSE(control<QRadioButton>(d, load_id::have_disk)->isChecked());
        EXPECT_TRUE(d.controls().control(load_id::directory)->isEnabled());
        EXPECT_FALSE(d.controls().control(load_id::drive)->isEnabled());
        QTest::mouseClick(control<QPushButton>(d, load_id::cancel), Qt::LeftButton);
        return true;
    });
    EXPECT_FALSE(f.timed_out);
    EXPECT_EQ(f.final_state, load_idle);
    EXPECT_EQ(f.p.messages.count, 0);
    EXPECT_TRUE(f.boxes.empty()) << "a missing pack is waited for, not reported";
}

// The refusal box opens from the event loop, not from inside an idle pass: while it is open
// the idle passes (and with them the programme's output) go on. This box runs a loop of its
// own as the real one does and notes whether an idle pass came while it was open.
struct box_with_loop : load_fixture {
    // Keeps the base fixture's services and replaces only inform. The tests using this fixture
    // make their dialog themselves and pass f.services(), which picks this version.
    shell_services services() {
        shell_services s = load_fixture::services();
        s.inform = [this](QWidget*, const QString& caption, const QString& text) {
            // Recorded before the inner loop starts, so a hook that runs under the box already
            // finds it in boxes; in_box is what tells it that the box is still open.
            boxes.push_back({caption, text});
            in_box = true;
            // The first idle pass under the box ends the loop. If none comes, the 20 second timer
            // does, well before the tests' 60 second guard, and idle_under_box stays false, so the
            // fault shows as a failed check and not as a hang.
            QEventLoop box_loop;
            idle_hook_handle hook = events.add_idle_hook([&] {
                idle_under_box = true;
                box_loop.quit();
                return false;
            });
            QTimer::singleShot(20000, &box_loop, &QEventLoop::quit);
            box_loop.exec();
            in_box = false;
        };
        return s;
    }
    bool in_box = false;
    bool idle_under_box = false;
};

struct damage_case {
    const char* name;
    // What happened to the pack file on its way.
    void (*damage)(std::vector<std::uint8_t>& pack);
};

// Reads the 16-bit length stored low byte first at offsets 2 and 3: bytes 0x34 0x12 give 0x1234,
// that is 4660. The pack must have at least four bytes, so this is called on the whole pack,
// before it is cut.
std::size_t descriptor_length(const std::vector<std::uint8_t>& pack) {
    return static_cast<std::size_t>(pack[2] | pack[3] << 8);
}

// Each entry damages the pack in memory before it is written. The cut in the descriptor keeps the
// header and half of the descriptor's length: with a length of 200, the header and 100 bytes. The
// flipped bit leaves the file's size as it was, so only a check of the contents can find it.
const damage_case kDamageCases[] = {
    {"empty", [](std::vector<std::uint8_t>& pack) { pack.clear(); }},
    {"cut_in_header", [](std::vector<std::uint8_t>& pack) { pack.resize(2); }},
    {"cut_in_descriptor",
     [](std::vector<std::uint8_t>& pack) {
         pack.resize(pack_header_size + descriptor_length(pack) / 2);
     }},
    {"cut_in_last_sound", [](std::vector<std::uint8_t>& pack) { pack.resize(pack.size() - 100); }},
    {"one_bit_flipped_in_a_sound",
     [](std::vector<std::uint8_t>& pack) { pack[pack.size() - 300] ^= 0x08; }},
};

class refused_pack_test : public testing::TestWithParam<damage_case> {};

// A pack cut short or damaged is refused whole: one box says why and what to do, the dialog stays
// open and waiting, and the texts and tables the user had are untouched.
TEST_P(refused_pack_test, says_why_once_and_waits_with_nothing_changed) {
    box_with_loop f;
    const test::sample_pack pack = test::make_sample_pack(2, 20000);
    std::vector<std::uint8_t> bytes = build_pack(pack.parts, pack.sounds).value();
    GetParam().damage(bytes);
    raw_file file = raw_file::create(f.dir.path() / pack_file_name);
    ASSERT_TRUE(file && file.write_all(bytes));
    // Closed before the dialog is made, so that the import finds the complete damaged file on its
    // first attempt.
    file.close();
    f.p.load_source.source_kind = source_pack_file;

    // Made here and not through run, because the label is read after exec has returned and the
    // dialog must still exist then.
    loaddlg dialog(f.p, f.events, f.services(), nullptr);
    bool waited_after_box = false;
    int idle_passes = 0;
    idle_hook_handle hook = f.events.add_idle_hook([&] {
        // The box is posted by the pass that ends the attempt: the dialog is looked at on a
        // pass after the box has closed (or, were there no box, on the pass after that one).
        if (f.in_box || !dialog.isVisible() || dialog.state() != load_idle) {
            return false;
        }
        // With a box, the first quiet pass after it is enough. Without one, the first pass only
        // raises the count to 1 and the second ends the dialog, so a missing box fails the count
        // of boxes below and does not hold the test until the timer.
        if (++idle_passes >= 2 || !f.boxes.empty()) {
            waited_after_box =
                dialog.isVisible() && dialog.state() == load_idle &&
                control<QPushButton>(dialog, load_id::load_now)->isEnabled() &&
                control<QPushButton>(dialog, load_id::load_now)->text() == "Load Now";
            dialog.reject();
        }
        return false;
    });
    // If this timer has to end the dialog, waited_after_box is still false and the first check
    // below fails.
    QTimer::singleShot(60000, &dialog, [&] { dialog.reject(); });
    dialog.exec();

    EXPECT_TRUE(waited_after_box);
    EXPECT_EQ(f.p.messages.count, 0);
    EXPECT_EQ(text_of(f.p.pack_info.messages_by), "Earlier Studio");
    EXPECT_EQ(control<QLabel>(dialog, load_id::messages_by)->text(), "Earlier Studio");
    const pack_error why = f.p.import.error;
    EXPECT_NE(why, pack_error::none) << "the import set no reason";
    // not_found is kept apart from damage because a missing pack is waited for quietly on opening,
    // while a damaged one must be reported.
    EXPECT_NE(why, pack_error::not_found);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].caption, "Load Messages or Music");
    const QString reason = QString::fromLatin1(pack_error_text(why).data());
    // The expected text is the error table's reason made into a sentence: a reason "abc" must
    // appear as "Abc." at the start of the box.
    EXPECT_TRUE(f.boxes[0].text.startsWith(reason.left(1).toUpper() + reason.mid(1) + "."))
        << f.boxes[0].text.toStdString();
    EXPECT_TRUE(f.boxes[0].text.contains("Download the pack again"))
        << f.boxes[0].text.toStdString();
    EXPECT_TRUE(f.idle_under_box);
}

INSTANTIATE_TEST_SUITE_P(cases, refused_pack_test, testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An import that cannot write its audio (the disk is full) stops: the box says so, the dialog
// closes as after a load, and no message is bound to audio that was never written.
TEST(loaddlg_test, a_failed_write_stops_the_import_says_so_and_closes) {
    box_with_loop f;
    test::write_pack(f.dir.path(), 2, 20000);
    f.p.load_source.source_kind = source_pack_file;
    // Every write to the first free slot's file fails as on a full disk.
    std::filesystem::create_symlink("/dev/full", f.p.store.path_of(0));
    {
        // The inner block destroys the dialog before the open files are checked, so the state has
        // to be copied out while it still exists.
        loaddlg dialog(f.p, f.events, f.services(), nullptr);
        QTimer::singleShot(60000, &dialog, [&] {
            f.timed_out = true;
            dialog.reject();
        });
        dialog.exec();
        f.final_state = dialog.state();
    }
    EXPECT_FALSE(f.timed_out) << "the dialog closes by itself";
    EXPECT_EQ(f.final_state, load_idle);
    EXPECT_FALSE(f.import_files_open());
    for (const mes_blk& m : f.p.messages.entries()) {
        // Slot 0 is the one whose file is the link to /dev/full, so a message bound to it would
        // claim audio that could not be stored. Messages without a slot are allowed.
        EXPECT_NE(m.slot, 0) << m.name_text() << " is bound to audio that was never written";
    }
    EXPECT_EQ(f.p.import.error, pack_error::write_failed) << pack_error_text(f.p.import.error);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].caption, "Load Messages or Music");
    EXPECT_TRUE(f.boxes[0].text.startsWith("The installation could not be written"))
        << f.boxes[0].text.toStdString();
    EXPECT_TRUE(f.idle_under_box);
}

TEST(loaddlg_test, load_now_with_a_typed_directory_finds_the_pack_there) {
    load_fixture f;
    const std::filesystem::path elsewhere = f.write_download();
    f.p.load_source.source_kind = source_disk;
    // Makes the clicks happen once. The callback keeps returning false, and it is the successful
    // load that closes the dialog; if the pack were not found, the guard timer would end it and
    // timed_out would fail the test.
    int step = 0;
    f.run([&](loaddlg& d) {
        if (step == 0 && d.state() == load_idle) {
            // No disk: the attempt failed quietly. Choose the download and type its directory.
            QTest::mouseClick(control<QRadioButton>(d, load_id::download), Qt::LeftButton);
            auto* dir = control<QLineEdit>(d, load_id::directory);
            dir->setFocus();
            dir->setText(QString::fromStdString(elsewhere.string()));
            QTest::mouseClick(control<QPushButton>(d, load_id::load_now), Qt::LeftButton);
            ++step;
        }
        return false;
    });
    EXPECT_FALSE(f.timed_out);
    // Clicking the radio button wrote the choice back to the program's state, which had started
    // out as source_disk.
    EXPECT_EQ(f.p.load_source.source_kind, source_pack_file);
    EXPECT_EQ(text_of(f.p.load_source.source_directory), elsewhere.string());
    EXPECT_EQ(f.p.messages.count, 1);
}

// Enter in the directory field presses Load Now; Escape closes the dialog as Cancel does.
struct load_key_case {
    const char* name;
    Qt::Key key;
    int loaded;
};

const load_key_case kLoadKeyCases[] = {
    {"enter_loads_from_the_typed_directory", Qt::Key_Return, 1},
    {"escape_cancels", Qt::Key_Escape, 0},
};

class load_key_test : public testing::TestWithParam<load_key_case> {};

TEST_P(load_key_test, key_in_the_directory_field) {
    load_fixture f;
    const std::filesystem::path elsewhere = f.write_download();
    f.p.load_source.source_kind = source_pack_file;
    bool typed = false;
    const int result = f.run([&](loaddlg& d) {
        if (!typed && d.state() == load_idle) {
            // Nothing in the installation directory: type the download's directory.
            auto* dir = control<QLineEdit>(d, load_id::directory);
            dir->setFocus();
            QTest::keyClicks(dir, QString::fromStdString(elsewhere.string()));
            QTest::keyClick(dir, GetParam().key);
            typed = true;
        }
        return false;
    });
    EXPECT_FALSE(f.timed_out);
    // The result is the same for both keys: a dialog that closes itself after a load also returns
    // Rejected. Only the message count shows whether Enter loaded the pack.
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(f.p.messages.count, GetParam().loaded);
    EXPECT_TRUE(f.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(cases, load_key_test, testing::ValuesIn(kLoadKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(loaddlg_test, cancel_while_loading_leaves_no_import_file_open) {
    load_fixture f;
    // The sounds are large so that the load lasts over many idle passes and the callback gets a
    // turn while the import files are open.
    test::write_pack(f.dir.path(), 2, 200000);
    f.p.load_source.source_kind = source_pack_file;
    bool cancelled_while_open = false;
    f.run([&](loaddlg& d) {
        if (d.state() != load_running || !f.import_files_open()) {
            return false;
        }
        cancelled_while_open = true;
        QTest::mouseClick(control<QPushButton>(d, load_id::cancel), Qt::LeftButton);
        return true;
    });
    EXPECT_FALSE(f.timed_out);
    EXPECT_TRUE(cancelled_while_open);
    // Cancel closes the dialog without finishing the import or returning it to load_idle. The
    // files are therefore still open when exec returns, and it is the dialog's destruction that
    // closes them.
    EXPECT_EQ(f.final_state, load_running);
    EXPECT_TRUE(f.files_open_before_destruction);
    EXPECT_FALSE(f.import_files_open()); // closed when the dialog went
}

TEST(loaddlg_test, typed_directory_is_kept_whole_and_the_drive_follows_the_box) {
    load_fixture f;
    f.p.load_source.source_kind = source_pack_file;
    f.p.load_source.source_drive = 1;
    // 60 characters are more than the state file's directory field holds, so reading all of them
    // back through source_folder shows that nothing was cut off.
    const std::string typed(60, 'd');
    f.run([&](loaddlg& d) {
        if (d.state() != load_idle) {
            return false;
        }
        auto* drive = control<QComboBox>(d, load_id::drive);
        EXPECT_EQ(drive->count(), 2);
        EXPECT_EQ(drive->currentText(), "[-b-]");
        drive->setCurrentIndex(0);
        // The drive is stored as soon as the selection changes, without a press of Load Now.
        EXPECT_EQ(f.p.load_source.source_drive, 0);
        auto* dir = control<QLineEdit>(d, load_id::directory);
        // Qt delivers focus changes only in the active window, and the typed directory is taken
        // over when the field loses the focus.
        QApplication::setActiveWindow(&d);
        dir->setFocus();
        QTest::keyClicks(dir, QString::fromStdString(typed));
        control<QPushButton>(d, load_id::cancel)->setFocus(); // the field loses the focus
        EXPECT_EQ(source_folder(f.p), typed);
        d.reject();
        return true;
    });
    EXPECT_FALSE(f.timed_out);
}

// A folder longer than the 45 characters the state file holds: stored relative to the
// installation when that fits, otherwise whole beside the state file, and the pack in it loads.
struct long_folder_case {
    const char* name;
    bool inside_the_installation;
    const char* stored; // the state's source_directory afterwards
};

// The folder inside the installation is stored as a relative path of 30 characters, which fits in
// 45. The far one has 51 characters after the temporary directory alone, so the state gets "./"
// and the full path goes to a file of its own.
const long_folder_case kLongFolderCases[] = {
    {"inside_the_installation", true, "packs/from-the-studio/week-52/"},
    {"far_away", false, "./"},
};

class long_folder_test : public testing::TestWithParam<long_folder_case> {};

TEST_P(long_folder_test, is_kept_whole_and_the_pack_in_it_loads) {
    load_fixture f;
    test::temp_dir other;
    const std::filesystem::path folder =
        GetParam().inside_the_installation
            ? f.dir.path() / "packs/from-the-studio/week-52"
            : other.path() / "downloads/from-the-studio/for-the-week-of-december";
    // The length depends on where the temporary directory is. The inside folder adds 30 characters
    // to it, so the directory itself must have at least 16 for the case to test a long path at
    // all.
    ASSERT_GT(folder.string().size(), 45u);
    std::filesystem::create_directories(folder);
    test::write_pack(folder, 1, 3000);
    f.p.load_source.source_kind = source_pack_file;
    bool typed = false;
    f.run([&](loaddlg& d) {
        if (!typed && d.state() == load_idle) {
            control<QLineEdit>(d, load_id::directory)
                ->setText(QString::fromStdString(folder.string()));
            QTest::mouseClick(control<QPushButton>(d, load_id::load_now), Qt::LeftButton);
            typed = true;
        }
        return false;
    });
    EXPECT_FALSE(f.timed_out) << "the pack in the long folder was not loaded";
    EXPECT_EQ(f.p.messages.count, 1);
    EXPECT_TRUE(f.boxes.empty());
    EXPECT_EQ(text_of(f.p.load_source.source_directory), GetParam().stored);
    // Both sides are normalised because source_folder gives a relative path for a folder in the
    // installation and the full path otherwise.
    EXPECT_EQ(std::filesystem::path(source_folder(f.p)).lexically_normal(),
              GetParam().inside_the_installation
                  ? std::filesystem::path("packs/from-the-studio/week-52/")
                  : folder.lexically_normal());
    // The extra file must exist only for a folder that did not fit. One left beside a relative
    // path would be a second, conflicting record of the folder.
    EXPECT_EQ(std::filesystem::exists(f.p.file(source_folder_file_name)),
              !GetParam().inside_the_installation);
}

INSTANTIATE_TEST_SUITE_P(cases, long_folder_test, testing::ValuesIn(kLongFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Browse asks for a folder and loads from it at once; a cancelled Browse changes nothing.
TEST(loaddlg_test, browse_picks_the_folder_and_loads_from_it) {
    load_fixture f;
    const std::filesystem::path elsewhere = f.write_download();
    f.p.load_source.source_kind = source_pack_file;
    int asked = 0;
    shell_services s = f.services();
    s.choose_folder = [&](QWidget*, const QString& caption, const QString&) {
        EXPECT_EQ(caption, "Folder of the Downloaded Pack");
        // An empty string stands for a cancelled folder dialog. The first click gets that and the
        // second gets the real folder, so asked ends at 2.
        return ++asked == 1 ? QString() : QString::fromStdString(elsewhere.string());
    };
    loaddlg dialog(f.p, f.events, s, nullptr);
    auto* browse = control<QPushButton>(dialog, load_id::browse);
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(browse->text(), "&Browse...");
    bool clicked = false;
    idle_hook_handle hook = f.events.add_idle_hook([&] {
        if (!clicked && dialog.isVisible() && dialog.state() == load_idle) {
            EXPECT_TRUE(browse->isEnabled());
            QTest::mouseClick(browse, Qt::LeftButton); // cancelled
            // Still idle after the cancelled choice, so no load was started and the second click
            // meets an enabled button.
            EXPECT_EQ(dialog.state(), load_idle);
            QTest::mouseClick(browse, Qt::LeftButton);
            clicked = true;
        }
        return false;
    });
    QTimer::singleShot(60000, &dialog, [&] { dialog.reject(); });
    dialog.exec();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(f.p.messages.count, 1);
    EXPECT_EQ(source_folder(f.p), elsewhere.string());
}

// Load Now that finds no pack says where it looked, in one box, and waits.
TEST(loaddlg_test, load_now_finding_no_pack_says_where_it_looked) {
    load_fixture f;
    const std::filesystem::path empty = f.dir.path() / "empty";
    std::filesystem::create_directory(empty);
    f.p.load_source.source_kind = source_pack_file;
    set_text(f.p.load_source.source_directory, empty.string());
    bool clicked = false;
    f.run([&](loaddlg& d) {
        if (!clicked && d.state() == load_idle) {
            // The attempt made on opening looks in the same empty directory but says nothing; only
            // a press of Load Now earns a box.
            EXPECT_TRUE(f.boxes.empty()) << "the attempt on opening was not quiet";
            QTest::mouseClick(control<QPushButton>(d, load_id::load_now), Qt::LeftButton);
            clicked = true;
        } else if (clicked && !f.boxes.empty() && d.state() == load_idle) {
            d.reject();
            return true;
        }
        return false;
    });
    EXPECT_FALSE(f.timed_out);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_TRUE(f.boxes[0].text.startsWith("No pack was found. Looked for:"))
        << f.boxes[0].text.toStdString();
    EXPECT_TRUE(f.boxes[0].text.contains(QString::fromStdString((empty / "audpck.qor").string())))
        << f.boxes[0].text.toStdString();
    // The box names both places that were searched: the chosen directory, and the installation
    // directory itself.
    EXPECT_TRUE(f.boxes[0].text.contains(QString::fromStdString(f.p.file("audpck.qor").string())));
}

// Reads a slot's file back as signed samples, so a byte 0xFF becomes -1. A negative size counts as
// 0 and does not turn into a huge allocation, and the buffer is cut to what was really read. A
// missing or short file thus gives a vector that fails the comparison.
std::vector<std::int8_t> stored_audio(const program& p, int slot) {
    raw_file f = raw_file::open_read(p.store.path_of(slot));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(f.size(), 0)));
    bytes.resize(f.read(bytes));
    return {bytes.begin(), bytes.end()};
}

TEST(loaddlg_test, have_disk_joins_a_sound_split_over_two_disks_read_last_disk_first) {
    load_fixture f;
    const test::sample_pack pack = test::make_sample_pack(2, 30000);
    f.p.load_source.source_kind = source_disk;
    f.p.load_source.source_drive = 0;
    // Disk 1, the last, goes in before disk 0, both into the same drive directory as when a user
    // swaps them. Each run is a new dialog, so the half read first has to survive in the program's
    // state between the two.
    for (int disk : {1, 0}) {
        test::write_disk(f.p.drives.directory[0], pack, disk);
        f.run([](loaddlg&) { return false; }); // the dialog loads and closes by itself
        EXPECT_FALSE(f.timed_out) << "disk " << disk + 1;
        EXPECT_EQ(f.final_state, load_idle);
        EXPECT_EQ(text_of(f.p.pack_info.messages_by), "Lumora Studio");
    }
    ASSERT_EQ(f.p.messages.count, 2);
    for (std::size_t i = 0; i < pack.sounds.size(); ++i) {
        const mes_blk& m = f.p.messages.items[i];
        ASSERT_GE(m.slot, 0) << m.name_text();
        EXPECT_TRUE(stored_audio(f.p, m.slot) == pack.sounds[i].samples) << m.name_text();
    }
}

TEST(loaddlg_test, drive_box_and_have_disk_read_drive_b) {
    load_fixture f;
    const test::sample_pack pack = test::make_sample_pack(1, 30000);
    test::write_disk(f.p.drives.directory[1], pack, 0);
    f.p.load_source.source_kind = source_pack_file;
    f.p.load_source.source_drive = 0;
    bool chosen = false;
    f.run([&](loaddlg& d) {
        if (!chosen && d.state() == load_idle) { // no pack file: waiting for the user
            // The drive is chosen first because clicking Have Disk starts the load at once; no
            // press of Load Now follows. In the other order the attempt would look in drive a.
            control<QComboBox>(d, load_id::drive)->setCurrentIndex(1);
            QTest::mouseClick(control<QRadioButton>(d, load_id::have_disk), Qt::LeftButton);
            chosen = true;
        }
        return false;
    });
    EXPECT_FALSE(f.timed_out);
    EXPECT_EQ(f.p.load_source.source_kind, source_disk);
    EXPECT_EQ(f.p.load_source.source_drive, 1);
    ASSERT_EQ(f.p.messages.count, 1);
    // Only the disk with the first half was read, so the message is listed but has no slot yet,
    // and the audio read so far is held in the slot noted in the parked partial list.
    EXPECT_LT(f.p.messages.items[0].slot, 0) << "the second half is still to come";
    EXPECT_GE(f.p.parked.partial_ldlist[0].slot, 0);
}

} // namespace
} // namespace qorlum::ui

namespace qorlum::ui {
namespace {

// The shop's own messages before a load through the dialog: each recorded, with audio.
void record_user_messages(program& p, int n) {
    for (int i = 0; i < n; ++i) {
        const int index = new_user_message(p.messages, test::test_now - 100 + i);
        const int slot = p.store.find_free_slot();
        ASSERT_GE(index, 0);
        ASSERT_GE(slot, 0);
        raw_file f = raw_file::create(p.store.path_of(slot));
        const std::vector<std::uint8_t> audio(500 + static_cast<std::size_t>(i), 7);
        ASSERT_TRUE(f && f.write_all(audio));
        f.close();
        ASSERT_TRUE(bind_recording(p, index, {static_cast<std::int16_t>(slot), 500 + i}));
        p.messages.items[static_cast<std::size_t>(index)].set_name("Shop " + std::to_string(i));
    }
}

struct user_room_case {
    const char* name;
    int pack_messages;
    int user_messages;
    const char* box; // part of the one box; empty: the pack loads and the dialog closes
};

void PrintTo(const user_room_case& c, std::ostream* os) {
    *os << c.name;
}

// The table holds 48. 44 + 4 fills it exactly and loads; 45 + 4 is 49, so one message must go; 48
// + 3 is 51, so all three must.
const user_room_case kUserRoomCases[] = {
    {"beside_two", 3, 2, ""},
    {"fills_the_table", 44, 4, ""},
    {"one_too_many", 45, 4,
     "This pack brings 45 messages and this installation holds 4 user messages: 49 together, "
     "but the message table holds 48.\n\nDelete 1 user message in the Record dialog"},
    {"full_pack_beside_three", 48, 3, "Delete 3 user messages in the Record dialog"},
};

class user_room_test : public testing::TestWithParam<user_room_case> {};

// A pack loaded through the dialog keeps the user messages after its own; one that leaves no
// room for them is refused in a box that gives the counts, with nothing changed.
TEST_P(user_room_test, the_dialog_keeps_the_shops_messages_or_says_how_many_to_delete) {
    const user_room_case& c = GetParam();
    load_fixture f;
    record_user_messages(f.p, c.user_messages);
    // A copy taken before the load, to compare with whether the pack is refused or accepted.
    const message_table before = f.p.messages;
    test::write_pack(f.dir.path(), c.pack_messages, 300);
    f.p.load_source.source_kind = source_pack_file;

    const bool refused = c.box[0] != '\0';
    f.run([&](loaddlg& d) {
        if (refused && !f.boxes.empty() && d.state() == load_idle) {
            d.reject(); // the dialog waited after the box, as it does for any refused pack
            return true;
        }
        return false;
    });
    if (refused) {
        EXPECT_FALSE(f.timed_out);
        ASSERT_EQ(f.boxes.size(), 1u);
        EXPECT_EQ(f.boxes[0].caption, "Load Messages or Music");
        EXPECT_TRUE(f.boxes[0].text.contains(QString::fromLatin1(c.box)))
            << f.boxes[0].text.toStdString();
        EXPECT_EQ(f.p.import.error, pack_error::crowds_user_messages);
        // The form of std::equal with both ends given also compares the lengths, so an added or
        // lost message fails here too.
        EXPECT_TRUE(std::equal(f.p.messages.entries().begin(), f.p.messages.entries().end(),
                               before.entries().begin(), before.entries().end()));
        return;
    }
    EXPECT_TRUE(f.boxes.empty());
    ASSERT_EQ(f.p.messages.count, c.pack_messages + c.user_messages);
    for (int i = 0; i < c.user_messages; ++i) {
        // The pack's messages come first and the user's follow in their old order: with 3 and 2,
        // the old entries 0 and 1 are now 3 and 4.
        const mes_blk& r = f.p.messages.items[static_cast<std::size_t>(c.pack_messages + i)];
        EXPECT_EQ(r, before.items[static_cast<std::size_t>(i)]) << "user message " << i;
        // The entry still names its old slot, and the size shows the audio there is still the
        // user's: 500 + i bytes, where the pack's sounds were made with 300 samples.
        EXPECT_EQ(std::filesystem::file_size(f.p.store.path_of(r.slot)),
                  static_cast<std::uintmax_t>(500 + i));
    }
}

INSTANTIATE_TEST_SUITE_P(cases, user_room_test, testing::ValuesIn(kUserRoomCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum::ui
