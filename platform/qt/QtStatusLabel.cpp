#include "platform/qt/QtStatusLabel.h"

#include "platform/qt/QtAccessibleRoles.h"
#include "platform/qt/QtNotification.h"

namespace korvane::platform {

QtStatusLabel::QtStatusLabel(QWidget* parent) : QLabel(parent), notification_(new QtNotification(this))
{
    installAccessibleRoles();
    setTextFormat(Qt::PlainText);
}

} // namespace korvane::platform
