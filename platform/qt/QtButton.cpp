#include "platform/qt/QtButton.h"

#include "platform/qt/QtEnterPresses.h"

#include <QAbstractButton>

#include <utility>

namespace korvane::platform {

QtButton::QtButton(QAbstractButton& button) : button_(button)
{
    pressOnEnter(button_);
}

void QtButton::SetClick(std::function<void()> handler)
{
    click_.set(button_, std::move(handler));
}

void QtButton::SetKeys(const ControlKeys& keys)
{
    keys_.set(button_, keys, [this] { button_.click(); });
}

} // namespace korvane::platform
