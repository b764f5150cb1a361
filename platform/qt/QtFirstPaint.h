#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace korvane::platform {

// Calls back once, on the UI thread, in the event-loop turn after the
// widget's first paint: for work that must not delay what the user sees first.
class QtFirstPaint final : public QObject {
    Q_OBJECT
public:
    QtFirstPaint(QWidget& widget, std::function<void()> painted);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& widget_;
    std::function<void()> painted_;
    bool seen_ = false;
};

} // namespace korvane::platform
