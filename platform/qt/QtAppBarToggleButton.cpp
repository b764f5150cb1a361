#include "platform/qt/QtAppBarToggleButton.h"

#include <QToolButton>

namespace korvane::platform {

QtAppBarToggleButton::QtAppBarToggleButton(QToolButton& button) : button_(button) {}

QtAppBarToggleButton::~QtAppBarToggleButton()
{
    QObject::disconnect(click_);
}

void QtAppBarToggleButton::SetClick(std::function<void()> handler)
{
    QObject::disconnect(click_);
    if (!handler)
        return;
    click_ = QObject::connect(&button_, &QToolButton::clicked, [handler = std::move(handler)] { handler(); });
}

} // namespace korvane::platform
