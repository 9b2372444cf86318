// The window artwork compiled into qorlum_ui. A static library's resources have to be
// registered by whoever links it, before the first window is built.
#pragma once

#include <QIcon>

namespace qorlum::ui {

void init_resources();

// The application icon in its 16 and 32 pixel pictures.
QIcon application_icon();
// The application icon with a warning sign: something needs the user's look.
QIcon trouble_icon();

} // namespace qorlum::ui
