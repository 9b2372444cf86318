/*
 * Runs an installation or a removal from start to exit status. Each run builds a front first,
 * which decides whether there are windows and whether a question can be asked, then finds its
 * directories and lets the install code do the work. When a running player holds the directory,
 * the user is asked to have it closed and the work is tried once more. A failure goes through
 * front::fail, which gives the status 1.
 */
#include "install_modes.h"

#include "application.h"
#include "install_box.h"
#include "install_progress.h"
#include "ui_resources.h"

#include "errors/error_table.h"
#include "install/installer.h"
#include "install/menu_entry.h"
#include "install/program_files.h"
#include "install/run_mode.h"
#include "install/running_player.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace qorlum::ui {

namespace {

constexpr std::chrono::seconds close_wait{30};

// A variable that is set but empty does not count. QT_QPA_PLATFORM alone is enough, so with
// "offscreen" there are windows, yet can_ask still refuses a box.
bool has_display() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

// The windows of a procedure: none without a display, and no box that waits for an answer where
// no one can see it.
class front {
public:
    // QApplication keeps the reference to argc, so argc and argv must outlive this object; both
    // callers pass their own parameters, which do.
    front(int& argc, char** argv, const char* fallback_name, install_procedure which)
        : caption_(install_caption(which)) {
        // Taken before QApplication is built, since that may remove its own options from argv. A
        // path such as "/tmp/lumsetup" gives "lumsetup".
        name_ = argc > 0 && argv[0] != nullptr ? std::filesystem::path(argv[0]).filename().string()
                                               : fallback_name;
        if (has_display()) {
            app_ = std::make_unique<QApplication>(argc, argv);
            init_resources();
            QApplication::setWindowIcon(application_icon());
        }
    }
    bool windows() const { return app_ != nullptr; }
    bool can_ask() const { return windows() && !application::is_offscreen(); }

    // Returns 1 so that a caller can report and leave in one statement. The line goes to stderr
    // before the box opens, so it is out even while the box waits.
    int fail(const std::string& text) const {
        std::fprintf(stderr, "%s: %s\n", name_.c_str(), text.c_str());
        if (can_ask()) {
            QMessageBox::critical(nullptr, caption_, install_box_text(text));
        }
        return 1;
    }
    void note(const std::string& text) const {
        std::fprintf(stderr, "%s: %s\n", name_.c_str(), text.c_str());
    }

    // Asks the user whether the player in `dir` may be closed, closes it and waits until it has
    // let go of the directory. False when the user says no, it is not ours or it stays.
    bool close_player(const std::filesystem::path& dir, const lock_refusal& running) const {
        if (!can_ask()) {
            return false;
        }
        const QString question =
            QStringLiteral("The player is running in %1. Close it now and go on?")
                .arg(QString::fromStdString(dir.string()));
        if (QMessageBox::question(nullptr, caption_, question) != QMessageBox::Yes) {
            return false;
        }
        // The wait begins only if the request to close succeeded, and it ends after close_wait at
        // the latest with false when the lock is not free.
        return ask_player_to_close(dir, running.holder_pid) && wait_for_free_lock(dir, close_wait);
    }

private:
    QString caption_;
    std::string name_;
    std::unique_ptr<QApplication> app_;
};

// The error code keeps read_symlink from throwing; on failure the path is empty, which run_install
// tests for.
std::filesystem::path own_program_file() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec);
}

// The player's icon as the menu entry names it: the artwork the player itself shows.
std::vector<std::uint8_t> icon_svg() {
    // Without a display the front has not registered the resources, and the menu entry is written
    // in that case too.
    init_resources();
    QFile f(QStringLiteral(":/icons/qorlum.svg"));
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = f.readAll();
    return {bytes.begin(), bytes.end()};
}

// Shortens a list to one line for stderr and the box: three failures become the first one followed
// by " (and 2 more)". The list must hold at least one line.
std::string joined(const std::vector<std::string>& lines) {
    std::string text = lines.front();
    if (lines.size() > 1) {
        text += " (and " + std::to_string(lines.size() - 1) + " more)";
    }
    return text;
}

} // namespace

