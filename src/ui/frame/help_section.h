// The sections of the help document "qorlum.html" a window can open it at, and the anchors that
// name them there. A section's anchor is the `id` of its heading in the document.
#pragma once

#include <QString>

#include <optional>

namespace qorlum::ui {

enum class help_section { contents, main, rate, load, edit, settings, record, closing };

QString help_anchor(help_section section);

// The context id the record dialog's Help command names its section by.
inline constexpr int record_help_context = 101;

// The section a help context id stands for; none for an id no window uses.
std::optional<help_section> help_section_for_context(int context);

} // namespace qorlum::ui
