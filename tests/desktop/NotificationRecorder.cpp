#include "NotificationRecorder.h"

#include <QDBusMessage>

namespace {
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

NotificationRecorder::NotificationRecorder(const QString& address, QStringList capabilities)
    : connection_(QDBusConnection::connectToBus(address, QStringLiteral("notification-recorder")))
    , capabilities_(std::move(capabilities))
{
    registered_ = connection_.registerVirtualObject(path, this)
        && connection_.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

NotificationRecorder::~NotificationRecorder()
{
    connection_.unregisterObject(path);
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-recorder"));
}

std::vector<QVariantList> NotificationRecorder::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

void NotificationRecorder::activate(uint id, const QString& actionKey)
{
    connection_.send(QDBusMessage::createSignal(path, interface, QStringLiteral("ActionInvoked")) << id << actionKey);
}

void NotificationRecorder::close(uint id)
{
    connection_.send(QDBusMessage::createSignal(path, interface, QStringLiteral("NotificationClosed")) << id << uint{2});
}

bool NotificationRecorder::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.member() == QStringLiteral("GetCapabilities"))
        return connection.send(message.createReply(QVariant(capabilities_)));
    if (message.member() != QStringLiteral("Notify"))
        return false;
    uint id = 0;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(message.arguments());
        id = static_cast<uint>(calls_.size());
    }
    return connection.send(message.createReply(QVariant(id)));
}

QString NotificationRecorder::introspect(const QString&) const
{
    return {};
}
