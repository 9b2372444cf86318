// Any bytes as a state file: decoding never reads out of bounds, a decoded file applies without
// overfilling a table, and a file whose counts fit the tables encodes back to its own bytes.
#include "model/program.h"
#include "state/state_file.h"

#include <cstddef>
#include <cstdint>
#include <span>

using namespace qorlum;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static program p("/nonexistent", [] { return 0; });
    const std::span<const std::uint8_t> bytes(data, size);
    auto image = decode_state(bytes);
    if (!image) {
        return 0;
    }
    apply_state(*image, p);
    if (p.messages.count > message_capacity ||
        p.background_music.count > background_music_capacity ||
        p.linked_music.count > linked_music_capacity) {
        __builtin_trap();
    }
    const std::size_t m = image->messages.size();
    const std::size_t b = image->background_music.size();
    const std::size_t l = image->linked_music.size();
    // The length is exactly what the counts imply.
    if (size != state_fixed_size + 62 * m + 39 * (b + l)) {
        __builtin_trap();
    }
    // Count bytes of 128 and more load as empty tables and are written back as 0.
    const bool counts_as_stored =
        data[4] < 128 && data[5 + 62 * m] < 128 && data[6 + 62 * m + 39 * b] < 128;
    if (counts_as_stored && m <= 48 && b <= 8 && l <= 6) {
        const auto again = encode_state(p);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data)) {
            __builtin_trap();
        }
    }
    return 0;
}
