// The boxes of the installer and the uninstaller: their own caption, and the one line said on
// stderr turned into a sentence (a capital first, a full stop last).
#pragma once

#include <QString>

#include <string>

namespace qorlum::ui {

enum class install_procedure { install, uninstall };

// "Qor Lumora Setup" or "Qor Lumora Uninstall".
QString install_caption(install_procedure which);

// The line as a box says it: "cannot make ...; set QORLUM_DIR ..." becomes "Cannot make ...;
// set QORLUM_DIR ...".
QString install_box_text(const std::string& line);

} // namespace qorlum::ui
