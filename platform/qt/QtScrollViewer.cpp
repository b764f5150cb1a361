#include "platform/qt/QtScrollViewer.h"

#include <QWidget>

namespace korvane::platform {

QtScrollViewer::QtScrollViewer(QWidget& panel) : panel_(panel) {}

void QtScrollViewer::SetVisibility(Visibility visibility)
{
    // A hidden widget takes no room in its layout, as Collapsed asks.
    panel_.setHidden(visibility == Visibility::Collapsed);
}

Visibility QtScrollViewer::GetVisibility() const
{
    return panel_.isHidden() ? Visibility::Collapsed : Visibility::Visible;
}

} // namespace korvane::platform
