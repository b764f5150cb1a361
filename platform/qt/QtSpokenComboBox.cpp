#include "platform/qt/QtSpokenComboBox.h"

#include "platform/qt/QtAccessibleRoles.h"
#include "platform/qt/QtNotification.h"

#include <QAbstractItemView>

namespace korvane::platform {

QtSpokenComboBox::QtSpokenComboBox(QWidget* parent) : QComboBox(parent)
{
    installAccessibleRoles();
    // Not while the list is open: Orca follows the list's own rows there.
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (announcer_ && hasFocus() && !(view() && view()->isVisible()))
            announcer_->raise(currentText());
    });
}

void QtSpokenComboBox::announceChangesThrough(QtNotification& announcer)
{
    announcer_ = &announcer;
}

} // namespace korvane::platform
