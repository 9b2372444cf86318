// A fresh temporary directory per test, removed with everything in it when the object goes.
// Shared by every test program.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace qorlum::test {

class temp_dir {
public:
    temp_dir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qorlum-test-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort(); // no test can run without its directory
        }
        path_ = pattern;
    }
    ~temp_dir() {
        std::error_code ec;
        // A test may have made the directory read-only; give it back before removing it.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }

private:
    std::filesystem::path path_;
};

} // namespace qorlum::test
