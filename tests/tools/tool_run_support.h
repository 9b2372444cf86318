// Runs the built qorlum-tool as a separate program and captures what it says, and snapshots a
// directory so a test can show that a command wrote nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qorlum::test {

struct tool_result {
    int status = -1; // exit status; -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

// Runs qorlum-tool with args, TZ set to tz; output is captured through files in scratch_dir.
tool_result run_tool(const std::vector<std::string>& args, const std::filesystem::path& scratch_dir,
                     const std::string& tz = "UTC");

// The same for another built program (qorlum-shot).
tool_result run_program(const std::string& program, const std::vector<std::string>& args,
                        const std::filesystem::path& scratch_dir, const std::string& tz = "UTC");

// The same without root's privileges: permissions do not bind root, so run as root the tool
// is started as user and group nobody (through setpriv); otherwise as the caller.
tool_result run_tool_unprivileged(const std::vector<std::string>& args,
                                  const std::filesystem::path& scratch_dir);

// A program left running while a test goes on (`qorlum-tool serve DIR --stdout`): its standard
// output goes to /dev/null, its standard error to `err_file`. The destructor sends SIGTERM and
// waits for it.
class running_program {
public:
    running_program(const std::vector<std::string>& argv, const std::filesystem::path& err_file);
    ~running_program();
    running_program(const running_program&) = delete;
    running_program& operator=(const running_program&) = delete;

    bool started() const { return pid_ > 0; }
    // SIGTERM, then its exit status (-1 when it did not exit normally).
    int stop();

private:
    int pid_ = -1;
};

// Every file below dir (relative name -> bytes); directories appear with an empty content.
std::map<std::string, std::vector<std::uint8_t>> snapshot(const std::filesystem::path& dir);

} // namespace qorlum::test
