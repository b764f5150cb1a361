#pragma once

#include <QMenu>

namespace korvane::platform {

// A menu of the window's options as a screen reader meets it: a checkable
// entry is read as one that can be checked (QtMenuEntryAccessible), and a
// submenu of choices opens on its checked choice rather than on its first.
class QtOptionsMenu final : public QMenu {
    Q_OBJECT
public:
    explicit QtOptionsMenu(const QString& title, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace korvane::platform
