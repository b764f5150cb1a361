#pragma once

#include <QLabel>

namespace korvane::platform {

class QtNotification;

// The status line: a status bar to a screen reader, whose command to read the
// status bar finds it, with a notification for each result it announces.
class QtStatusLabel final : public QLabel {
    Q_OBJECT
public:
    explicit QtStatusLabel(QWidget* parent = nullptr);

    QtNotification& notification() const { return *notification_; }

private:
    QtNotification* notification_; // a child
};

} // namespace korvane::platform
