#include "platform/qt/QtApplicationView.h"

#include <QWidget>

namespace korvane::platform {

QtApplicationView::QtApplicationView(QWidget& window) : window_(window) {}

bool QtApplicationView::IsFullScreenMode() const
{
    return window_.isFullScreen();
}

bool QtApplicationView::TryEnterFullScreenMode()
{
    window_.showFullScreen();
    return window_.isFullScreen();
}

void QtApplicationView::ExitFullScreenMode()
{
    window_.showNormal();
}

void QtApplicationView::TryConsolidate()
{
    window_.close();
}

} // namespace korvane::platform
