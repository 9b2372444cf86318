// A file size limit for this process and the programs it starts, with SIGXFSZ ignored, so a
// write past the limit fails with EFBIG as a write to a full disk fails. Shared by every test
// program.
#pragma once

#include <csignal>
#include <sys/resource.h>

namespace qorlum::test {

class file_size_limit {
public:
    explicit file_size_limit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lower = old_;
        lower.rlim_cur = bytes;
        ::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~file_size_limit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, SIG_DFL);
    }
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;

private:
    rlimit old_{};
};

} // namespace qorlum::test
