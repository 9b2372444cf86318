#include "install_progress.h"

#include "install_progress_resource.h"

#include <QApplication>

namespace qorlum::ui {

install_progress::install_progress() {
    controls_ = build_dialog(*this, install_progress_resource());
    const dialog_units units = dialog_units::of(font());
    move(units.x(install_progress_x), units.y(install_progress_y));
    show();
    // One pass paints the box; nothing else runs until the installer removes it.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace qorlum::ui
