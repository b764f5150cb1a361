#include "platform/qt/QtWindowKeysFirst.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace korvane::platform {

namespace {

bool windowShortcutUses(const QWidget& field, const QKeySequence& pressed)
{
    for (const QShortcut* shortcut : field.window()->findChildren<QShortcut*>()) {
        if (!shortcut->isEnabled() || shortcut->context() != Qt::WindowShortcut)
            continue;
        for (const QKeySequence& keys : shortcut->keys()) {
            if (keys == pressed)
                return true;
        }
    }
    return false;
}

} // namespace

bool QtWindowKeysFirst::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    auto* field = qobject_cast<QWidget*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!field || !windowShortcutUses(*field, QKeySequence(key->keyCombination())))
        return false;
    // Not accepted and not seen by the field: the shortcut takes the key.
    event->ignore();
    return true;
}

} // namespace korvane::platform
