/*
 * Starts programs with posix_spawn, waits for them and hands back exit status and output. The
 * three run functions choose the words that come before the caller's arguments and meet in
 * run_argv, where the child writes into two files in the scratch directory that are read once it
 * has ended and then deleted. Those file names are fixed, so runs that overlap need separate
 * scratch directories. running_program shares spawn but returns at once and keeps the pid until
 * stop() has waited for it.
 */
#include "tool_run_support.h"

#include "core/library_support.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace qorlum::test {

namespace {

// An unreadable file becomes an empty string, so a program that never started is told from a
// silent one by its status of -1.
std::string text_of(const std::filesystem::path& file) {
    auto bytes = read_bytes(file);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Starts argv_text with stdin from /dev/null, stdout and stderr into the files, and TZ set to
// `tz`; the pid, or -1.
pid_t spawn(std::vector<std::string> argv_text, const std::filesystem::path& out_file,
            const std::filesystem::path& err_file, const std::string& tz) {
    // The pointers lead into argv_text's own strings, which must stay untouched until posix_spawn
    // returns.
    std::vector<char*> argv;
    for (auto& a : argv_text) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    std::vector<std::string> env_text;
    // An inherited TZ is dropped, so the child sees one entry, such as "TZ=UTC", and not two that
    // compete.
    for (char** e = environ; *e; ++e) {
        if (std::string_view(*e).substr(0, 3) != "TZ=") {
            env_text.emplace_back(*e);
        }
    }
    env_text.push_back("TZ=" + tz);
    // Pointers are taken only now that env_text is complete: a later push_back could move the
    // strings and leave them dangling.
    std::vector<char*> envp;
    for (auto& e : env_text) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] has to be a path. On failure the pid's value is
    // unspecified, hence the reset.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

tool_result run_argv(std::vector<std::string> argv_text, const std::vector<std::string>& args,
                     const std::filesystem::path& scratch_dir, const std::string& tz) {
    const auto out_file = scratch_dir / "tool.out";
    const auto err_file = scratch_dir / "tool.err";
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    tool_result result;
    if (const pid_t pid = spawn(argv_text, out_file, err_file, tz); pid > 0) {
        int status = 0;
        // An exit with 2 gives 2; death by a signal leaves the initial -1.
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
            result.status = WEXITSTATUS(status);
        }
    }
    result.out = text_of(out_file);
    result.err = text_of(err_file);
    std::error_code ec;
    std::filesystem::remove(out_file, ec);
    std::filesystem::remove(err_file, ec);
    return result;
}

} // namespace

tool_result run_tool(const std::vector<std::string>& args, const std::filesystem::path& scratch_dir,
                     const std::string& tz) {
    return run_argv({QORLUM_TOOL}, args, scratch_dir, tz);
}

tool_result run_program(const std::string& program, const std::vector<std::string>& args,
                        const std::filesystem::path& scratch_dir, const std::string& tz) {
    return run_argv({program}, args, scratch_dir, tz);
}

tool_result run_tool_unprivileged(const std::vector<std::string>& args,
                                  const std::filesystem::path& scratch_dir) {
    if (::geteuid() != 0) {
        return run_tool(args, scratch_dir);
    }
    // The build tree may lie where nobody cannot reach (a home directory), so the tool runs from
    // a copy in the scratch directory, which nobody may enter.
    const auto tool = scratch_dir / "qorlum-tool";
    std::error_code ec;
    std::filesystem::copy_file(QORLUM_TOOL, tool, std::filesystem::copy_options::overwrite_existing,
                               ec);
    // This replaces the mode with 0705: others may enter and read, but not write.
    std::filesystem::permissions(scratch_dir,
                                 std::filesystem::perms::owner_all |
                                     std::filesystem::perms::others_read |
                                     std::filesystem::perms::others_exec,
                                 ec);
    // The output files are opened before setpriv starts and gives up root, so nobody needs no
    // write access to the scratch directory.
    return run_argv(
        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", tool.string()},
        args, scratch_dir, "UTC");
}

running_program::running_program(const std::vector<std::string>& argv,
                                 const std::filesystem::path& err_file)
    : pid_(spawn(argv, "/dev/null", err_file, "UTC")) {}

int running_program::stop() {
    if (pid_ <= 0) {
        return -1;
    }
    ::kill(pid_, SIGTERM);
    int status = 0;
    const bool exited = waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status);
    // Forgetting the pid makes a second stop() return -1 and keeps the destructor from signalling
    // a number the system may have given to another process.
    pid_ = -1;
    return exited ? WEXITSTATUS(status) : -1;
}

running_program::~running_program() {
    stop();
}

std::map<std::string, std::vector<std::uint8_t>> snapshot(const std::filesystem::path& dir) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, ec)) {
        // Names are relative to dir, and only names and contents are recorded, so a changed time
        // or mode does not show.
        auto name = std::filesystem::relative(entry.path(), dir).string();
        files[name] = entry.is_regular_file()
                          ? read_bytes(entry.path()).value_or(std::vector<std::uint8_t>{})
                          : std::vector<std::uint8_t>{};
    }
    return files;
}

} // namespace qorlum::test
