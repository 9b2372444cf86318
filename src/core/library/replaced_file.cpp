/*
 * Replaces a file through a temporary one, steered by two flags. A successful `write` sets
 * `written_`, `commit` refuses to run without it and sets `renamed_` at the rename, and the
 * destructor deletes the temporary file while `renamed_` is false. `replace_file` runs both steps
 * on a local object, so a failed step is cleaned up when it returns.
 */
#include "library/replaced_file.h"

#include "library/raw_file.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace qorlum {

std::filesystem::path per_process_name(const std::filesystem::path& base) {
    std::filesystem::path name = base;
    name += ".";
    name += std::to_string(::getpid());
    return name;
}

bool sync_directory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

file_replacement::~file_replacement() {
    if (!renamed_) {
        remove_file(temp_);
    }
}

bool file_replacement::write(std::span<const std::uint8_t> bytes) {
    raw_file f = raw_file::create(temp_);
    written_ = f && f.write_all(bytes) && f.sync();
    f.close();
    if (!written_) {
        remove_file(temp_);
    }
    return written_;
}

bool file_replacement::commit() {
    if (!written_ || renamed_) {
        return false;
    }
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        remove_file(temp_);
        written_ = false;
        return false;
    }
    // Set before the directory flush: the temporary name is gone by now, so a failed flush must
    // not send the destructor after it.
    renamed_ = true;
    // A bare file name has an empty parent path, which `open` would reject.
    const std::filesystem::path dir = target_.parent_path();
    return sync_directory(dir.empty() ? std::filesystem::path(".") : dir);
}

bool replace_file(const std::filesystem::path& target, const std::filesystem::path& temp,
                  std::span<const std::uint8_t> bytes) {
    file_replacement r(target, temp);
    return r.write(bytes) && r.commit();
}

void remove_stale_temporaries(const std::filesystem::path& dir, std::string_view base) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        // The length test comes first: it keeps the index in range and demands a character after
        // the dot, since an empty rest would pass the digit test. With base `x`, `x.12` goes on
        // and `x.` is skipped.
        if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0 ||
            name[base.size()] != '.') {
            continue;
        }
        const std::string_view pid = std::string_view(name).substr(base.size() + 1);
        if (pid.find_first_not_of("0123456789") == std::string_view::npos &&
            entry.is_regular_file(ec)) {
            remove_file(entry.path());
        }
    }
}

} // namespace qorlum
