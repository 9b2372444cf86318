#include "setdlg.h"

#include "settings_dialog_resource.h"

#include "dialogs/settings_rules.h"
#include "model/program.h"
#include "session/player_session.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

namespace qorlum::ui {

SetDlg::SetDlg(player_session& session, QWidget* parent)
    : QDialog(parent), session_(session),
      controls_(build_dialog(*this, settings_dialog_resource())),
      level_(controls_.control_as<QLineEdit>(settings_id::level)),
      device_(controls_.control_as<QComboBox>(settings_id::device)) {
    setModal(true);
    setup_window();
    auto* ok = controls_.control_as<QPushButton>(settings_id::ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Connected after the set-up's own selection: only the user's choices move the output, and
    // choosing the entry that is already selected changes nothing, so reopens nothing.
    connect(device_, &QComboBox::currentIndexChanged, this, &SetDlg::device_selected);
    level_->installEventFilter(this);
}

void SetDlg::setup_window() {
    const settings_block& s = session_.state().settings;
    level_->setText(QString::number(s.on_hold_level));
    // The stored index is a signed byte: a device past id 127 could be chosen but not kept.
    const std::vector<std::string> names = session_.devices().outputs;
    for (std::size_t id = 0; id < names.size() && id <= 127; ++id) {
        device_->addItem(QString::fromStdString(names[id]));
    }
    device_->setCurrentIndex(s.output_device < device_->count() ? s.output_device : -1);
}

void SetDlg::apply_level() {
    const level_entry entry = read_level_edit(level_->text().toLatin1().toStdString());
    level_->setText(QString::number(entry.shown));
    session_.set_level(entry.level);
}

void SetDlg::device_selected(int index) {
    if (index >= 0) {
        session_.set_output_device(index);
    }
}

// Closing the dialog takes the focus from the edit too, so a level confirmed with Enter or
// Escape is applied like one left with the mouse.
bool SetDlg::eventFilter(QObject* watched, QEvent* e) {
    if (watched == level_ && e->type() == QEvent::FocusOut) {
        apply_level();
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace qorlum::ui
