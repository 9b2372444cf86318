// The ground of the installer tests: a delivered file made from a small fake image, help and
// pack, and private places to install into, all in a fresh directory.
#pragma once

#include "temp_dir.h"

#include "install/install_places.h"
#include "model/disk_files.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace qorlum::test {

using bytes = std::vector<std::uint8_t>;

// An ELF-looking image, an HTML help and a whole pack, each with distinct contents.
bytes fake_image();
bytes fake_help();
bytes fake_pack();

// image, help, pack, then the trailer of their offsets.
bytes delivered_file(const bytes& image, const bytes& help, const bytes& pack);

struct install_ground {
    temp_dir dir;
    std::filesystem::path installer = dir / "download" / "lumsetup";
    install_places places{dir / "data" / "qorlum",
                          dir / "config" / "autostart" / "qorlumr.desktop"};
    disk_drives drives{{dir / "floppy0", dir / "floppy1"}};

    install_ground();
    // Writes the delivered file from these pieces (by default the fake ones).
    void deliver(const bytes& file);
    // Every file under the ground except the delivered file, as relative paths.
    std::vector<std::filesystem::path> made_files() const;
};

} // namespace qorlum::test
