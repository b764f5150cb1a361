#include "platform/qt/QtDeviceItemDelegate.h"

#include "platform/qt/QtDeviceListModel.h"
#include "platform/qt/QtTextContrast.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextOption>

namespace korvane::platform {

namespace {

constexpr int Padding = 8;
constexpr int LineGap = 2;
constexpr int FocusWidth = 2;

QFont titleFont(const QFont& base)
{
    QFont font = base;
    font.setBold(true);
    return font;
}

// One line, elided to the width, laid out in its own direction: a
// right-to-left name is a paragraph of its own and cannot pull the other line.
void drawLine(QPainter* painter, const QRect& rect, const QString& text, const QFontMetrics& metrics)
{
    const QString shown = metrics.elidedText(text, Qt::ElideRight, rect.width());
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    painter->drawText(QRectF(rect), shown, option);
}

} // namespace

QtDeviceItemDelegate::QtDeviceItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void QtDeviceItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem panel = option;
    initStyleOption(&panel, index);
    panel.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &panel, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const auto group = (option.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    QRect text = option.rect.adjusted(Padding, Padding, -Padding, -Padding);
    const QFont title = titleFont(option.font);
    const QFontMetrics titleMetrics(title);
    const QFontMetrics detailMetrics(option.font);

    painter->save();
    if (headsSection(index)) {
        const QRect heading(text.left(), text.top(), text.width(), titleMetrics.height());
        painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(title);
        drawLine(painter, heading, index.data(QtDeviceListModel::SectionRole).toString(), titleMetrics);
        text.setTop(heading.bottom() + 1 + Padding);
    }
    const bool absent = index.data(QtDeviceListModel::AbsentRole).toBool();
    painter->setPen(selected ? option.palette.color(group, QPalette::HighlightedText)
                    : absent ? secondaryTextColour(option.palette, group)
                             : option.palette.color(group, QPalette::Text));
    painter->setFont(title);
    const QRect titleRect(text.left(), text.top(), text.width(), titleMetrics.height());
    drawLine(painter, titleRect, index.data(Qt::DisplayRole).toString(), titleMetrics);

    // A device that did not answer the latest search reads dimmer still.
    const bool stale = absent || index.data(QtDeviceListModel::StaleRole).toBool();
    if (!selected)
        painter->setPen(stale ? faintTextColour(option.palette, group) : secondaryTextColour(option.palette, group));
    painter->setFont(option.font);
    const QRect detailRect(text.left(), titleRect.bottom() + 1 + LineGap, text.width(), detailMetrics.height());
    drawLine(painter, detailRect, index.data(QtDeviceListModel::DetailLineRole).toString(), detailMetrics);

    // The keyboard's place in the list, whatever the style draws for it.
    if (option.state & QStyle::State_HasFocus) {
        QPen focus(selected ? focusRingColour(option.palette, group, {QPalette::Highlight}, QPalette::HighlightedText)
                            : focusRingColour(option.palette, group, {QPalette::Base, QPalette::AlternateBase}));
        focus.setWidth(FocusWidth);
        painter->setPen(focus);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option.rect.adjusted(FocusWidth / 2, FocusWidth / 2, -FocusWidth, -FocusWidth));
    }
    painter->restore();
}

bool QtDeviceItemDelegate::headsSection(const QModelIndex& index)
{
    if (!index.data(QtDeviceListModel::AbsentRole).toBool())
        return false;
    return index.row() == 0 || !index.siblingAtRow(index.row() - 1).data(QtDeviceListModel::AbsentRole).toBool();
}

QSize QtDeviceItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int titleHeight = QFontMetrics(titleFont(option.font)).height();
    int height = titleHeight + LineGap + QFontMetrics(option.font).height();
    if (headsSection(index))
        height += titleHeight + Padding;
    return {option.rect.width() > 0 ? option.rect.width() : 200, height + 2 * Padding};
}

} // namespace korvane::platform
