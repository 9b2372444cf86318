/*
 * Gets a running player out of the way in two steps: a checked SIGTERM, then polling the
 * directory's lock until its holder is gone.
 */
#include "install/running_player.h"

#include "install/program_files.h"
#include "library/install_lock.h"

#include <csignal>
#include <string>
#include <system_error>
#include <thread>
#include <variant>

namespace qorlum {

bool ask_player_to_close(const std::filesystem::path& dir, int pid) {
    // kill takes zero and negative numbers as process groups, so they must not reach it.
    if (pid <= 0) {
        return false;
    }
    std::error_code ec;
    std::string exe =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
    // The kernel names a program file that was replaced under its old name with this mark.
    constexpr std::string_view replaced = " (deleted)";
    if (exe.ends_with(replaced)) {
        exe.resize(exe.size() - replaced.size());
    }
    // The link in /proc holds a resolved path, so dir is resolved too before comparing. If that
    // link could not be read, exe is empty and does not match.
    const auto player = std::filesystem::weakly_canonical(dir / player_file_name, ec);
    if (ec || exe != player.string()) {
        return false;
    }
    return ::kill(pid, SIGTERM) == 0;
}

bool wait_for_free_lock(const std::filesystem::path& dir, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // Tries the lock before looking at the clock, so even a zero limit gets one attempt.
    while (!std::holds_alternative<install_lock>(install_lock::acquire(dir))) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

} // namespace qorlum
