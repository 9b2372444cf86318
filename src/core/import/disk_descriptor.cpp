/*
 * Reads a descriptor file in a single block read, checks its length and closing checksum byte, and
 * hands back the bytes before it. The returned span points into the run's input block, so it must
 * be used before the next read into that block.
 */
#include "import/disk_descriptor.h"

#include "library/bytes.h"

namespace qorlum {

namespace {

std::optional<std::span<const std::uint8_t>>
read_part(import_run& run, const std::filesystem::path& file, pack_error& why) {
    opened_source opened = run.open_source(file);
    if (!opened.source) {
        why = pack_error_of(opened.failure);
        return std::nullopt;
    }
    // A whole block read means the file is 4096 bytes or longer: too long to be a descriptor.
    const std::size_t got = opened.source->read(run.in_block);
    opened.source.reset();
    // Set ahead of the checks so that both failing returns below carry it.
    why = pack_error::disk_descriptor;
    if (got < 1 || got > max_disk_descriptor_size) {
        return std::nullopt;
    }
    // Ten bytes read give a part of nine, checked against the byte at index 9.
    const auto part = std::span<const std::uint8_t>(run.in_block).first(got - 1);
    if (run.in_block[got - 1] != checksum(part)) {
        return std::nullopt;
    }
    why = pack_error::none;
    return part;
}

} // namespace

std::optional<std::span<const std::uint8_t>>
read_disk_descriptor(import_run& run, const std::filesystem::path& file, pack_error* why) {
    pack_error reason = pack_error::none;
    auto part = read_part(run, file, reason);
    if (why != nullptr) {
        *why = reason;
    }
    return part;
}

} // namespace qorlum
