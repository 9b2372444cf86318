#include "import_outcome.h"

#include "import/pack_error.h"
#include "import/pack_layout.h"
#include "program.h"

namespace qorlum::tool {

namespace {

template <class T> int waiting(const blklist<T>& table) {
    int n = 0;
    for (const T& entry : table.entries()) {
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

// The same two places the import itself tries: "audpck.qor" in the installation, then in
// `source_directory` (a separator added unless it ends in '/' or '\\', a relative directory
// taken from the installation).
std::vector<std::filesystem::path> pack_places(const program& p) {
    if (!p.import.pack_path.empty()) {
        return {p.import.pack_path};
    }
    std::string dir = text_of(p.load_source.source_directory);
    if (!dir.empty() && dir.back() == '\\') {
        dir.back() = '/';
    } else if (dir.empty() || dir.back() != '/') {
        dir.push_back('/');
    }
    const std::filesystem::path second = dir + pack_file_name;
    return {p.file(pack_file_name), second.is_absolute() ? second : p.directory() / second};
}

int entries_waiting(const program& p) {
    return waiting(p.messages) + waiting(p.background_music) + waiting(p.linked_music);
}

} // namespace qorlum::tool
