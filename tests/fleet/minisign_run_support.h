// Running the real minisign beside the tests, to check that both programs read each other's
// files. Tests that need it are skipped when minisign is not installed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qorlum::fleet::test {

// minisign's path, or empty when it is not installed.
std::string minisign_program();

// Runs minisign with `args` (each quoted), with `input` on its standard input; its exit status
// and its output (stdout and stderr).
struct run_result {
    int status = -1;
    std::string output;
};
run_result run_minisign(const std::vector<std::string>& args, const std::string& input = {});

std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);

} // namespace qorlum::fleet::test
