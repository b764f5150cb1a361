#pragma once

#include "platform/DesktopNotifications.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace korvane::platform {

// Notifications through org.freedesktop.Notifications on a D-Bus connection
// (the session bus in the application), made at the first notification so
// that a run that shows none neither connects nor starts a server. Each is
// sent with an asynchronous call, so a slow or missing server never holds the
// UI thread; activation arrives as the server's ActionInvoked signal for the
// "default" action.
class DbusDesktopNotifications final : public QObject, public DesktopNotifications {
    Q_OBJECT
public:
    // `desktopId` names the icon and the desktop entry ("org.korvane.Korvane").
    DbusDesktopNotifications(std::function<QDBusConnection()> connect, QString desktopId);
    ~DbusDesktopNotifications() override;

    void Show(const QString& summary, const QString& body, std::function<void()> activated) override;

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    std::function<QDBusConnection()> connect_;
    std::optional<QDBusConnection> bus_;
    QString desktopId_;
    std::map<uint, std::function<void()>> shown_;
    bool connectOnce();
    void send(const QString& summary, const QString& body, std::function<void()> activated);

    struct Waiting {
        QString summary;
        QString body;
        std::function<void()> activated;
    };

    // A server with body markup would read network text as markup, so the
    // body is escaped for it. Unknown until the server tells its
    // capabilities; what is shown before waits for that.
    std::optional<bool> bodyMarkup_;
    std::vector<Waiting> waiting_;
};

} // namespace korvane::platform
