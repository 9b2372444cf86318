// `runtime_dir`: the directory of this user's own for the files a process keeps only while it
// runs (locks of installations it cannot write in). It must be a directory the user owns that
// no one else may write, so no other user can make or hold a file there.
#pragma once

#include <filesystem>

namespace qorlum {

struct runtime_dir_result {
    std::filesystem::path path; // empty when none could be had
    int error = 0;              // errno of the last candidate when path is empty
};

// $XDG_RUNTIME_DIR, else /run/user/UID, else /tmp/qorlum-UID (made 0700): the first that is a
// directory (not a link) owned by the effective user with no access for group or others.
runtime_dir_result runtime_dir();

} // namespace qorlum
