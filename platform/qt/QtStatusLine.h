#pragma once

#include <QWidget>

namespace korvane::platform {

class QtStatusLabel;

// Holds the status label without a layout, so a new status text lays the
// window out again only when the height it wraps to changes.
class QtStatusLine final : public QWidget {
    Q_OBJECT
public:
    explicit QtStatusLine(QWidget* parent = nullptr);

    QtStatusLabel& label() const { return *label_; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int wrappedHeight() const; // the label's height at the current width

    QtStatusLabel* label_; // a child
    int laidOutHeight_ = -1;
};

} // namespace korvane::platform
