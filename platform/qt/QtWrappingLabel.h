#pragma once

#include <QLabel>

class QTextLayout;

namespace korvane::platform {

// A plain-text label for a value from the network. It wraps at word
// boundaries where it can and anywhere else where it must, so a name without
// spaces still shows whole within its width, and it lays the text out in the
// text's own direction: a right-to-left name is its own paragraph and cannot
// pull what is drawn around it. Its accessible name is its text, as a label's.
class QtWrappingLabel final : public QLabel {
    Q_OBJECT
public:
    explicit QtWrappingLabel(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lines of the text at this width; the height they take.
    int layOut(QTextLayout& layout, int width) const;
    int horizontalMargins() const; // contents margins and margin(), left and right
};

} // namespace korvane::platform
