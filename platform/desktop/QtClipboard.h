#pragma once

#include "platform/Clipboard.h"

class QClipboard;

namespace korvane::platform {

// The desktop's clipboard (not the X11 primary selection). Other programs
// read the text for as long as this application runs. GUI thread only.
class QtClipboard final : public Clipboard {
public:
    // The application's clipboard; a QGuiApplication must exist.
    QtClipboard();
    explicit QtClipboard(QClipboard& clipboard);

    void SetText(const QString& text) override;

private:
    QClipboard& clipboard_;
};

} // namespace korvane::platform
