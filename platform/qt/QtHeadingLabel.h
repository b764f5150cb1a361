#pragma once

#include <QLabel>

namespace korvane::platform {

// A heading in bold, HeadingScale times the size of the desktop's font, which
// it follows when the desktop's font changes.
class QtHeadingLabel final : public QLabel {
    Q_OBJECT
public:
    static constexpr double HeadingScale = 1.5;

    explicit QtHeadingLabel(QWidget* parent = nullptr);

private:
    void followDesktopFont();
};

} // namespace korvane::platform
