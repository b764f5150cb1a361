#include "platform/qt/QtEnterPresses.h"

#include <QAbstractButton>
#include <QShortcut>

namespace korvane::platform {

void pressOnEnter(QAbstractButton& button)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), &button);
        shortcut->setContext(Qt::WidgetShortcut);
        QObject::connect(shortcut, &QShortcut::activated, &button, &QAbstractButton::click);
    }
}

} // namespace korvane::platform
