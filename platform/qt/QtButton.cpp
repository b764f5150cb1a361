#include "platform/qt/QtButton.h"

#include <QAbstractButton>

namespace korvane::platform {

QtButton::QtButton(QAbstractButton& button) : button_(button) {}

QtButton::~QtButton()
{
    QObject::disconnect(click_);
}

void QtButton::SetClick(std::function<void()> handler)
{
    QObject::disconnect(click_);
    if (!handler)
        return;
    click_ = QObject::connect(&button_, &QAbstractButton::clicked, [handler = std::move(handler)] { handler(); });
}

} // namespace korvane::platform
