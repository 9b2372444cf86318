/*
 * Renders the command rows as an overview, as one command's help and as a roff manual page. The
 * plain-text forms write the table's texts as they are, wrapped or padded, while the manual page
 * passes them through roff() and has its own fixed text escaped by hand. The rows are handed
 * around as pointers, and command_helps adds the screenshot program's row to those of the tool.
 */
#include "tool_help.h"

#include "control/socket_verbs.h"

#include "man_sections.h"
#include "tool_registry.h"

#include <algorithm>

namespace qorlum::cli {

namespace {

constexpr std::size_t line_width = 80;

// Writes `text` as lines of at most line_width characters (a longer word stands alone), each
// starting with `indent` spaces.
void wrapped(std::ostream& out, std::string_view text, std::size_t indent) {
    // column counts the characters on the current line, indent included; 0 means that no line has
    // been started.
    std::size_t column = 0;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
        // Leading, trailing and doubled blanks give empty words, which are dropped, so runs of
        // blanks shrink to one.
        if (word.empty()) {
            continue;
        }
        // The 1 is the blank before the word: at column 70 a word of 9 ends exactly at 80 and
        // stays, one of 10 moves down. The first test keeps an overlong word from breaking a line
        // that holds only the indent.
        if (column > indent && column + 1 + word.size() > line_width) {
            out << '\n';
            column = 0;
        }
        if (column == 0) {
            out << std::string(indent, ' ');
            column = indent;
        } else {
            out << ' ';
            ++column;
        }
        out << word;
        column += word.size();
    }
    // Ends the last line; a text without words prints nothing at all, not even a blank line.
    if (column > 0) {
        out << '\n';
    }
}

std::string option_label(const option_spec& o) {
    std::string label(o.flag);
    if (!o.value.empty()) {
        label += ' ';
        label += o.value;
    }
    return label;
}

// roff gives a leading '.' or '\'' a meaning and '\\' starts an escape; '-' is a hyphen unless
// escaped, which would break copying options out of the page.
std::string roff(std::string_view text) {
    // Backslashes are replaced in the same pass as hyphens, so the backslashes that escape a
    // hyphen are not escaped again.
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    // "\&" prints nothing but keeps the '.' or quote from being first on the line. Only the start
    // of the text is looked at, so a text is taken to be a single line.
    if (!out.empty() && (out.front() == '.' || out.front() == '\'')) {
        out.insert(0, "\\&");
    }
    return out;
}

} // namespace

void print_overview(std::ostream& out, std::span<const command_row* const> rows) {
    out << "qorlum-tool: the message-on-hold player's command-line companion\n\nusage:\n";
    for (const command_row* h : rows) {
        for (const auto synopsis : h->synopses) {
            out << "  qorlum-tool " << synopsis << '\n';
        }
    }
    out << "\ncommands:\n";
    for (const command_row* h : rows) {
        // Summaries line up 12 characters after the start of the name: "plays" gets 7 blanks. A
        // name of 12 or more still gets one, so the two never run together.
        out << "  " << h->name << std::string(h->name.size() < 12 ? 12 - h->name.size() : 1, ' ')
            << h->summary << '\n';
    }
    out << "\n  -P, --programme NAME         in place of DIR: the system service's programme "
           "NAME,\n"
           "                               the installation /var/lib/qorlum/NAME\n"
           "\n  qorlum-tool COMMAND --help   what a command does and its options\n"
           "  qorlum-tool --man            the manual page (roff), e.g. | man -l -\n"
           "  qorlum-tool --commands       the command names, one a line\n"
           "  qorlum-tool --completion bash  the bash completion script\n"
           "  qorlum-tool --version        the version\n";
}

// The program's name is a parameter because the screenshot program's row is printed through here
// too, under its own name.
void print_command_help(std::ostream& out, const command_row& h, std::string_view program) {
    out << "usage:\n";
    for (const auto synopsis : h.synopses) {
        out << "  " << program << ' ' << synopsis << '\n';
    }
    out << '\n';
    wrapped(out, h.text, 0);
    // Without options the help ends after the text, with no empty heading.
    if (h.options.empty()) {
        return;
    }
    out << "\noptions:\n";
    for (const auto& o : h.options) {
        out << "  " << option_label(o) << '\n';
        wrapped(out, o.help, 6);
    }
}

