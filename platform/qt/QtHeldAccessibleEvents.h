#pragma once

#include <QAccessible>

#include <initializer_list>
#include <vector>

class QObject;

namespace korvane::platform {

// While it lives, the accessibility events of these kinds about one object
// reach no screen reader; every other event goes on as usual. For what Qt
// tells too early or wrongly while a widget handles one event. UI thread only;
// one at a time.
class QtHeldAccessibleEvents final {
public:
    QtHeldAccessibleEvents(const QObject& object, std::initializer_list<QAccessible::Event> kinds);
    ~QtHeldAccessibleEvents();

    QtHeldAccessibleEvents(const QtHeldAccessibleEvents&) = delete;
    QtHeldAccessibleEvents& operator=(const QtHeldAccessibleEvents&) = delete;

    static bool active();

private:
    static void pass(QAccessibleEvent* event);

    const QObject& object_;
    std::vector<QAccessible::Event> kinds_;
    QAccessible::UpdateHandler previous_;
};

} // namespace korvane::platform
