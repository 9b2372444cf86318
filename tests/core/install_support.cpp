#include "core/install_support.h"

#include "core/library_support.h"
#include "core/pack_support.h"
#include "install/program_tail.h"

#include <algorithm>

namespace qorlum::test {

namespace {

bytes counting(std::initializer_list<std::uint8_t> head, std::size_t size, std::uint8_t seed) {
    bytes out(head);
    for (std::size_t i = out.size(); i < size; ++i) {
        out.push_back(static_cast<std::uint8_t>(seed + i * 7));
    }
    return out;
}

} // namespace

// Longer than one copy buffer, so a piece crosses buffer ends.
bytes fake_image() {
    return counting({0x7f, 'E', 'L', 'F'}, 150001, 3);
}
bytes fake_help() {
    const std::string text = "<!DOCTYPE html><title>Help</title><p>Qor Lumora</p>\n";
    return bytes(text.begin(), text.end());
}
bytes fake_pack() {
    // A whole pack, since the installer checks its pack piece as the import does: one message
    // whose noise compresses to more than 5,000 bytes, so damage near its end lies in a sound.
    const std::vector<pack_sound> sounds{{4242, random_samples(9000, 11)}};
    descriptor d;
    d.messages.emplace();
    d.messages->messages.push_back(message(4242, 9000, "Welcome"));
    return *build_pack(d, sounds);
}

bytes delivered_file(const bytes& image, const bytes& help, const bytes& pack) {
    bytes out = image;
    out.insert(out.end(), help.begin(), help.end());
    out.insert(out.end(), pack.begin(), pack.end());
    const auto trailer = make_trailer(static_cast<std::uint32_t>(image.size()),
                                      static_cast<std::uint32_t>(image.size() + help.size()));
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

install_ground::install_ground() {
    std::filesystem::create_directories(installer.parent_path());
    deliver(delivered_file(fake_image(), fake_help(), fake_pack()));
}

void install_ground::deliver(const bytes& file) {
    write_bytes(installer, file);
}

std::vector<std::filesystem::path> install_ground::made_files() const {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
        if (e.path() != installer && !e.is_directory()) {
            out.push_back(e.path().lexically_relative(dir.path()));
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace qorlum::test
