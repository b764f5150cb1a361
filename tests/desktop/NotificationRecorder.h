#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantList>

#include <mutex>
#include <vector>

// A notification server that records each Notify call and can say a
// notification was activated. Answers on the bus's thread.
class NotificationRecorder final : public QDBusVirtualObject {
public:
    // Owns org.freedesktop.Notifications on its own connection to `address`.
    NotificationRecorder(const QString& address, QStringList capabilities);
    ~NotificationRecorder() override;

    bool registered() const { return registered_; }
    std::vector<QVariantList> calls() const;

    void activate(uint id, const QString& actionKey);
    void close(uint id);

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

private:
    QDBusConnection connection_;
    QStringList capabilities_;
    bool registered_ = false;
    mutable std::mutex mutex_;
    std::vector<QVariantList> calls_;
};
