// The keys of every dialog table as a user presses them: Enter on a focused push button clicks
// that button, Enter on any other control clicks the dialog's default button (or nothing where
// the dialog has none), and Alt with a mnemonic letter clicks its button or focuses the control
// its label names. Each table is built on a shown, active QDialog, as the dialogs are.
#include "dialog_resource.h"
#include "edit_dialog_resource.h"
#include "load_dialog_resource.h"
#include "main_window_resource.h"
#include "record_dialog_resource.h"
#include "settings_dialog_resource.h"
#include "ui_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace qorlum::ui {
namespace {

struct dialog_case {
    const char* name;
    const dialog_resource& (*resource)();
    int default_button; // what Enter clicks from a control that is not a push button
};

const dialog_case kDialogCases[] = {
    {"main_window", main_window_resource, no_id},
    {"load", load_dialog_resource, load_id::load_now},
    {"edit", edit_dialog_resource, edit_id::ok},
    {"settings", settings_dialog_resource, settings_id::ok},
    {"record", record_dialog_resource, record_id::exit},
};

// The table on a dialog of its own, shown and active so that keys and mnemonics reach it, with
// the clicks of every button of the table counted.
struct keyed_dialog {
    explicit keyed_dialog(const dialog_resource& r)
        : resource(r), host(std::make_unique<QDialog>()), built(build_dialog(*host, r)) {
        for (const control_resource& c : r.controls) {
            if (auto* b = qobject_cast<QAbstractButton*>(built.control(c.id))) {
                spies.emplace(c.id, std::make_unique<QSignalSpy>(b, &QAbstractButton::clicked));
            }
        }
        host->show();
        QApplication::setActiveWindow(host.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(host.get()));
    }

    // The ids that were clicked since the last call, with their counts.
    std::map<int, qsizetype> take_clicks() {
        std::map<int, qsizetype> clicked;
        for (auto& [id, spy] : spies) {
            if (!spy->isEmpty()) {
                clicked[id] = spy->size();
            }
            spy->clear();
        }
        return clicked;
    }

    const dialog_resource& resource;
    std::unique_ptr<QDialog> host;
    dialog_controls built;
    std::map<int, std::unique_ptr<QSignalSpy>> spies;
};

bool takes_focus(const QWidget* w) {
    return w != nullptr && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) != 0;
}

class dialog_keys_test : public testing::TestWithParam<dialog_case> {};

TEST_P(dialog_keys_test, enter_clicks_the_focused_push_button) {
    keyed_dialog d(GetParam().resource());
    int pressed = 0;
    for (const control_resource& c : d.resource.controls) {
        QWidget* w = d.built.control(c.id);
        if (c.kind != control_kind::push_button || !takes_focus(w)) {
            continue;
        }
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            w->setFocus();
            QTest::keyClick(w, key);
            EXPECT_EQ(d.take_clicks(), (std::map<int, qsizetype>{{c.id, 1}}))
                << "Enter (key " << key << ") on button " << c.id << " \"" << c.text << "\"";
        }
        ++pressed;
    }
    EXPECT_GT(pressed, 0) << "the table has no push button to press";
}

TEST_P(dialog_keys_test, enter_elsewhere_clicks_the_default_button_or_nothing) {
    keyed_dialog d(GetParam().resource());
    const std::map<int, qsizetype> expected =
        GetParam().default_button == no_id
            ? std::map<int, qsizetype>{}
            : std::map<int, qsizetype>{{GetParam().default_button, 1}};
    int pressed = 0;
    for (const control_resource& c : d.resource.controls) {
        QWidget* w = d.built.control(c.id);
        if (c.kind == control_kind::push_button || !takes_focus(w)) {
            continue;
        }
        // A button that had the focus before lends Enter no longer once the focus moves on.
        for (const control_resource& b : d.resource.controls) {
            if (b.kind == control_kind::push_button) {
                d.built.control(b.id)->setFocus();
            }
        }
        w->setFocus();
        ASSERT_TRUE(w->hasFocus()) << "control " << c.id;
        QTest::keyClick(w, Qt::Key_Return);
        EXPECT_EQ(d.take_clicks(), expected) << "Enter on control " << c.id;
        ++pressed;
    }
    EXPECT_GT(pressed, 0) << "the table has no other control to focus";
}

TEST_P(dialog_keys_test, alt_and_a_mnemonic_clicks_its_button_or_focuses_what_it_names) {
    keyed_dialog d(GetParam().resource());
    const auto controls = d.resource.controls;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const QString text = QString::fromLatin1(controls[i].text);
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        if (amp < 0 || amp + 1 >= text.size()) {
            continue;
        }
        const auto letter = static_cast<Qt::Key>(text[amp + 1].toUpper().unicode());
        // Start from a control the mnemonic is not about.
        d.host->setFocus();
        QTest::keyClick(d.host.get(), letter, Qt::AltModifier);
        const control_kind kind = controls[i].kind;
        if (kind == control_kind::group_box || kind == control_kind::static_text) {
            ASSERT_LT(i + 1, controls.size());
            QWidget* named = d.built.control(controls[i + 1].id);
            EXPECT_TRUE(named != nullptr && named->hasFocus())
                << "Alt+" << text.toStdString() << " did not focus control " << controls[i + 1].id;
            EXPECT_TRUE(d.take_clicks().empty());
        } else {
            // A mnemonic clicks as a mouse does, with the button shown pressed for a moment.
            const std::map<int, qsizetype> once{{controls[i].id, 1}};
            std::map<int, qsizetype> clicked;
            test::wait_until([&] {
                for (auto& [id, n] : d.take_clicks()) {
                    clicked[id] += n;
                }
                return !clicked.empty();
            });
            EXPECT_EQ(clicked, once) << "Alt+" << text.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(cases, dialog_keys_test, testing::ValuesIn(kDialogCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum::ui
