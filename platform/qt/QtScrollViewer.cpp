#include "platform/qt/QtScrollViewer.h"

#include <QScrollArea>

namespace korvane::platform {

QtScrollViewer::QtScrollViewer(QScrollArea& area, QWidget* footer) : area_(area), footer_(footer) {}

void QtScrollViewer::SetVisibility(Visibility visibility)
{
    // A hidden widget takes no room in its layout, as Collapsed asks.
    area_.setHidden(visibility == Visibility::Collapsed);
    if (footer_)
        footer_->setHidden(visibility == Visibility::Collapsed);
}

Visibility QtScrollViewer::GetVisibility() const
{
    return area_.isHidden() ? Visibility::Collapsed : Visibility::Visible;
}

} // namespace korvane::platform
