/*
 * Opens the desktop message boxes and answers them from inside their own modal event loops. Each
 * test makes a box_answer first, which queues a timer, and then calls into
 * shell_services::desktop(), which blocks until the timer's callback has pressed a button. The
 * checks then read what the callback stored.
 */
#include "shell_services.h"
#include "ui_support.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace qorlum::ui {
namespace {

// Answers the message box that is about to open, once it is up; records what it showed.
struct box_answer {
    explicit box_answer(QMessageBox::StandardButton press) {
        // The call that opens the box blocks, so the press has to be queued beforehand. The lambda
        // keeps this, so the object must outlive the answer.
        QTimer::singleShot(0, [this, press] { answer(press); });
    }
    void answer(QMessageBox::StandardButton press) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            QTimer::singleShot(10, [this, press] { answer(press); });
            return;
        }
        // Everything is read before the click, which closes the box and may let its owner destroy
        // it.
        caption = box->windowTitle();
        text = box->text();
        plain = box->textFormat() == Qt::PlainText;
        default_yes = box->defaultButton() == box->button(QMessageBox::Yes);
        box->button(press)->click();
    }
    QString caption, text;
    bool plain = false;
    bool default_yes = false;
};

TEST(shell_services_test, reminder_box_shows_a_pack_text_as_it_stands) {
    // text() gives back the tags in either format, so the plain check is the one that would catch
    // the markup being rendered as bold.
    const QString markup = QStringLiteral("<b>Renew</b> your messages");
    box_answer answer(QMessageBox::Ok);
    shell_services::desktop().inform(nullptr, QStringLiteral("Messages Out of Date"), markup);
    EXPECT_EQ(answer.caption, "Messages Out of Date");
    EXPECT_EQ(answer.text, markup);
    EXPECT_TRUE(answer.plain);
}

struct confirm_case {
    const char* name;
    QMessageBox::StandardButton press;
    bool allowed;
};

const confirm_case kConfirmCases[] = {
    {"yes_allows", QMessageBox::Yes, true},
    {"no_refuses", QMessageBox::No, false},
};

class confirm_test : public testing::TestWithParam<confirm_case> {};

TEST_P(confirm_test, close_box_answers_as_pressed) {
    box_answer answer(GetParam().press);
    const bool allowed = shell_services::desktop().confirm(nullptr, QStringLiteral("Confirm Close"),
                                                           QStringLiteral("Are you sure?"));
    EXPECT_EQ(allowed, GetParam().allowed);
    EXPECT_EQ(answer.caption, "Confirm Close");
    EXPECT_TRUE(answer.default_yes);
}

INSTANTIATE_TEST_SUITE_P(cases, confirm_test, testing::ValuesIn(kConfirmCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum::ui