void write_man_page(std::ostream& out, std::span<const command_row* const> rows) {
    out << ".TH QORLUM-TOOL 1 \"\" \"Qor Lumora\" \"User Commands\"\n"
           ".SH NAME\nqorlum\\-tool \\- the message\\-on\\-hold player's command\\-line companion\n"
           ".SH SYNOPSIS\n";
    for (const command_row* h : rows) {
        for (const auto synopsis : h->synopses) {
            // roff joins input lines into filled paragraphs; .br ends the line so that each
            // synopsis stands on its own.
            out << ".B qorlum\\-tool\n" << roff(synopsis) << "\n.br\n";
        }
    }
    out << ".SH DESCRIPTION\nEvery failure is one line on standard error that says what failed "
           "and what to do, and ends with a non\\-zero exit status.\n"
           ".SH OPTIONS\n.TP\n.BR \\-P \", \" \\-\\-programme \" NAME\"\n"
           "In place of DIR, for every command that takes DIR: the programme NAME of the "
           "system service qorlum\\-serve@NAME, the installation /var/lib/qorlum/NAME (letters, "
           "digits, '.', '_' and '\\-', starting with a letter or digit). \\-PNAME and "
           "\\-\\-programme=NAME are the same.\n"
           ".TP\n.B \\-\\-help\nthe commands and what each is for; "
           "COMMAND \\-\\-help, what a command does and its options\n"
           ".TP\n.B \\-\\-commands\nthe command names, one a line\n"
           ".TP\n.B \\-\\-man\nthis manual page\n"
           ".TP\n.B \\-\\-completion bash\nthe bash completion script, written from the same "
           "table\n"
           ".TP\n.B \\-\\-version\nthe version\n.SH COMMANDS\n";
    for (const command_row* h : rows) {
        // The full stop is added here, so a summary in the table goes without one.
        out << ".SS " << roff(h->name) << "\n"
            << roff(h->summary) << ".\n.PP\n"
            << roff(h->text) << '\n';
        for (const auto& o : h->options) {
            out << ".TP\n.B " << roff(option_label(o)) << '\n' << roff(o.help) << '\n';
        }
    }
    // The requests a running player answers on its socket, from the socket's own table.
    out << ".SH CONTROL SOCKET\nA running player (qorlumr or serve) answers these requests on "
           "DIR/qorlum.sock besides the writing commands above; qorlum\\-tool sends them.\n";
    for (const command_row* h : socket_verbs()) {
        out << ".TP\n.B " << roff(h->name) << '\n'
            << roff(h->summary) << ". " << roff(h->text) << '\n';
    }
    write_exit_status_section(out);
    write_shared_sections(out);
}

// The row is built on the first call and lives until the program ends, so the pointers that
// command_helps and find_command_help hand out stay valid.
const command_row& picture_program_row() {
    static const command_row row{
        "qorlum-shot",
        {"DIR OUT.png --dialog main|load|load-refused|edit|settings|help|tray-menu|record|process"},
        "draw a window of the player offscreen",
        "Draws the window as it shows the installation in DIR and writes it as PNG; the "
        "schedule editor shows the message of the main window's first row. The installation is "
        "only read.",
        {{"--dialog", "NAME",
          "main, load, load-refused (the box an import refused for the user messages shows), edit, "
          "settings, help, tray-menu, record or process (the box \"Process "
          "Recording for Telephone\")"}},
        {}};
    return row;
}

std::vector<const command_row*> command_helps() {
    // A copy of the list, so the extra row does not show up for callers that use tool_rows
    // directly.
    std::vector<const command_row*> rows = tool_rows();
    rows.push_back(&picture_program_row());
    return rows;
}

// The vector is gone on return, but the result points at a row and not into the vector. Names must
// match exactly; an unknown one gives null, which the caller has to check.
const command_row* find_command_help(std::string_view name) {
    for (const command_row* h : command_helps()) {
        if (h->name == name) {
            return h;
        }
    }
    return nullptr;
}

} // namespace qorlum::cli
