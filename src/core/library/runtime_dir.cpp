/*
 * Tries three candidate directories in order and puts each through the same ownership check. Only
 * the last is created when missing, and only its errno reaches the caller.
 */
#include "library/runtime_dir.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qorlum {

namespace {

// 0 when dir is a directory of ours alone, else the errno that says why not.
int ours_alone(const std::filesystem::path& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        return errno;
    }
    if (!S_ISDIR(st.st_mode)) {
        return ENOTDIR;
    }
    // Mode 0700 passes, while 0750 leaves 050 under the mask and gives EPERM.
    return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 ? 0 : EPERM;
}

} // namespace

runtime_dir_result runtime_dir() {
    const std::string uid = std::to_string(::geteuid());
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR");
        xdg != nullptr && xdg[0] == '/' && ours_alone(xdg) == 0) {
        return {xdg, 0};
    }
    const std::filesystem::path run = "/run/user/" + uid;
    if (ours_alone(run) == 0) {
        return {run, 0};
    }
    const std::filesystem::path tmp = "/tmp/qorlum-" + uid;
    // EEXIST is no failure yet: anyone can make a name in /tmp, so the check below decides whether
    // it is usable.
    if (::mkdir(tmp.c_str(), 0700) != 0 && errno != EEXIST) {
        return {{}, errno};
    }
    const int err = ours_alone(tmp);
    return err == 0 ? runtime_dir_result{tmp, 0} : runtime_dir_result{{}, err};
}

} // namespace qorlum
