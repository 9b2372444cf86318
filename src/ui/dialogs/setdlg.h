// `SetDlg`: the settings dialog. It sets the on-hold level and chooses the output device of a
// player session, each at once while the dialog is open: the level when its edit loses the
// focus (closing the dialog counts), the device when another entry of the list is selected,
// the programme then going on on the new device from where it had got to. There is no Cancel:
// closing the dialog in any way keeps what was applied.
#pragma once

#include "dialog_resource.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace qorlum {
class player_session;
}

namespace qorlum::ui {

class SetDlg : public QDialog {
    Q_OBJECT
public:
    SetDlg(player_session& session, QWidget* parent);

    const dialog_controls& controls() const { return controls_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void setup_window();
    // The edit's text through the level rules: shown back, stored, heard.
    void apply_level();
    void device_selected(int index);

    player_session& session_;
    dialog_controls controls_;
    QLineEdit* level_;
    QComboBox* device_;
};

} // namespace qorlum::ui
