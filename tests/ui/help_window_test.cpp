/*
 * Exercises the help window through a help desk object that makes the window on the first open and
 * hands back the same one afterwards. Each open names a document and a section, and the tests read
 * the result from the text browser: the fragment of its source URL tells which section is shown,
 * and the vertical scroll bar tells where. Further tests cover the history buttons, handing the
 * document to a web browser, a missing document, and help asked for from a modal dialog. Failures
 * meant for the user are gathered as message boxes in a list, so a test can count them.
 */
#include "help_section.h"
#include "help_window.h"
#include "install/program_files.h"
#include "player_support.h"
#include "ui_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace qorlum::ui {
namespace {

struct help_fixture : test::player_fixture {
    std::filesystem::path document() const { return dir.path() / help_file_name; }
    void open(help_section section) { help.open(nullptr, document(), section); }
    // Needs an earlier successful open: the desk's window pointer is null when the document was
    // missing or after the dialog that owned the window is gone.
    help_window& window() { return *help.window(); }
    QString shown_anchor() { return window().browser()->source().fragment(); }
    int scrolled() { return window().browser()->verticalScrollBar()->value(); }
};

// The sections in the order the document has them.
constexpr help_section kSections[] = {
    help_section::contents, help_section::main,     help_section::rate,   help_section::load,
    help_section::edit,     help_section::settings, help_section::record, help_section::closing,
};

TEST(help_window_test, each_section_opens_scrolled_to_its_own_heading) {
    help_fixture f;
    f.open(help_section::contents);
    // Narrow and low, so every heading lies below the one before it and far from the end.
    f.window().resize(360, 160);
    // Lets the resize and its layout take effect before any scroll position is read.
    QApplication::processEvents();
    // Starts below zero so that the first section, contents, passes even when it sits at scroll
    // position 0.
    int previous = -1;
    for (help_section section : kSections) {
        f.open(section);
        SCOPED_TRACE(help_anchor(section).toStdString());
        EXPECT_EQ(f.shown_anchor(), help_anchor(section));
        EXPECT_GT(f.scrolled(), previous); // a section without its anchor stays where it was
        previous = f.scrolled();
    }
    EXPECT_TRUE(f.boxes.empty());
    EXPECT_TRUE(f.documents.empty()); // no web browser took part
}

// An empty section means that the context number has no help section of its own.
struct context_case {
    int context;
    std::optional<help_section> section;
};

constexpr context_case kContexts[] = {
    {record_help_context, help_section::record},
    {0, std::nullopt},
    {998, std::nullopt},
};

class help_context_test : public ::testing::TestWithParam<context_case> {};

TEST_P(help_context_test, maps_to_the_section_of_its_window) {
    EXPECT_EQ(help_section_for_context(GetParam().context), GetParam().section);
}

INSTANTIATE_TEST_SUITE_P(contexts, help_context_test, ::testing::ValuesIn(kContexts));

TEST(help_window_test, the_record_context_opens_the_recording_section) {
    help_fixture f;
    const std::optional<help_section> section = help_section_for_context(record_help_context);
    // Stops the test here if the lookup is empty, since dereferencing an empty optional is
    // undefined.
    ASSERT_TRUE(section);
    f.open(*section);
    EXPECT_EQ(f.shown_anchor(), "record");
    EXPECT_GT(f.scrolled(), 0);
}

TEST(help_window_test, a_second_help_raises_the_same_window_at_the_section_asked) {
    help_fixture f;
    f.open(help_section::contents);
    help_window* first = f.help.window();
    ASSERT_NE(first, nullptr);
    // Minimized first, so the next open has to restore the window and not merely move to another
    // section.
    first->showMinimized();
    QApplication::processEvents();
    f.open(help_section::load);
    EXPECT_EQ(f.help.window(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isMinimized());
    EXPECT_EQ(f.shown_anchor(), "load");

    first->close(); // closed by the user: the next Help shows it again
    f.open(help_section::settings);
    EXPECT_EQ(f.help.window(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(f.shown_anchor(), "settings");
    // The window system may report activation later than the call that asks for it, so this waits
    // instead of checking once.
    EXPECT_TRUE(test::wait_until([&] { return QApplication::activeWindow() == first; }));
}

TEST(help_window_test, back_forward_and_contents_walk_the_sections_seen) {
    help_fixture f;
    f.open(help_section::contents);
    help_window& w = f.window();
    const int at_contents = f.scrolled();
    EXPECT_FALSE(w.back_button()->isEnabled());
    EXPECT_FALSE(w.forward_button()->isEnabled());
    // With these two opens the history is contents, record, load, so two steps back reach
    // contents, where Back goes disabled.
    f.open(help_section::record);
    f.open(help_section::load);

    QTest::mouseClick(w.back_button(), Qt::LeftButton);
    EXPECT_EQ(f.shown_anchor(), "record");
    EXPECT_TRUE(w.forward_button()->isEnabled());
    QTest::mouseClick(w.back_button(), Qt::LeftButton);
    EXPECT_EQ(f.shown_anchor(), "contents");
    EXPECT_EQ(f.scrolled(), at_contents);
    EXPECT_FALSE(w.back_button()->isEnabled());
    QTest::mouseClick(w.forward_button(), Qt::LeftButton);
    QTest::mouseClick(w.forward_button(), Qt::LeftButton);
    EXPECT_EQ(f.shown_anchor(), "load");
    EXPECT_FALSE(w.forward_button()->isEnabled());

    const int at_load = f.scrolled();
    // Contents is a new step in the history, not a jump back to its start: Back afterwards returns
    // to load.
    QTest::mouseClick(w.contents_button(), Qt::LeftButton);
    EXPECT_EQ(f.shown_anchor(), "contents");
    EXPECT_EQ(f.scrolled(), at_contents);
    EXPECT_LT(f.scrolled(), at_load);
    QTest::mouseClick(w.back_button(), Qt::LeftButton);
    EXPECT_EQ(f.shown_anchor(), "load");
}

// The flag is what the browser callback answers, and the count is how many message boxes should
// follow from that answer.
struct browser_case {
    const char* name;
    bool browser_takes_it;
    std::size_t boxes;
};

constexpr browser_case kBrowsers[] = {
    {"a_browser_takes_the_document", true, 0},
    {"no_browser_is_said_in_a_box", false, 1},
};

class help_browser_test : public ::testing::TestWithParam<browser_case> {};

TEST_P(help_browser_test, the_link_hands_the_section_shown_to_the_browser) {
    help_fixture f;
    std::vector<QUrl> handed;
    // This desk gets its own callbacks in place of the fixture's desk, so the test decides whether
    // the browser accepts. Both capture locals by reference, which is sound because those are
    // declared before the desk and outlive it.
    help_desk desk(
        [&](QWidget*, const QString& caption, const QString& text) {
            f.boxes.push_back({caption, text});
        },
        [&](const QUrl& document) {
            handed.push_back(document);
            return GetParam().browser_takes_it;
        });
    desk.open(nullptr, f.document(), help_section::edit);
    desk.window()->open_in_browser();
    ASSERT_EQ(handed.size(), 1u);
    // The file and the fragment are compared separately: the URL without its fragment must be the
    // local document, and the fragment must be the section shown.
    EXPECT_EQ(handed[0].adjusted(QUrl::RemoveFragment),
              QUrl::fromLocalFile(QString::fromStdString(f.document().string())));
    EXPECT_EQ(handed[0].fragment(), "edit");
    EXPECT_EQ(f.boxes.size(), GetParam().boxes);
    EXPECT_TRUE(desk.window()->isVisible()); // the help stays readable here either way
}

INSTANTIATE_TEST_SUITE_P(browsers, help_browser_test, ::testing::ValuesIn(kBrowsers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(help_window_test, a_missing_document_is_said_and_opens_no_window) {
    help_fixture f;
    std::filesystem::remove(f.document());
    f.open(help_section::contents);
    EXPECT_EQ(f.help.window(), nullptr);
    // Guards the indexing below, which would be out of range if no box had been shown.
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_TRUE(f.boxes[0].text.contains(QString::fromStdString(f.document().string())));
}

TEST(help_window_test, help_asked_from_a_modal_dialog_takes_the_users_clicks) {
    help_fixture f;
    // Held by pointer so that the test can destroy the dialog midway and see what becomes of the
    // help window.
    auto dialog = std::make_unique<QDialog>();
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    // Two opens give Back somewhere to go: a click that gets through moves from record to
    // contents, while a blocked one leaves record showing.
    f.help.open(dialog.get(), f.document(), help_section::contents);
    f.help.open(dialog.get(), f.document(), help_section::record);
    // Through the window system, which holds back input from windows a modal dialog blocks.
    QAbstractButton* back = f.window().back_button();
    QTest::mouseClick(f.window().windowHandle(), Qt::LeftButton, {},
                      back->mapTo(&f.window(), back->rect().center()));
    EXPECT_EQ(f.shown_anchor(), "contents");

    dialog.reset(); // the window goes with the dialog; the next Help makes it again
    EXPECT_EQ(f.help.window(), nullptr);
    f.open(help_section::load);
    ASSERT_NE(f.help.window(), nullptr);
    EXPECT_EQ(f.shown_anchor(), "load");
}

} // namespace
} // namespace qorlum::ui
