/*
 * Checks what a command is given before it works on it, and reports a refusal through fail, whose
 * exit status the caller passes on.
 */
#include "tool_args.h"

#include "tool_errors.h"
#include "tool_registry.h"

#include "state/state_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qorlum::cli {

int fail_number(std::string_view option, const std::string& text, std::int64_t lo,
                std::int64_t hi) {
    return fail(error_code::bad_number, std::string(option) + " " + quoted_input(text) + " (" +
                                            std::to_string(lo) + " to " + std::to_string(hi) + ")");
}

bool is_dir(const std::filesystem::path& dir) {
    // The error_code overload does not throw; a path that cannot be examined counts as no
    // directory.
    std::error_code ec;
    return std::filesystem::is_directory(dir, ec);
}

namespace {

// A state file that exists but cannot be read (or is no file at all) is an error; a missing
// one means the defaults.
bool state_file_readable(const std::filesystem::path& dir) {
    const auto path = dir / state_file_name;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Only a missing file passes; a stat refused for lack of permission, say, is a failure.
        return errno == ENOENT;
    }
    // Tested before the open, which would wait for a writer on a FIFO.
    if (!S_ISREG(st.st_mode)) {
        return false;
    }
    // Opening tests the read permission itself; nothing is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

} // namespace

int check_installation(const std::filesystem::path& dir) {
    if (!is_dir(dir)) {
        return fail(error_code::not_a_directory, quoted_input(dir.string()));
    }
    if (!state_file_readable(dir)) {
        return fail(error_code::unreadable_file, quoted_input((dir / state_file_name).string()));
    }
    return exit_ok;
}

} // namespace qorlum::cli
