/*
 * Runs the installed minisign through the shell and gives back its exit status and output. The
 * input goes through a temporary file, because popen() opens the pipe in one direction only, and
 * that direction carries the output. Arguments are quoted one by one before they join the command
 * line.
 */
#include "fleet/minisign_run_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace qorlum::fleet::test {

namespace {

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        // A single quote cannot stand inside single quotes, so it closes them, adds an escaped one
        // and reopens them: it's becomes 'it'\''s'.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

} // namespace

std::string minisign_program() {
    for (const char* p : {"/usr/bin/minisign", "/usr/local/bin/minisign"}) {
        if (std::filesystem::exists(p)) {
            return p;
        }
    }
    return {};
}

run_result run_minisign(const std::vector<std::string>& args, const std::string& input) {
    const auto dir = std::filesystem::temp_directory_path();
    // The process id keeps test programs running side by side off each other's input.
    const auto in_file = dir / ("qorlum-minisign-in." + std::to_string(::getpid()));
    write_text(in_file, input);
    std::string command = minisign_program();
    // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) on a literal + string here.
    for (const auto& a : args) {
        command += ' ';
        command += quoted(a);
    }
    command += " < ";
    command += quoted(in_file.string());
    command += " 2>&1";
    run_result r;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        return r;
    }
    char buf[4096];
    std::size_t got = 0;
    while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) {
        r.output.append(buf, got);
    }
    const int status = ::pclose(p);
    // -1 stands for an end without an exit code, such as a signal.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::filesystem::remove(in_file);
    return r;
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    // The unnamed stream closes at the end of this statement, so the text can be read back as soon
    // as the call returns.
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace qorlum::fleet::test
