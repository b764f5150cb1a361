// Each network text is laid out in its own direction where it is drawn: a
// right-to-left name is a paragraph of its own, starting at the right, and a
// left-to-right one at the left, whatever the window's direction.

#include "platform/qt/QtDeviceItemDelegate.h"
#include "platform/qt/QtDeviceListModel.h"
#include "platform/qt/QtWrappingLabel.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

using namespace korvane::platform;

namespace {

constexpr int Width = 400;

// The leftmost and rightmost columns holding ink within rows [top, bottom).
std::optional<std::pair<int, int>> inkColumns(const QImage& image, int top, int bottom)
{
    std::optional<std::pair<int, int>> span;
    for (int y = top; y < bottom && y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) >= 200) // background, or the faintest edge of a glyph
                continue;
            if (!span)
                span = std::pair{x, x};
            span->first = std::min(span->first, x);
            span->second = std::max(span->second, x);
        }
    }
    return span;
}

struct DirectionCase {
    const char* why;
    QString text;
    bool fromTheRight;
};

const DirectionCase Cases[] = {
    {"a left-to-right name starts at the left", QStringLiteral("tamble hall"), false},
    {"a Hebrew name starts at the right",
     QString::fromUtf16(u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"), true},
    {"an Arabic name starts at the right", QString::fromUtf16(u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0643"), true},
    {"a name that starts left-to-right keeps that direction",
     QString::fromUtf16(u"tamble \u05E9\u05DC\u05D5\u05DD"), false},
};

void expectSide(const std::optional<std::pair<int, int>>& ink, bool fromTheRight)
{
    ASSERT_TRUE(ink.has_value()) << "nothing drawn";
    const int leftGap = ink->first;
    const int rightGap = Width - 1 - ink->second;
    if (fromTheRight)
        EXPECT_LT(rightGap, leftGap) << "ink " << ink->first << ".." << ink->second;
    else
        EXPECT_LT(leftGap, rightGap) << "ink " << ink->first << ".." << ink->second;
}

QPalette plain()
{
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, Qt::white);
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::black);
    return palette;
}

} // namespace

TEST(TextDirection, TheListRowDrawsEachNameInItsOwnDirection)
{
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.why);
        QStandardItemModel model(1, 1);
        model.setData(model.index(0, 0), c.text, Qt::DisplayRole);
        model.setData(model.index(0, 0), QStringLiteral("10.0.0.2"), QtDeviceListModel::DetailLineRole);
        QtDeviceItemDelegate delegate;
        QStyleOptionViewItem option;
        option.palette = plain();
        option.state = QStyle::State_Enabled;
        option.direction = Qt::LeftToRight;
        option.rect = QRect(0, 0, Width, 100);
        const QSize size = delegate.sizeHint(option, model.index(0, 0));
        option.rect = QRect(QPoint(0, 0), QSize(Width, size.height()));
        QImage image(option.rect.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0, 0));
        painter.end();
        // The title is the upper half of the row; the address below keeps its own side.
        expectSide(inkColumns(image, 0, size.height() / 2), c.fromTheRight);
        expectSide(inkColumns(image, size.height() / 2, size.height()), false);
    }
}

TEST(TextDirection, ThePanelsValueLabelLaysOutItsTextInItsOwnDirection)
{
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.why);
        QtWrappingLabel label;
        label.setPalette(plain());
        label.setText(c.text);
        label.resize(Width, label.heightForWidth(Width));
        QImage image(label.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        label.render(&image);
        expectSide(inkColumns(image, 0, image.height()), c.fromTheRight);
    }
}
