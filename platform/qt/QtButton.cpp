#include "platform/qt/QtButton.h"

#include <utility>

namespace korvane::platform {

QtButton::QtButton(QAbstractButton& button) : button_(button) {}

void QtButton::SetClick(std::function<void()> handler)
{
    click_.set(button_, std::move(handler));
}

} // namespace korvane::platform
