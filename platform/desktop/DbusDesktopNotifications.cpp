#include "platform/desktop/DbusDesktopNotifications.h"

#include "platform/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace korvane::platform {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString defaultAction = QStringLiteral("default");

} // namespace

DbusDesktopNotifications::DbusDesktopNotifications(std::function<QDBusConnection()> connect, QString desktopId)
    : connect_(std::move(connect))
    , desktopId_(std::move(desktopId))
{
}

bool DbusDesktopNotifications::connectOnce()
{
    if (bus_)
        return bus_->isConnected();
    bus_ = connect_();
    if (!bus_->isConnected()) {
        qCInfo(lcPlatform) << "no session bus, so no desktop notifications:" << bus_->lastError().message();
        return false;
    }
    bus_->connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    bus_->connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
    auto* watcher = new QDBusPendingCallWatcher(
        bus_->asyncCall(QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"))),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QStringList> reply = *finished;
        // Without an answer the body is escaped: most servers read markup.
        bodyMarkup_ = reply.isError() || reply.value().contains(QStringLiteral("body-markup"));
        for (auto& waiting : std::exchange(waiting_, {}))
            send(waiting.summary, waiting.body, std::move(waiting.activated));
    });
    return true;
}

DbusDesktopNotifications::~DbusDesktopNotifications() = default;

void DbusDesktopNotifications::Show(const QString& summary, const QString& body, std::function<void()> activated)
{
    if (!connectOnce()) {
        qCInfo(lcPlatform) << "no session bus: not shown:" << summary;
        return;
    }
    if (!bodyMarkup_) {
        waiting_.push_back({summary, body, std::move(activated)});
        return;
    }
    send(summary, body, std::move(activated));
}

void DbusDesktopNotifications::send(const QString& summary, const QString& body, std::function<void()> activated)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), desktopId_}};
    call << QStringLiteral("korvane") << uint{0} << desktopId_ << summary << (*bodyMarkup_ ? body.toHtmlEscaped() : body)
         << QStringList{defaultAction, summary} << hints << int{-1};
    auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, summary, activated = std::move(activated)](QDBusPendingCallWatcher* finished) mutable {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isError()) {
                    qCInfo(lcPlatform) << "no notification server answered, not shown:" << summary << ":"
                                       << reply.error().name() << reply.error().message();
                    return;
                }
                shown_[reply.value()] = std::move(activated);
            });
}

void DbusDesktopNotifications::onActionInvoked(uint id, const QString& actionKey)
{
    if (actionKey != defaultAction)
        return;
    auto found = shown_.find(id);
    if (found == shown_.end())
        return;
    auto activated = std::move(found->second);
    shown_.erase(found);
    if (activated)
        activated();
}

void DbusDesktopNotifications::onNotificationClosed(uint id, uint /*reason*/)
{
    // The server closes an activated one too, after ActionInvoked.
    shown_.erase(id);
}

} // namespace korvane::platform
