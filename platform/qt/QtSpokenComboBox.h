#pragma once

#include <QComboBox>
#include <QPointer>

namespace korvane::platform {

class QtNotification;

// A combo box whose shown choice a screen reader speaks: with its label on
// focus (QtComboBoxAccessible), and alone each time the keys change it while
// it is closed, which Qt tells Orca in no way Orca presents.
class QtSpokenComboBox final : public QComboBox {
    Q_OBJECT
public:
    explicit QtSpokenComboBox(QWidget* parent = nullptr);

    // Where the new choice is said: a status bar's notification is read
    // without the word "notification" before it.
    void announceChangesThrough(QtNotification& announcer);

private:
    QPointer<QtNotification> announcer_;
};

} // namespace korvane::platform
