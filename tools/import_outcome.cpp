/*
 * Reads what an import left in the program: the refusal text, the files it searches, and how many
 * table entries still have a negative slot.
 */
#include "import_outcome.h"

#include "import/pack_error.h"
#include "import/pack_import.h"
#include "program.h"

namespace qorlum::tool {

namespace {

template <class T> int waiting(const blklist<T>& table) {
    int n = 0;
    for (const T& entry : table.entries()) {
        // Any negative slot counts as waiting, while slot 0 is already a sound.
        n += entry.slot < 0 ? 1 : 0;
    }
    return n;
}

} // namespace

std::string refusal_reason(const program& p) {
    if (p.import.error != pack_error::none) {
        return std::string(pack_error_text(p.import.error));
    }
    // An import refused without saying why still refused.
    return "not a valid pack";
}

std::vector<std::filesystem::path> pack_places(const program& p) {
    return pack_file_places(p);
}

int entries_waiting(const program& p) {
    return waiting(p.messages) + waiting(p.background_music) + waiting(p.linked_music);
}

} // namespace qorlum::tool
