/*
 * Finds the pieces of an installer file from the two offsets at its end, and builds that same
 * trailer for packaging. read_program_tail goes from the size to the trailer, the offsets and then
 * the first bytes of image and pack, each step relying on the ones before it. The first failed
 * step decides the tail_error, which tail_error_text turns into words.
 */
#include "install/program_tail.h"

#include "library/bytes.h"

namespace qorlum {

std::string tail_error_text(tail_error e) {
    switch (e) {
    case tail_error::unreadable:
        return "cannot read the installer file";
    case tail_error::no_trailer:
        return "the installer file is too short to carry the player, its help and its pack";
    case tail_error::bad_offsets:
        return "the installer file's trailer does not describe its pieces (damaged or "
               "incomplete download)";
    case tail_error::not_a_program:
        return "the installer file does not begin with a program image (damaged download)";
    case tail_error::not_a_pack:
        return "the installer file's initial pack does not begin as a pack (damaged download)";
    }
    return "the installer file is damaged";
}

std::variant<program_tail, tail_error> read_program_tail(raw_file& file) {
    const std::int64_t length = file.size();
    if (length < 0) {
        return tail_error::unreadable;
    }
    // Must precede the seek below, whose offset would be negative for a shorter file.
    if (length < trailer_size) {
        return tail_error::no_trailer;
    }
    std::array<std::uint8_t, trailer_size> trailer{};
    if (!file.seek(length - trailer_size) || file.read(trailer) != trailer.size()) {
        return tail_error::unreadable;
    }
    // For a length of 1000 the trailer starts at 992; help_start 600 and pack_start 800 give an
    // image of 600 bytes, a help of 200 and a pack of 192. Equal offsets pass, as an empty help.
    const program_tail tail{load_u32(trailer.data()), load_u32(trailer.data() + 4), length};
    // The pack must hold at least its "H", so it ends before the trailer starts.
    if (tail.help_start == 0 || tail.help_start > tail.pack_start ||
        std::int64_t{tail.pack_start} >= length - trailer_size) {
        return tail_error::bad_offsets;
    }
    static constexpr std::array<std::uint8_t, 4> elf_magic{0x7f, 'E', 'L', 'F'};
    std::array<std::uint8_t, 4> head{};
    // The four magic bytes must lie inside the image, or bytes of the next piece would be compared
    // as well.
    if (tail.help_start < head.size()) {
        return tail_error::not_a_program;
    }
    if (!file.seek(0) || file.read(head) != head.size()) {
        return tail_error::unreadable;
    }
    if (head != elf_magic) {
        return tail_error::not_a_program;
    }
    // Only the pack's first byte is looked at here; pack_piece_damage surveys the whole pack.
    std::array<std::uint8_t, 1> pack_head{};
    if (!file.seek(tail.pack_start) || file.read(pack_head) != pack_head.size()) {
        return tail_error::unreadable;
    }
    if (pack_head[0] != 'H') {
        return tail_error::not_a_pack;
    }
    return tail;
}

std::array<std::uint8_t, trailer_size> make_trailer(std::uint32_t help_start,
                                                    std::uint32_t pack_start) {
    std::array<std::uint8_t, trailer_size> out{};
    // Same order and positions as the loads in read_program_tail; the two must change together.
    store_u32(out.data(), help_start);
    store_u32(out.data() + 4, pack_start);
    return out;
}

} // namespace qorlum
