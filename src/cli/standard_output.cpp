/*
 * Makes a temporary directory that lasts as long as the object holding its path, and copies a file
 * whole to standard output in blocks of up to 64 KiB. An empty path means the object owns no
 * directory, and its destructor then removes nothing.
 */
#include "standard_output.h"

#include "library/raw_file.h"

#include <array>
#include <cstdint>
#include <string>
#include <system_error>
#include <unistd.h>

namespace qorlum::tool {

std::optional<private_temp_dir> private_temp_dir::make() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) {
        base = "/tmp";
    }
    std::string name = (base / "qorlum-tool.XXXXXX").string();
    // mkdtemp overwrites the X's in place, so name holds the real path afterwards.
    if (::mkdtemp(name.data()) == nullptr) {
        return std::nullopt;
    }
    return private_temp_dir(name);
}

private_temp_dir::private_temp_dir(private_temp_dir&& other) noexcept
    : path_(std::move(other.path_)) {
    // A moved-from path need not be empty; uncleared, the source's destructor could remove the new
    // owner's directory.
    other.path_.clear();
}

private_temp_dir::~private_temp_dir() {
    if (!path_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
}

bool copy_to_standard_output(const std::filesystem::path& file) {
    raw_file in = raw_file::open_read(file);
    raw_file out = raw_file::duplicate_of(STDOUT_FILENO);
    if (!in || !out) {
        return false;
    }
    const std::int64_t size = in.size();
    std::int64_t copied = 0;
    std::array<std::uint8_t, 65536> buffer{};
    while (const std::size_t n = in.read(buffer)) {
        if (!out.write_all({buffer.data(), n})) {
            return false;
        }
        copied += static_cast<std::int64_t>(n);
    }
    // A read stops short at the end of the file or at an error: only the size tells which.
    return copied == size;
}

} // namespace qorlum::tool
