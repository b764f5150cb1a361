#include "platform/qt/QtClickConnection.h"

#include <QAbstractButton>

#include <utility>

namespace korvane::platform {

QtClickConnection::~QtClickConnection()
{
    QObject::disconnect(click_);
}

void QtClickConnection::set(QAbstractButton& button, std::function<void()> handler)
{
    QObject::disconnect(click_);
    if (!handler)
        return;
    click_ = QObject::connect(&button, &QAbstractButton::clicked, [handler = std::move(handler)] { handler(); });
}

} // namespace korvane::platform
