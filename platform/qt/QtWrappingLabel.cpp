#include "platform/qt/QtWrappingLabel.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace korvane::platform {

QtWrappingLabel::QtWrappingLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int QtWrappingLabel::horizontalMargins() const
{
    return contentsMargins().left() + contentsMargins().right() + 2 * margin();
}

int QtWrappingLabel::layOut(QTextLayout& layout, int width) const
{
    // A text layout aligns visually: a right-to-left paragraph starts at the right.
    const bool rightToLeft = text().isRightToLeft();
    QTextOption option(rightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.setFont(font());
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return std::max(static_cast<int>(std::ceil(height)), fontMetrics().height());
}

bool QtWrappingLabel::hasHeightForWidth() const
{
    return true;
}

int QtWrappingLabel::heightForWidth(int width) const
{
    QTextLayout layout(text());
    const QMargins m = contentsMargins();
    return layOut(layout, width - horizontalMargins()) + m.top() + m.bottom() + 2 * margin();
}

QSize QtWrappingLabel::sizeHint() const
{
    // The text on one line, up to a comfortable reading width; wrapped beyond.
    constexpr int ReadingWidth = 60; // average characters
    const QFontMetrics metrics = fontMetrics();
    const int width =
        std::min(metrics.horizontalAdvance(text()), metrics.averageCharWidth() * ReadingWidth) + horizontalMargins();
    return {width, heightForWidth(width)};
}

QSize QtWrappingLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    return {horizontalMargins(), fontMetrics().height() + m.top() + m.bottom() + 2 * margin()};
}

void QtWrappingLabel::paintEvent(QPaintEvent*)
{
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QTextLayout layout(text());
    layOut(layout, area.width());
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole()));
    layout.draw(&painter, area.topLeft());
}

} // namespace korvane::platform
