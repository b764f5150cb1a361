#pragma once

#include <QObject>

namespace korvane::platform {

// Lets the window's own shortcuts (Ctrl+E, Ctrl+F, F5, ...) win over a text
// field's editing keys: a line edit takes Ctrl+E as end of line, so the export
// never opened from the filter, «Tên mạng» or «Ghi chú». Keys that no shortcut
// of the field's window uses stay the field's.
class QtWindowKeysFirst final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace korvane::platform
