#include "platform/qt/QtButton.h"

#include "platform/qt/QtEnterPresses.h"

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

} // namespace korvane::platform
