#include "platform/qt/QtAppBarToggleButton.h"

#include "platform/qt/QtEnterPresses.h"

#include <QToolButton>

#include <utility>

namespace korvane::platform {

QtAppBarToggleButton::QtAppBarToggleButton(QToolButton& button)
    : button_(button)
{
    button_.setCheckable(false);
    pressOnEnter(button_);
}

void QtAppBarToggleButton::SetClick(std::function<void()> handler)
{
    click_.set(button_, std::move(handler));
}

void QtAppBarToggleButton::SetKeys(const ControlKeys& keys)
{
    keys_.set(button_, keys, [this] { button_.click(); });
}

} // namespace korvane::platform
