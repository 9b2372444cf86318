// `loaddlg`: the load dialog. It shows the texts of the loaded message pack, lets the user
// choose a disk drive or a directory holding a pack file, and drives the import one step per
// idle pass, so the programme goes on playing while a pack loads.
//
// It tries to load as soon as it opens; a source with a valid pack loads without a click and
// the dialog closes itself when the import is done. A source with nothing loadable leaves the
// dialog open and waiting, with no message, unless the user asked for the attempt (Load Now,
// Browse): then a box says where it looked. The folder is typed or picked with Browse, and kept
// whole however long it is (source_folder.h). A pack the import refuses (damaged, cut short, not
// a pack) leaves it open and waiting too, after one box that says why and what to do; an
// import that stops on a fault says why in the same box, then the dialog closes as after a
// load. Cancel closes it at any time; the import files still open are closed when the dialog
// object goes.
#pragma once

#include "import/import_driver.h"

#include "dialog_resource.h"
#include "shell_services.h"

#include "event_host.h"
#include "platform/host.h"

#include <QDialog>

#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qorlum {
struct program;
}

namespace qorlum::ui {

// What the next idle pass does.
enum : std::int16_t {
    load_requested = 0, // start an import
    load_running = 1,   // one import step
    load_idle = 2,      // nothing
};

// The box of a pack refused because its messages and the shop's user messages do not fit the
// table together: the counts, then how many to delete.
QString no_room_box_text(int pack_messages, int user_messages);

class loaddlg : public QDialog {
    Q_OBJECT
public:
    loaddlg(program& p, event_host& events, shell_services services, QWidget* parent);
    ~loaddlg() override;

    // One idle pass; true when another is wanted at once (the event host then wakes the loop
    // for it, the self-posted message that keeps an import going).
    bool idle_action();

    std::int16_t state() const { return load_state_; }
    const dialog_controls& controls() const { return controls_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void setup_window();
    void load_now_clicked();
    void have_disk_clicked();
    void download_clicked();
    void drive_changed(int index);
    void browse_clicked();
    void store_directory();
    // The one place that decides which controls are marked and usable: the source chosen,
    // and while an import runs nothing but Cancel.
    void stabilize();
    void choose_source(bool disk);
    void show_pack_texts();
    // Says why the import refused the pack or stopped, then closes the dialog if `then_close`.
    void report_import_error(bool then_close);
    // Says where an attempt the user asked for looked and found no pack.
    void report_nothing_found();
    void inform_later(const QString& text, bool then_close);

    program& p_;
    import_driver import_; // the claim of the program's import while the dialog is open
    event_host& events_;
    shell_services services_;
    dialog_controls controls_;
    QLabel* messages_by_;
    QLabel* user_;
    QLabel* note_;
    QRadioButton* have_disk_;
    QRadioButton* download_;
    QComboBox* drive_;
    QLineEdit* directory_;
    QPushButton* load_now_;
    QPushButton* browse_;
    std::int16_t load_state_ = load_requested;
    // The attempt was asked for (Load Now, Browse): when it finds no pack, the dialog says where
    // it looked instead of waiting in silence for a disk to be put in.
    bool asked_ = false;
    idle_hook_handle idle_hook_;
};

} // namespace qorlum::ui
