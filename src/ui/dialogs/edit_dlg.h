// `edit_dlg`: the schedule editor. It shows one message's name, commence and expiry date and
// time, daily window, weekdays and importance, and on OK stores what the operator changed into
// that message through the player session; Cancel writes nothing.
//
// The dialog edits nothing in place while it is open: the programme goes on playing under it,
// and the scheduler only ever sees the message as it was or as OK leaves it. An edit the
// operator did not touch is not read back, so its field keeps the exact value it had, even a
// 29-character name from a pack, longer than may be typed.
#pragma once

#include "dialog_resource.h"

#include "dialogs/schedule_editor.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace qorlum {
class player_session;
}

namespace qorlum::ui {

class typed_limit_edit;

class edit_dlg : public QDialog {
    Q_OBJECT
public:
    // For message `index` of the session's message table, which must be a valid index.
    edit_dlg(player_session& session, int index, QWidget* parent);

    const dialog_controls& controls() const { return controls_; }

private:
    void setup_window();
    void ok_clicked();
    void importance_clicked(importance_radio r);
    // The one place that decides which importance radio is marked; every control stays usable.
    void stabilize();
    editor_changes changes() const;

    struct text_edit {
        QLineEdit* edit;
        std::string editor_view::*shown;
        std::optional<std::string> editor_changes::*changed;
    };

    player_session& session_;
    int index_;
    dialog_controls controls_;
    typed_limit_edit* name_;
    std::array<text_edit, 6> texts_;
    std::array<QCheckBox*, weekday_boxes.size()> weekdays_{};
    std::array<QRadioButton*, importance_choices.size()> importance_radios_{};
    importance_radio importance_ = importance_radio::normal;
};

} // namespace qorlum::ui
