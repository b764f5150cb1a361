#include "platform/qt/QtFocusSpokenFirst.h"

#include "platform/qt/QtHeldAccessibleEvents.h"

#include <QEvent>

namespace korvane::platform {

bool QtFocusSpokenFirst::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::FocusIn || !QAccessible::isActive() || QtHeldAccessibleEvents::active())
        return false;
    // The field's own focus-in, now; Qt tells of the focus after it as usual.
    const QtHeldAccessibleEvents held(*watched, {QAccessible::TextCaretMoved, QAccessible::TextSelectionChanged});
    watched->event(event);
    return true;
}

} // namespace korvane::platform
