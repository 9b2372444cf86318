#include "library/raw_file.h"
#include "load_dialog_resource.h"
#include "loaddlg.h"
#include "player_support.h"
#include "ui_support.h"

#include <QApplication>
#include <QComboBox>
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
    load_fixture() { set_text(p.pack_info.messages_by, "Earlier Studio"); }

    // Runs the dialog modally; `while_open` is called on every idle pass after the dialog's
    // own, until it returns true. A guard timer ends a dialog that never closes.
    int run(const std::function<bool(loaddlg&)>& while_open) {
        loaddlg dialog(p, events, nullptr);
        bool done = false;
        idle_hook_handle hook = events.add_idle_hook([&] {
            if (!done && dialog.isVisible()) {
                done = while_open(dialog);
            }
            return false;
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &dialog, [&] {
            timed_out = true;
            dialog.reject();
        });
        guard.start(60000);
        const int result = dialog.exec();
        hook.reset();
        final_state = dialog.state();
        files_open_before_destruction = p.import.input.is_open() || p.import.output.is_open();
        return result;
    }

    bool import_files_open() const { return p.import.input.is_open() || p.import.output.is_open(); }

    bool timed_out = false;
    std::int16_t final_state = -1;
    bool files_open_before_destruction = false;
};

template <class T> T* control(loaddlg& d, int id) {
    return d.controls().control_as<T>(id);
}

TEST(loaddlg_test, valid_pack_loads_without_a_click_and_the_dialog_closes_itself) {
    load_fixture f;
    test::write_pack(f.dir.path(), 3, 20000);
    f.p.load_source.source_kind = source_pack_file;
    bool saw_loading = false;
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
        EXPECT_GE(m.slot, 0) << m.name_text();
        EXPECT_TRUE(std::filesystem::exists(f.p.store.path_of(m.slot)));
    }
    EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "audpck.qor"));
    EXPECT_FALSE(f.import_files_open());
}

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
}

TEST(loaddlg_test, load_now_with_a_typed_directory_finds_the_pack_there) {
    load_fixture f;
    const std::filesystem::path elsewhere = f.dir.path() / "downloads";
    std::filesystem::create_directory(elsewhere);
    test::write_pack(elsewhere, 1, 3000);
    f.p.load_source.source_kind = source_disk;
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
    EXPECT_EQ(f.p.load_source.source_kind, source_pack_file);
    EXPECT_EQ(text_of(f.p.load_source.source_directory), elsewhere.string());
    EXPECT_EQ(f.p.messages.count, 1);
}

TEST(loaddlg_test, cancel_while_loading_leaves_no_import_file_open) {
    load_fixture f;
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
    EXPECT_EQ(f.final_state, load_running);
    EXPECT_TRUE(f.files_open_before_destruction);
    EXPECT_FALSE(f.import_files_open()); // closed when the dialog went
}

TEST(loaddlg_test, typed_directory_keeps_45_characters_and_the_drive_follows_the_box) {
    load_fixture f;
    f.p.load_source.source_kind = source_pack_file;
    f.p.load_source.source_drive = 1;
    const std::string typed(60, 'd');
    f.run([&](loaddlg& d) {
        if (d.state() != load_idle) {
            return false;
        }
        auto* drive = control<QComboBox>(d, load_id::drive);
        EXPECT_EQ(drive->count(), 2);
        EXPECT_EQ(drive->currentText(), "[-b-]");
        drive->setCurrentIndex(0);
        EXPECT_EQ(f.p.load_source.source_drive, 0);
        auto* dir = control<QLineEdit>(d, load_id::directory);
        QApplication::setActiveWindow(&d);
        dir->setFocus();
        QTest::keyClicks(dir, QString::fromStdString(typed));
        control<QPushButton>(d, load_id::cancel)->setFocus(); // the field loses the focus
        EXPECT_EQ(text_of(f.p.load_source.source_directory), typed.substr(0, 45));
        d.reject();
        return true;
    });
    EXPECT_FALSE(f.timed_out);
}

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
    EXPECT_LT(f.p.messages.items[0].slot, 0) << "the second half is still to come";
    EXPECT_GE(f.p.parked.partial_ldlist[0].slot, 0);
}

} // namespace
} // namespace qorlum::ui
