/*
 * Writes roff text straight to the stream it is given. The exit status section is gathered from
 * the error table, grouped by status, with success and the lock status added by hand around the
 * groups; the shared sections are one fixed text. Neither function writes the page's title or
 * keeps state between calls, so the caller decides where the sections stand.
 */
#include "man_sections.h"

#include "errors/error_table.h"

#include <map>
#include <string>
#include <string_view>

namespace qorlum::cli {

namespace {

// What each status stands for, before the failures of the table that end with it.
std::string_view status_meaning(int status) {
    // Only the statuses with a meaning of their own are named. Another status that appears in the
    // error table still gets an entry, with the general sentence, until a case is added here.
    switch (status) {
    case exit_none:
        return "the command ran, but found nothing to do or changed nothing";
    case exit_usage:
        return "the command failed; nothing was written";
    case exit_not_running:
        return "no player is running in the directory asked about (status)";
    default:
        return "the command failed";
    }
}

} // namespace

void write_exit_status_section(std::ostream& out) {
    // The map keeps its keys sorted, so the page lists the statuses in rising order whatever the
    // order of the table's rows.
    std::map<int, std::string> failures; // status -> the texts of its failures
    for (const error_row& row : error_rows()) {
        // The first row with a status creates an empty string; later rows add to it. Two rows with
        // one status and the texts "a" and "b" give "a, b", in table order.
        std::string& texts = failures[row.exit_status];
        if (!texts.empty()) {
            texts += ", "; // appended: GCC 12's -Wrestrict misfires on literal + string
        }
        texts += row.text;
    }
    // Success is no failure and so is written here by hand, ahead of the statuses taken from the
    // table.
    out << ".SH EXIT STATUS\n"
           "Each command's own statuses are under COMMANDS; the statuses all share:\n"
           ".TP\n.B 0\nsuccess: everything asked for was done\n";
    for (const auto& [status, texts] : failures) {
        // The line after .TP is the entry's tag and what follows is its indented body. The row
        // texts come after other words on their line, so one that begins with a dot is not read as
        // a roff request.
        out << ".TP\n.B " << status << '\n'
            << status_meaning(status) << ". Its error lines: " << texts << ".\n";
    }
    // play and serve are refused before any command of the table runs: their status stands
    // apart so that a service manager can be told not to restart them for it.
    out << ".TP\n.B " << exit_locked << '\n'
        << "play and serve: another writer (a player or a writing command) holds the "
           "installation; starting again cannot help until it ends, so the systemd unit lists "
           "this status in RestartPreventExitStatus=.\n";
    // .PP ends the last tagged entry, so this sentence stands at the section's margin and not
    // inside that entry.
    out << ".PP\nEvery failure prints one line on standard error: what failed, and what to do.\n";
}

// Nothing here is computed: a change to a file name, a default path or a socket mode elsewhere has
// to be repeated in this text by hand.
void write_shared_sections(std::ostream& out) {
    // The pieces join into one literal, so a roff line ends only where \n is written, and each
    // request such as .TP must start right after one. A text line must not begin with a dot or an
    // apostrophe, or roff takes it for a request. The C++ \\- reaches roff as \-, a minus sign
    // that can be copied into a shell. .BR alternates bold and roman, and its quoted ", " keeps
    // the space between two names.
    out << ".SH ENVIRONMENT\n"
           ".TP\n.B QORLUM_DIR\n"
           "The user's installation that qorlumr starts and the installer makes (by default "
           "$XDG_DATA_HOME/qorlum, ~/.local/share/qorlum). The commands take the directory as "
           "DIR, e.g. \\fBqorlum\\-tool status \"$QORLUM_DIR\"\\fR.\n"
           ".TP\n.BR QORLUM_DRIVE_A \", \" QORLUM_DRIVE_B\n"
           "The directories that stand for drive A and drive B, where an installation loaded "
           "from a disk looks for its next pack (by default /media/floppy0 and /media/floppy1).\n"
           ".TP\n.B QORLUM_PROGRAMMES\n"
           "The directory \\-\\-programme NAME looks in (by default /var/lib/qorlum, where "
           "the system service qorlum\\-serve@NAME keeps its programme); an absolute path.\n"
           ".TP\n.B TZ\n"
           "The time zone of the schedule: a message's hours, days, commence and expiry, the "
           "day a programme starts, and the times status prints, are local time.\n"
           ".TP\n.B TMPDIR\n"
           "Where pack build \\-o \\- makes the pack before it is copied to standard output.\n"
           ".TP\n.BR NOTIFY_SOCKET \", \" WATCHDOG_USEC\n"
           "Set by systemd for serve in a unit of Type=notify: serve says when it is ready and "
           "pings the watchdog.\n"
           ".SH FILES\n"
           "In the installation directory DIR:\n"
           ".TP\n.I qorlum.dat\n"
           "The state: the messages, the music, their schedules and the settings. Written whole "
           "and renamed into place, so a crash leaves the old or the new file.\n"
           ".TP\n.I qorlum.bak\n"
           "The previous good state, read when qorlum.dat cannot be.\n"
           ".TP\n.I qorlum.own\n"
           "Which user messages the shop made (recorded, or added with message add), written "
           "with each qorlum.dat; an import keeps those and replaces the messages packs brought. "
           "When it is missing or damaged, no user message is dropped.\n"
           ".TP\n.I qorlum.lock\n"
           "Held by the one writer of the installation (a running player or a writing command) "
           "and names it; another writer is refused while it is held.\n"
           ".TP\n.I qorlum.sock\n"
           "The control socket of a running player (mode 0600): status, and the writing "
           "commands beside a player, go through it. Only the player's own user and root may "
           "connect, so they run as that user (sudo \\-u USER qorlum\\-tool status DIR); in a "
           "directory its group may read, write and search (mode 2770, as a programme of "
           "qorlum\\-serve@NAME is) the socket has mode 0660 and the group's members may "
           "connect too.\n"
           ".TP\n.I afl000.aud .. afl199.aud\n"
           "The audio of the messages and the music, one file per sound.\n"
           ".TP\n.I subscription.json\n"
           "The channel the installation follows, and what its checks found.\n"
           ".TP\n.I /usr/share/bash\\-completion/completions/qorlum\\-tool\n"
           "The bash completion, written from the same command table as this page.\n"
           ".SH SEE ALSO\n"
           ".BR qorlumr (1),\n"
           ".BR qorlum\\-shot (1),\n"
           ".BR qorlum\\-manifest (5),\n"
           ".BR aplay (1),\n"
           ".BR systemd.service (5)\n";
}

} // namespace qorlum::cli
