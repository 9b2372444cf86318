/*
 * Maps help sections to the anchor names of the help text, and a help context number to its
 * section.
 */
#include "help_section.h"

namespace qorlum::ui {

// The switch covers the sections by name; a value outside them, such as one cast from a number,
// falls through to the contents anchor.
QString help_anchor(help_section section) {
    switch (section) {
    case help_section::contents:
        return QStringLiteral("contents");
    case help_section::main:
        return QStringLiteral("main");
    case help_section::rate:
        return QStringLiteral("rate");
    case help_section::load:
        return QStringLiteral("load");
    case help_section::edit:
        return QStringLiteral("edit");
    case help_section::settings:
        return QStringLiteral("settings");
    case help_section::record:
        return QStringLiteral("record");
    case help_section::closing:
        return QStringLiteral("closing");
    }
    return QStringLiteral("contents");
}

std::optional<help_section> help_section_for_context(int context) {
    if (context == record_help_context) {
        return help_section::record;
    }
    return std::nullopt;
}

} // namespace qorlum::ui
