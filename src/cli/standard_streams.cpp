#include "standard_streams.h"

#include "library/raw_file.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace qorlum::cli {

bool draws_in_place(int fd) {
    const char* term = std::getenv("TERM");
    const char* no_color = std::getenv("NO_COLOR");
    return ::isatty(fd) == 1 && term != nullptr && std::string_view(term) != "dumb" &&
           (no_color == nullptr || no_color[0] == '\0');
}

std::optional<private_temp_dir> private_temp_dir::make() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) {
        base = "/tmp";
    }
    std::string name = (base / "qorlum-tool.XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) {
        return std::nullopt;
    }
    return private_temp_dir(name);
}

private_temp_dir::private_temp_dir(private_temp_dir&& other) noexcept
    : path_(std::move(other.path_)) {
    other.path_.clear();
}

private_temp_dir& private_temp_dir::operator=(private_temp_dir&& other) noexcept {
    std::swap(path_, other.path_);
    return *this;
}

private_temp_dir::~private_temp_dir() {
    if (!path_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
}

namespace {

// Copies `in` to its end into `out`: the bytes copied, or -1 when a write failed. A read stops
// short at the end or at an error alike.
std::int64_t copy_all(raw_file& in, raw_file& out) {
    std::int64_t copied = 0;
    std::array<std::uint8_t, 65536> buffer{};
    while (const std::size_t n = in.read(buffer)) {
        if (!out.write_all({buffer.data(), n})) {
            return -1;
        }
        copied += static_cast<std::int64_t>(n);
    }
    return copied;
}

} // namespace

bool copy_to_standard_output(const std::filesystem::path& file) {
    raw_file in = raw_file::open_read(file);
    raw_file out = raw_file::duplicate_of(STDOUT_FILENO);
    // The file's size tells a whole copy from one a read error cut short.
    return in && out && copy_all(in, out) == in.size();
}

bool copy_standard_input_to(const std::filesystem::path& file) {
    raw_file in = raw_file::duplicate_of(STDIN_FILENO);
    raw_file out = raw_file::create(file);
    return in && out && copy_all(in, out) >= 0;
}

} // namespace qorlum::cli
