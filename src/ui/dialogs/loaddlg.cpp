#include "loaddlg.h"

#include "load_dialog_resource.h"

#include "import/import_outcome.h"
#include "import/pack_import.h"
#include "import/source_folder.h"
#include "model/disk_files.h"
#include "model/program.h"
#include "pack/pack_error.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>

namespace qorlum::ui {

namespace {

// Only a missing pack goes unsaid: the dialog waits for one to appear.
bool said_to_the_user(pack_error e) {
    return e != pack_error::none && e != pack_error::not_found;
}

QString no_room_message(const program& p) {
    return no_room_box_text(p.import.refused_pack_messages, p.import.refused_user_messages);
}

// What is wrong, then what the user can do about it.
QString import_error_message(const program& p, pack_error e, std::uint8_t source_kind) {
    if (e == pack_error::crowds_user_messages) {
        return no_room_message(p);
    }
    const std::string_view what = pack_error_text(e);
    QString text = QString::fromLatin1(what.data(), static_cast<qsizetype>(what.size()));
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    text += QStringLiteral(".\n\n");
    if (e == pack_error::write_failed) {
        text += QStringLiteral(
            "Make room on the disk the player is installed on, then load the pack again.");
    } else if (source_kind == source_disk) {
        text += QStringLiteral("Check that the right disk is in the drive, or ask for a new set "
                               "of disks, then load the pack again.");
    } else {
        text += QStringLiteral("Download the pack again, then load it once more.");
    }
    return text;
}

} // namespace

QString no_room_box_text(int pack_messages, int user_messages) {
    const int over = pack_messages + user_messages - message_capacity;
    const auto count = [](int n, const char* one, const char* many) {
        return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
    };
    return QStringLiteral("This pack brings %1 and this installation holds %2: %3 together, but "
                          "the message table holds %4.\n\nDelete %5 in the Record dialog, then "
                          "load the pack again. Nothing has been changed: your own messages "
                          "are all kept.")
        .arg(count(pack_messages, "message", "messages"),
             count(user_messages, "user message", "user messages"))
        .arg(pack_messages + user_messages)
        .arg(message_capacity)
        .arg(count(over > 0 ? over : 0, "user message", "user messages"));
}

loaddlg::loaddlg(program& p, event_host& events, shell_services services, QWidget* parent)
    : QDialog(parent), p_(p), import_(p, import_holder::load_dialog), events_(events),
      services_(std::move(services)), controls_(build_dialog(*this, load_dialog_resource())),
      messages_by_(controls_.control_as<QLabel>(load_id::messages_by)),
      user_(controls_.control_as<QLabel>(load_id::user)),
      note_(controls_.control_as<QLabel>(load_id::note)),
      have_disk_(controls_.control_as<QRadioButton>(load_id::have_disk)),
      download_(controls_.control_as<QRadioButton>(load_id::download)),
      drive_(controls_.control_as<QComboBox>(load_id::drive)),
      directory_(controls_.control_as<QLineEdit>(load_id::directory)),
      load_now_(controls_.control_as<QPushButton>(load_id::load_now)),
      browse_(controls_.control_as<QPushButton>(load_id::browse)) {
    setModal(true);
    setup_window();
    connect(load_now_, &QPushButton::clicked, this, &loaddlg::load_now_clicked);
    connect(have_disk_, &QRadioButton::clicked, this, &loaddlg::have_disk_clicked);
    connect(download_, &QRadioButton::clicked, this, &loaddlg::download_clicked);
    connect(controls_.control_as<QPushButton>(load_id::cancel), &QPushButton::clicked, this,
            &QDialog::reject);
    connect(drive_, &QComboBox::currentIndexChanged, this, &loaddlg::drive_changed);
    connect(browse_, &QPushButton::clicked, this, &loaddlg::browse_clicked);
    directory_->installEventFilter(this);
    idle_hook_ = events_.add_idle_hook([this] { return isVisible() && idle_action(); });
}

// The idle hook goes first; an import cut off closes its files as the driver goes.
loaddlg::~loaddlg() {
    idle_hook_.reset();
}

void loaddlg::setup_window() {
    show_pack_texts();
    stabilize();
    drive_->addItem(QStringLiteral("[-a-]"));
    drive_->addItem(QStringLiteral("[-b-]"));
    drive_->setCurrentIndex(p_.load_source.source_drive);
    directory_->setText(QString::fromLatin1(source_folder(p_)));
}

void loaddlg::show_pack_texts() {
    messages_by_->setText(QString::fromLatin1(text_of(p_.pack_info.messages_by)));
    user_->setText(QString::fromLatin1(text_of(p_.pack_info.user)));
    note_->setText(QString::fromLatin1(text_of(p_.pack_info.note)));
}

bool loaddlg::idle_action() {
    switch (load_state_) {
    case load_requested:
        if (import_.begin()) {
            load_now_->setText(QStringLiteral("Loading, please wait..."));
            load_state_ = load_running;
            stabilize();
            show_pack_texts(); // the pack may have brought new texts
        } else {
            load_state_ = load_idle;
            if (said_to_the_user(p_.import.error)) {
                report_import_error(false);
            } else if (asked_ && p_.import.error == pack_error::not_found) {
                report_nothing_found();
            }
        }
        asked_ = false;
        return true;
    case load_running:
        if (!import_.step()) {
            load_state_ = load_idle;
            if (!import_.applied()) {
                // Refused by the check of the whole pack: as a refusal at the start, the
                // dialog says why and waits, with nothing changed.
                stabilize();
                load_now_->setText(QStringLiteral("Load Now"));
                if (said_to_the_user(p_.import.error)) {
                    report_import_error(false);
                }
            } else if (said_to_the_user(p_.import.error)) {
                report_import_error(true);
            } else {
                reject();
            }
        } else {
            show_pack_texts(); // a pack file's texts arrive once the whole pack is checked
        }
        return true;
    default:
        return false;
    }
}

void loaddlg::report_import_error(bool then_close) {
    const QString text = import_error_message(p_, p_.import.error, p_.load_source.source_kind);
    // The same in one line for a player nobody watches (offscreen, a kiosk): its log says what
    // the box said.
    std::fprintf(stderr, "qorlumr: %s: %s\n", then_close ? "the load stopped" : "no pack loaded",
                 refusal_reason(p_).c_str());
    inform_later(text, then_close);
}

void loaddlg::report_nothing_found() {
    QString text;
    if (p_.load_source.source_kind == source_disk) {
        const auto drive = drive_directory(p_.drives, p_.load_source.source_drive);
        text = QStringLiteral("No pack was found on the disk: the folder %1 holds neither %2 nor "
                              "%3.\n\nPut the first disk of the pack in the drive, then Load Now.")
                   .arg(QString::fromStdString(drive ? drive->string() : std::string("?")),
                        QLatin1String(disk_messages_name), QLatin1String(disk_music_name));
    } else {
        QString places;
        for (const auto& place : pack_places(p_)) {
            places += QStringLiteral("\n    ") + QString::fromStdString(place.string());
        }
        text = QStringLiteral("No pack was found. Looked for:%1\n\nType the folder that holds "
                              "the downloaded pack, or choose it with Browse, then Load Now.")
                   .arg(places);
    }
    inform_later(text, false);
}

void loaddlg::inform_later(const QString& text, bool then_close) {
    // The box runs a loop of its own. Inside this idle pass no idle hook would run, and the
    // programme would stop feeding the output for as long as the box is open; posted, the box
    // opens from the event loop and the idle passes go on under it.
    QMetaObject::invokeMethod(
        this,
        [this, text, then_close] {
            services_.inform(this, windowTitle(), text);
            if (then_close) {
                reject();
            }
        },
        Qt::QueuedConnection);
}

void loaddlg::load_now_clicked() {
    // A directory typed just before the click is stored before the attempt, as the field
    // losing the focus to the button does; a click that does not take the focus (a key, a
    // window that is not active) stores it all the same.
    store_directory();
    if (load_state_ != load_running) {
        load_state_ = load_requested;
        asked_ = true;
    }
}

void loaddlg::browse_clicked() {
    if (load_state_ == load_running || !services_.choose_folder) {
        return;
    }
    const QString chosen =
        services_.choose_folder(this, QStringLiteral("Folder of the Downloaded Pack"),
                                QString::fromLatin1(source_folder(p_)));
    if (chosen.isEmpty()) {
        return; // cancelled: the field keeps what it held
    }
    directory_->setText(chosen);
    load_now_clicked();
}

void loaddlg::stabilize() {
    const bool disk = p_.load_source.source_kind == source_disk;
    const bool idle = load_state_ != load_running;
    have_disk_->setChecked(disk);
    download_->setChecked(!disk);
    have_disk_->setEnabled(idle);
    download_->setEnabled(idle);
    load_now_->setEnabled(idle);
    drive_->setEnabled(idle && disk);
    directory_->setEnabled(idle && !disk);
    browse_->setEnabled(idle && !disk);
}

void loaddlg::choose_source(bool disk) {
    p_.load_source.source_kind = disk ? source_disk : source_pack_file;
    stabilize();
    if (load_state_ != load_running) {
        load_state_ = load_requested;
    }
}

void loaddlg::have_disk_clicked() {
    choose_source(true);
}

void loaddlg::download_clicked() {
    choose_source(false);
}

void loaddlg::drive_changed(int index) {
    if (index == 0 || index == 1) {
        p_.load_source.source_drive = static_cast<std::uint8_t>(index);
    }
}

void loaddlg::store_directory() {
    // Kept whole, however long: relative to the installation, or beside the state file.
    const std::string typed = directory_->text().toLatin1().toStdString();
    if (typed == source_folder(p_)) {
        return;
    }
    if (!store_source_folder(p_, typed)) {
        inform_later(QStringLiteral("The folder could not be kept: %1 cannot be written.\n\n"
                                    "Free some space in the installation, then type it again.")
                         .arg(QString::fromStdString(p_.file(source_folder_file_name).string())),
                     false);
    }
}

bool loaddlg::eventFilter(QObject* watched, QEvent* e) {
    if (watched == directory_ && e->type() == QEvent::FocusOut) {
        store_directory();
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace qorlum::ui
