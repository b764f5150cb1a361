#include "platform/qt/QtFocusRingStyle.h"

#include "platform/qt/QtTextContrast.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace korvane::platform {

namespace {

QStyle* styleNamed(const QString& key)
{
    return key.isEmpty() ? nullptr : QStyleFactory::create(key);
}

// The ring, then a band of the window's colour inside it: the ring touches
// only that colour, whatever the style paints the control's face with.
void drawRing(QPainter& painter, const QRect& rect, const QPalette& palette, QPalette::ColorGroup group)
{
    constexpr int w = QtFocusRingStyle::RingWidth;
    if (rect.width() <= 2 * QtFocusRingStyle::EdgeWidth || rect.height() <= 2 * QtFocusRingStyle::EdgeWidth)
        return;
    const auto frame = [&painter](const QRect& outer, int width, const QColor& colour) {
        painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), width), colour);
        painter.fillRect(QRect(outer.left(), outer.bottom() - width + 1, outer.width(), width), colour);
        painter.fillRect(QRect(outer.left(), outer.top() + width, width, outer.height() - 2 * width), colour);
        painter.fillRect(QRect(outer.right() - width + 1, outer.top() + width, width, outer.height() - 2 * width),
                         colour);
    };
    painter.save();
    frame(rect, w, focusRingColour(palette, group, {QPalette::Window}));
    frame(rect.adjusted(w, w, -w, -w), QtFocusRingStyle::EdgeWidth - w, palette.color(group, QPalette::Window));
    painter.restore();
}

} // namespace

QtFocusRingStyle::QtFocusRingStyle(const QString& key) : QProxyStyle(styleNamed(key)) {}

void QtFocusRingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    // Focus reached from the keyboard, as styles show it.
    const auto focused = State_HasFocus | State_KeyboardFocusChange;
    if (!option || !painter || (option->state & focused) != focused)
        return;
    const auto group = (option->state & State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    const bool scrollArea = qobject_cast<const QAbstractScrollArea*>(widget) != nullptr;
    if (element == PE_PanelButtonCommand || element == PE_PanelButtonTool || element == PE_FrameLineEdit
        || (element == PE_Frame && scrollArea))
        drawRing(*painter, option->rect, option->palette, group);
}

int QtFocusRingStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    const int base = QProxyStyle::pixelMetric(metric, option, widget);
    // A scroll area's frame is its edge: wide enough for the whole ring, which
    // its contents would otherwise cover.
    if (metric == PM_DefaultFrameWidth && qobject_cast<const QAbstractScrollArea*>(widget))
        return std::max(base, EdgeWidth);
    return base;
}

} // namespace korvane::platform
