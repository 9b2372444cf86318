/*
 * Runs the modal editor for one message of the session. `setup_window` fills the controls from the
 * view that `editor_setup` makes of the message; on OK, `changes` gathers what the user did,
 * `editor_ok` applies it to the message and the session commits the result. Cancel only rejects,
 * so nothing reaches the session. The chosen importance lives in `importance_`, and the radios
 * merely mirror it.
 */
#include "edit_dlg.h"

#include "edit_dialog_resource.h"
#include "typed_limit_edit.h"

#include "model/program.h"
#include "session/player_session.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace qorlum::ui {

namespace {

// Stored texts are Latin-1, one byte per character, so byte 0xE9 becomes U+00E9 and `typed` turns
// it back into the same byte. Characters outside Latin-1 do not survive `typed`.
QString shown(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string typed(const QLineEdit& edit) {
    return edit.text().toLatin1().toStdString();
}

} // namespace

// `name_` and `texts_` are looked up in `controls_`, so it must be initialised before them. Each
// row of `texts_` ties an edit to the view member it shows and the change member it fills, which
// lets one loop serve all six.
edit_dlg::edit_dlg(player_session& session, int index, QWidget* parent)
    : QDialog(parent), session_(session), index_(index),
      controls_(build_dialog(*this, edit_dialog_resource())),
      name_(controls_.control_as<typed_limit_edit>(edit_id::name)),
      texts_{{
          {controls_.control_as<QLineEdit>(edit_id::commence_date), &editor_view::commence_date,
           &editor_changes::commence_date},
          {controls_.control_as<QLineEdit>(edit_id::commence_time), &editor_view::commence_time,
           &editor_changes::commence_time},
          {controls_.control_as<QLineEdit>(edit_id::expiry_date), &editor_view::expiry_date,
           &editor_changes::expiry_date},
          {controls_.control_as<QLineEdit>(edit_id::expiry_time), &editor_view::expiry_time,
           &editor_changes::expiry_time},
          {controls_.control_as<QLineEdit>(edit_id::from), &editor_view::from,
           &editor_changes::from},
          {controls_.control_as<QLineEdit>(edit_id::to), &editor_view::to, &editor_changes::to},
      }} {
    setModal(true);
    for (std::size_t i = 0; i < weekdays_.size(); ++i) {
        weekdays_[i] =
            controls_.control_as<QCheckBox>(edit_id::first_weekday + static_cast<int>(i));
    }
    for (std::size_t i = 0; i < importance_radios_.size(); ++i) {
        importance_radios_[i] =
            controls_.control_as<QRadioButton>(edit_id::first_importance + static_cast<int>(i));
        const importance_radio r = importance_choices[i].radio;
        // `clicked` comes from the user only; `setChecked` in `stabilize` does not emit it, so
        // setting the marks cannot call back in here.
        connect(importance_radios_[i], &QRadioButton::clicked, this,
                [this, r] { importance_clicked(r); });
    }
    connect(controls_.control_as<QPushButton>(edit_id::ok), &QPushButton::clicked, this,
            &edit_dlg::ok_clicked);
    connect(controls_.control_as<QPushButton>(edit_id::cancel), &QPushButton::clicked, this,
            &QDialog::reject);
    // Comes last because it uses the weekday and radio pointers filled in above.
    setup_window();
}

void edit_dlg::setup_window() {
    const editor_view v =
        editor_setup(session_.state().messages.items[static_cast<std::size_t>(index_)]);
    // Texts set here leave every edit's modified flag clear: only typing sets it.
    name_->show_text(shown(v.name));
    for (const text_edit& t : texts_) {
        t.edit->setText(shown(v.*t.shown));
    }
    for (std::size_t i = 0; i < weekdays_.size(); ++i) {
        weekdays_[i]->setChecked((v.weekdays & weekday_boxes[i].bit) != 0);
    }
    importance_ = v.importance;
    stabilize();
    name_->setFocus();
}

void edit_dlg::importance_clicked(importance_radio r) {
    importance_ = r;
    stabilize();
}

// Sets every radio from `importance_`, because a click does not move the mark by itself.
void edit_dlg::stabilize() {
    for (std::size_t i = 0; i < importance_radios_.size(); ++i) {
        importance_radios_[i]->setChecked(importance_choices[i].radio == importance_);
    }
}

// An edit the user never touched leaves its member as `editor_changes` starts it, while one that
// was emptied sends an empty text. Importance and weekdays have no such test and are sent each
// time.
editor_changes edit_dlg::changes() const {
    editor_changes c;
    if (name_->isModified()) {
        c.name = typed(*name_);
    }
    for (const text_edit& t : texts_) {
        if (t.edit->isModified()) {
            c.*t.changed = typed(*t.edit);
        }
    }
    c.importance = importance_;
    for (std::size_t i = 0; i < weekdays_.size(); ++i) {
        if (weekdays_[i]->isChecked()) {
            c.weekdays = static_cast<std::uint8_t>(c.weekdays | weekday_boxes[i].bit);
        }
    }
    return c;
}

void edit_dlg::ok_clicked() {
    // The changes go onto the message as it stands now, not onto a copy taken at the opening:
    // the scheduler goes on counting the message's wait while the dialog is open, and a stale
    // copy would put back the count it had then.
    const mes_blk& now = session_.state().messages.items[static_cast<std::size_t>(index_)];
    // `index_` is a position in the list, so it must still mean the same message as at the
    // opening. The commit comes before `accept`, so whoever waits for the dialog finds it done.
    session_.commit_message(index_, editor_ok(now, changes()));
    accept();
}

} // namespace qorlum::ui
