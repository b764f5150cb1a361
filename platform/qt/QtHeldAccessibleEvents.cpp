#include "platform/qt/QtHeldAccessibleEvents.h"

#include <algorithm>

namespace korvane::platform {

namespace {

QtHeldAccessibleEvents* holding = nullptr;

} // namespace

QtHeldAccessibleEvents::QtHeldAccessibleEvents(const QObject& object, std::initializer_list<QAccessible::Event> kinds)
    : object_(object), kinds_(kinds), previous_(QAccessible::installUpdateHandler(&pass))
{
    holding = this;
}

QtHeldAccessibleEvents::~QtHeldAccessibleEvents()
{
    QAccessible::installUpdateHandler(previous_);
    holding = nullptr;
}

bool QtHeldAccessibleEvents::active()
{
    return holding != nullptr;
}

void QtHeldAccessibleEvents::pass(QAccessibleEvent* event)
{
    if (!holding)
        return;
    if (event->object() == &holding->object_ && std::ranges::find(holding->kinds_, event->type()) != holding->kinds_.end())
        return;
    if (holding->previous_) {
        holding->previous_(event);
        return;
    }
    // Qt hands an event to the screen reader itself only when no handler is set.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&pass);
}

} // namespace korvane::platform