int run_install(int argc, char** argv) {
    front ui(argc, argv, "lumsetup", install_procedure::install);
    // Either the directories or a sentence saying why there are none; `where` below refers into
    // this object.
    const auto places = install_places_from_environment();
    if (const std::string* why = std::get_if<std::string>(&places)) {
        return ui.fail(*why);
    }
    const install_places& where = std::get<install_places>(places);
    const std::filesystem::path installer = own_program_file();
    if (installer.empty()) {
        return ui.fail("cannot find the installer's own file (/proc/self/exe); mount /proc");
    }
    std::string note;
    // One attempt. The progress box lives only as long as the call, so it is gone before
    // close_player asks its question or a failure is shown, and a second attempt gets a new box.
    auto install = [&] {
        std::optional<install_progress> box;
        if (ui.windows()) {
            box.emplace();
        }
        return install_files(installer, installer.parent_path(), where,
                             disk_drives_from_environment(), &note);
    };
    auto failure = install();
    // Only a failure caused by a running player is worth another attempt, and only after that
    // player has let go. The second result stands, whatever it is.
    if (failure && failure->running && ui.close_player(where.directory, *failure->running)) {
        failure = install();
    }
    if (failure) {
        return ui.fail(failure->locked ? error_line(error_code::locked, failure->text)
                                       : failure->text);
    }
    if (!note.empty()) {
        ui.note(note);
    }
    // The program files are in place from here on, so the messages of later failures begin with
    // "installed in", although the status is still 1.
    if (auto f = install_menu_entry(where.menu, where.directory / player_file_name, icon_svg())) {
        return ui.fail("installed in " + where.directory.string() + ", but " + *f);
    }
    // The player is a window: without a display its first run, which imports the initial pack,
    // would end at once, and a later start from the session is no first run.
    if (!ui.windows()) {
        return ui.fail("installed in " + where.directory.string() +
                       ", but there is no display for its first run; run " +
                       (where.directory / "qorlumr").string() + " install in your desktop session");
    }
    if (auto not_started = start_first_run(where)) {
        return ui.fail("installed in " + where.directory.string() + ", but " + *not_started +
                       "; it starts with your next desktop session");
    }
    return 0;
}

int run_uninstall(int argc, char** argv) {
    front ui(argc, argv, "uninst", install_procedure::uninstall);
    const std::filesystem::path dir = running_program_directory();
    if (dir.empty()) {
        return ui.fail("cannot find the uninstaller's own directory (/proc/self/exe); mount /proc");
    }
    // Unlike in the installer, missing places do not end the run: the files are still removed,
    // with an empty autostart path, and the menu entry is left alone.
    const auto places = install_places_from_environment();
    const std::filesystem::path autostart = std::holds_alternative<install_places>(places)
                                                ? std::get<install_places>(places).autostart
                                                : std::filesystem::path();
    uninstall_report report = uninstall_files(dir, autostart);
    if (report.running && ui.close_player(dir, *report.running)) {
        report = uninstall_files(dir, autostart);
    }
    // While the player still runs, its menu entry stays. Otherwise failures to remove the entry
    // join those of the files, so that one report covers both.
    if (!report.running && std::holds_alternative<install_places>(places)) {
        for (std::string& f :
             remove_menu_entry(std::get<install_places>(places).menu, dir / player_file_name)) {
            report.failures.push_back(std::move(f));
        }
    }
    if (report.locked) {
        return ui.fail(error_line(error_code::locked, joined(report.failures)));
    }
    if (!report.failures.empty()) {
        return ui.fail(joined(report.failures));
    }
    // A directory kept for other files is only noted, and the status stays 0.
    if (report.directory_kept) {
        ui.note("kept " + dir.string() + ": it holds files that are not the player's");
    }
    return 0;
}

} // namespace qorlum::ui
