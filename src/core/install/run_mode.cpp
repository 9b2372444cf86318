#include "install/run_mode.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace qorlum {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

run_mode run_mode_for(std::string_view program_path) {
    // A backslash ends the directory part as a slash does: a DOS-style path such as
    // C:\QORLUM\UNINST.EXE (as a launcher or a copied shortcut may pass it) still yields the
    // base name UNINST and runs the uninstaller. The price is that a Linux file name holding a
    // backslash is read from after its last one.
    std::size_t start = program_path.find_last_of("/\\");
    std::string_view name =
        start == std::string_view::npos ? program_path : program_path.substr(start + 1);
    std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) {
        name = name.substr(0, dot);
    }
    std::string base = lower(std::string(name));
    if (base == "install" || base == "lumsetup") {
        return run_mode::install;
    }
    if (base == "uninst") {
        return run_mode::uninstall;
    }
    return run_mode::player;
}

bool select_run_mode(const std::string& program_path, const std::filesystem::path& program_dir,
                     const run_mode_actions& actions) {
    switch (run_mode_for(program_path)) {
    case run_mode::install:
        if (actions.install_program) {
            actions.install_program(program_path);
        }
        return true;
    case run_mode::uninstall:
        if (actions.uninstall_program) {
            actions.uninstall_program(program_path);
        }
        return true;
    case run_mode::player:
        break;
    }
    if (!program_dir.empty()) {
        std::error_code ignored;
        std::filesystem::current_path(program_dir, ignored);
    }
    return false;
}

std::filesystem::path running_program_directory() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

} // namespace qorlum
