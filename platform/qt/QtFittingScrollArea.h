#pragma once

#include <QScrollArea>

namespace korvane::platform {

// A scroll area whose height follows its content, up to its maximum, each
// time that content changes; only beyond the maximum does it scroll. A plain
// QScrollArea keeps the size hint of the first content it measured.
class QtFittingScrollArea final : public QScrollArea {
    Q_OBJECT
public:
    explicit QtFittingScrollArea(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace korvane::platform
