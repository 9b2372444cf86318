/*
 * Maps help sections to heading anchors by enum position, and a help context id to its section.
 */
#include "help_section.h"

#include <array>
#include <cstddef>

namespace qorlum::ui {

namespace {

// In the order of `help_section`.
constexpr std::array<const char*, 8> anchors = {
    "contents", "main", "rate", "load", "edit", "settings", "record", "closing",
};
// Compares counts only, taking closing as the last enumerator: swapping two anchors would still
// compile and open wrong sections.
static_assert(anchors.size() == static_cast<std::size_t>(help_section::closing) + 1);

} // namespace

QString help_anchor(help_section section) {
    return QString::fromLatin1(anchors[static_cast<std::size_t>(section)]);
}

std::optional<help_section> help_section_for_context(int context) {
    if (context == record_help_context) {
        return help_section::record;
    }
    return std::nullopt;
}

} // namespace qorlum::ui
