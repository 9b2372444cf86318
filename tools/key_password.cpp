/*
 * Reads a password from the first line of a file or, when no file is given, from the controlling
 * terminal with its echo off. Both ways end in one optional string: each refusal prints its reason
 * and returns nothing, so a caller has no message to add. A short password is only warned about
 * when it comes from a file but refused when typed, and both length checks run only for a password
 * being confirmed.
 */
#include "key_password.h"

#include "tool_errors.h"
#include "tool_libraries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <iostream>

namespace qorlum::tool {

namespace {

constexpr std::size_t password_max = 1024;

void warn(const std::string& line) {
    std::cerr << "qorlum-tool: warning: " << line << '\n';
}

// Only ECHO is cleared, so the terminal stays in its line mode and erasing a typed character still
// works. The old settings go back on after the loop however it ended, and the newline written then
// stands in for the Enter that was not echoed.
std::optional<std::string> ask(int tty, const std::string& prompt) {
    termios old{};
    if (::tcgetattr(tty, &old) != 0) {
        return std::nullopt;
    }
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    (void)!::write(tty, prompt.data(), prompt.size());
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
    std::string line;
    char c = 0;
    // Ends at Enter, at end of input, on a read error or after 1024 bytes; what was read so far is
    // the answer, possibly empty.
    while (line.size() < password_max && ::read(tty, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    ::tcsetattr(tty, TCSAFLUSH, &old);
    (void)!::write(tty, "\n", 1);
    return line;
}

} // namespace

std::optional<std::string> key_password(const std::optional<std::filesystem::path>& file,
                                        bool confirm, std::string_view of) {
    if (file) {
        std::ifstream in(*file);
        std::string line;
        if (!in || !std::getline(in, line)) {
            fail(error_code::unreadable_file,
                 quoted_input(file->string()) + " (the password file)");
            return std::nullopt;
        }
        // A file saved with CRLF line ends leaves a '\r' that getline keeps; left in, it would
        // become part of the password.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            fail(error_code::weak_password,
                 "the first line of " + quoted_input(file->string()) + " is empty");
            return std::nullopt;
        }
        // Mode 0640 or 0644 brings the warning, 0600 does not. A stat that fails gives no warning,
        // as the line has already been read.
        struct stat st {};
        if (::stat(file->c_str(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)) != 0) {
            warn(quoted_input(file->string()) + " may be read by other users of this machine; " +
                 "chmod 600 it");
        }
        if (confirm && line.size() < password_min) {
            warn("the password in " + quoted_input(file->string()) + " has only " +
                 std::to_string(line.size()) + " characters; " + std::to_string(password_min) +
                 " or more resist guessing");
        }
        return line;
    }
    // /dev/tty reaches the user even when standard input or output is redirected.
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0) {
        const bool key = of == "the secret key";
        fail_advised(error_code::usage, "no terminal to ask the password of " + std::string(of) +
                                            " on; give --password-file FILE" +
                                            (key ? " (or --unencrypted at keygen)" : ""));
        return std::nullopt;
    }
    auto first = ask(tty, "Password of " + std::string(of) + ": ");
    // Starts as a copy, so that without `confirm` the comparison below finds the two equal.
    std::optional<std::string> again = first;
    if (first && confirm) {
        again = ask(tty, "The same password again: ");
    }
    ::close(tty);
    if (!first || first->empty()) {
        fail(error_code::weak_password, "no password was given");
        return std::nullopt;
    }
    if (confirm && first->size() < password_min) {
        fail(error_code::weak_password,
             "the password has " + std::to_string(first->size()) + " characters");
        return std::nullopt;
    }
    if (*first != *again) {
        fail_advised(error_code::weak_password, "the two passwords differ; type it again");
        return std::nullopt;
    }
    return first;
}

} // namespace qorlum::tool
