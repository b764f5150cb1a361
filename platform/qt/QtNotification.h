#pragma once

#include <QWidget>

namespace korvane::platform {

// What a screen reader presents as a notification when it becomes showing,
// wherever the focus is. Never shown on screen: the text is already there.
class QtNotification final : public QWidget {
    Q_OBJECT
public:
    explicit QtNotification(QWidget* parent = nullptr);

    // Has a screen reader say the text now; the same text again is said again.
    void raise(const QString& text);
};

} // namespace korvane::platform
