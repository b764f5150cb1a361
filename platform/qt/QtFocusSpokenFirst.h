#pragma once

#include <QObject>

namespace korvane::platform {

// Keeps a text field's caret and selection events of its focus-in to
// itself. Qt sends them before it tells of the focus, and Orca takes the caret
// of a field it has not seen focused as the focus itself, silently, so the
// focus that follows names nothing: the first focus after a start said nothing.
class QtFocusSpokenFirst final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace korvane::platform
