/*
 * Registers the artwork compiled into the library and builds both icons from pairs of resource
 * paths. The icon functions register nothing themselves, so init_resources has to run before them,
 * or their paths name no picture.
 */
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

namespace {

QIcon icon_of(const QString& small, const QString& large) {
    QIcon icon;
    icon.addFile(small, QSize(16, 16));
    icon.addFile(large, QSize(32, 32));
    return icon;
}

} // namespace

QIcon application_icon() {
    return icon_of(QStringLiteral(":/icons/qorlum-16.svg"), QStringLiteral(":/icons/qorlum.svg"));
}

QIcon trouble_icon() {
    return icon_of(QStringLiteral(":/icons/qorlum-trouble-16.svg"),
                   QStringLiteral(":/icons/qorlum-trouble.svg"));
}

} // namespace qorlum::ui
