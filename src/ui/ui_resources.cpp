#include "ui_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void register_qorlum_resources() {
    Q_INIT_RESOURCE(qorlum);
}

namespace qorlum::ui {

void init_resources() {
    register_qorlum_resources();
}

QIcon application_icon() {
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/qorlum-16.svg"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/icons/qorlum.svg"), QSize(32, 32));
    return icon;
}

} // namespace qorlum::ui
