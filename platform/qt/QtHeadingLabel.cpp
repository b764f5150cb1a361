#include "platform/qt/QtHeadingLabel.h"

#include <QApplication>

#include <cmath>

namespace korvane::platform {

QtHeadingLabel::QtHeadingLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    followDesktopFont();
    // The widgets' own propagation would keep the size set here.
    connect(qApp, &QGuiApplication::fontChanged, this, &QtHeadingLabel::followDesktopFont);
}

void QtHeadingLabel::followDesktopFont()
{
    QFont heading = QApplication::font(this);
    // A desktop may give its font in pixels rather than points.
    if (heading.pointSizeF() > 0)
        heading.setPointSizeF(heading.pointSizeF() * HeadingScale);
    else
        heading.setPixelSize(static_cast<int>(std::lround(heading.pixelSize() * HeadingScale)));
    heading.setBold(true);
    setFont(heading);
}

} // namespace korvane::platform
