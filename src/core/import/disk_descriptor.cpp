#include "import/disk_descriptor.h"

#include "library/bytes.h"
#include "library/raw_file.h"

namespace qorlum {

std::optional<std::span<const std::uint8_t>>
read_disk_descriptor(import_run& run, const std::filesystem::path& file) {
    raw_file f = raw_file::open_read(file);
    if (!f) {
        return std::nullopt;
    }
    // A whole block read means the file is 4096 bytes or longer: too long to be a descriptor.
    const std::size_t got = f.read(run.in_block);
    f.close();
    if (got < 1 || got > max_disk_descriptor_size) {
        return std::nullopt;
    }
    const auto part = std::span<const std::uint8_t>(run.in_block).first(got - 1);
    if (run.in_block[got - 1] != checksum(part)) {
        return std::nullopt;
    }
    return part;
}

} // namespace qorlum
