/*
 * Decides whether this start goes to the package's launcher: cheap checks come first, a byte
 * comparison of the two player files last. Nothing is started here; the result is a path or
 * nothing.
 */
#include "install/package_handover.h"

#include "library/raw_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unistd.h>

namespace qorlum {

namespace {

// Whether the two files hold the same bytes; an unreadable file is not the same.
bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b) {
    raw_file fa = raw_file::open_read(a);
    raw_file fb = raw_file::open_read(b);
    // A negative size is refused before two of them could compare equal, and differing sizes
    // settle it without reading.
    if (!fa || !fb || fa.size() < 0 || fa.size() != fb.size()) {
        return false;
    }
    std::array<std::uint8_t, 64 * 1024> ba{};
    std::array<std::uint8_t, 64 * 1024> bb{};
    for (;;) {
        const std::size_t na = fa.read(ba);
        const std::size_t nb = fb.read(bb);
        if (na != nb ||
            !std::equal(ba.begin(), ba.begin() + static_cast<std::ptrdiff_t>(na), bb.begin())) {
            return false;
        }
        // A block that is not full is the end: two equal files of 65536 bytes take a second round,
        // where both reads give 0.
        if (na < ba.size()) {
            return true;
        }
    }
}

} // namespace

package_places installed_package() {
    return {"/usr/bin/qorlumr", "/usr/lib/qorlum/qorlumr"};
}

std::optional<std::filesystem::path>
handover_launcher(const package_places& package, const std::filesystem::path& self, bool launched) {
    // A `self` that cannot be read counts as different and is handed over.
    if (launched || self.empty() || ::access(package.launcher.c_str(), X_OK) != 0 ||
        ::access(package.player.c_str(), R_OK) != 0 || same_bytes(self, package.player)) {
        return std::nullopt;
    }
    return package.launcher;
}

} // namespace qorlum
