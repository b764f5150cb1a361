#include "platform/desktop/DbusDesktopNotifications.h"

#include "ui/NewDeviceNotices.h"

#include "EventWait.h"
#include "NotificationRecorder.h"
#include "PrivateSessionBus.h"

#include <QDBusArgument>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace korvane::platform;
using namespace std::chrono_literals;

namespace {

std::mutex logMutex;
QStringList logged;
QtMessageHandler previousHandler = nullptr;

void recordLog(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    {
        std::lock_guard lock(logMutex);
        logged << QString::fromLatin1(context.category) + QStringLiteral(": ") + text;
    }
    previousHandler(type, context, text);
}

bool loggedContaining(const QString& part)
{
    std::lock_guard lock(logMutex);
    return std::ranges::any_of(logged, [&](const QString& line) { return line.contains(part); });
}

const QString desktopId = QStringLiteral("org.korvane.Korvane");

std::function<QDBusConnection()> connect(const QString& address)
{
    return [address] { return QDBusConnection::connectToBus(address, QStringLiteral("korvane-notifications")); };
}

class DbusDesktopNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        previousHandler = qInstallMessageHandler(recordLog);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previousHandler);
        QDBusConnection::disconnectFromBus(QStringLiteral("korvane-notifications"));
    }

    PrivateSessionBus bus;
};

TEST_F(DbusDesktopNotificationsTest, SendsOneNotifyNamingTheAppItsIconAndADefaultAction)
{
    NotificationRecorder server(bus.address(), {QStringLiteral("actions"), QStringLiteral("body")});
    ASSERT_TRUE(server.registered());
    DbusDesktopNotifications notifications(connect(bus.address()), desktopId);
    int activated = 0;
    notifications.Show(QStringLiteral("3 thiết bị mới trên Kho"), QStringLiteral("a <b>&c</b>"), [&] { ++activated; });
    ASSERT_TRUE(waitFor([&] { return server.calls().size() == 1; }));

    const QVariantList call = server.calls().front();
    ASSERT_EQ(call.size(), 8);
    EXPECT_EQ(call[0].toString(), QStringLiteral("korvane"));
    EXPECT_EQ(call[1].toUInt(), 0u);
    EXPECT_EQ(call[2].toString(), desktopId);
    EXPECT_EQ(call[3].toString(), QStringLiteral("3 thiết bị mới trên Kho"));
    EXPECT_EQ(call[4].toString(), QStringLiteral("a <b>&c</b>")) << "a server without markup shows text as sent";
    EXPECT_EQ(call[5].toStringList().value(0), QStringLiteral("default"));
    const QVariantMap hints = qdbus_cast<QVariantMap>(call[6]);
    EXPECT_EQ(hints.value(QStringLiteral("desktop-entry")).toString(), desktopId);
    EXPECT_EQ(call[7].toInt(), -1);
    EXPECT_EQ(activated, 0);
}

TEST_F(DbusDesktopNotificationsTest, EscapesTheBodyForAServerThatReadsMarkup)
{
    NotificationRecorder server(bus.address(), {QStringLiteral("actions"), QStringLiteral("body-markup")});
    ASSERT_TRUE(server.registered());
    DbusDesktopNotifications notifications(connect(bus.address()), desktopId);
    notifications.Show(QStringLiteral("s"), QStringLiteral("<a href=\"x\">&</a>"), {});
    ASSERT_TRUE(waitFor([&] { return server.calls().size() == 1; }));
    EXPECT_EQ(server.calls().front()[4].toString(), QStringLiteral("&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;"));
}

TEST_F(DbusDesktopNotificationsTest, RunsTheActivationOnceForItsOwnNotificationAndDefaultAction)
{
    NotificationRecorder server(bus.address(), {QStringLiteral("actions")});
    ASSERT_TRUE(server.registered());
    DbusDesktopNotifications notifications(connect(bus.address()), desktopId);
    int first = 0;
    int second = 0;
    notifications.Show(QStringLiteral("one"), {}, [&] { ++first; });
    notifications.Show(QStringLiteral("two"), {}, [&] { ++second; });
    ASSERT_TRUE(waitFor([&] { return server.calls().size() == 2; }));
    // The server's signals come after its replies, in the order it sent them.

    server.activate(2, QStringLiteral("other")); // not the default action
    server.activate(7, QStringLiteral("default")); // no such notification
    server.activate(2, QStringLiteral("default"));
    server.activate(2, QStringLiteral("default")); // the same again
    ASSERT_TRUE(waitFor([&] { return second > 0; }));
    server.close(1);
    server.activate(1, QStringLiteral("default")); // closed before
    server.activate(2, QStringLiteral("default"));
    // Every signal before it has come when the third's activation has.
    bool third = false;
    notifications.Show(QStringLiteral("three"), {}, [&] { third = true; });
    ASSERT_TRUE(waitFor([&] { return server.calls().size() == 3; }));
    server.activate(3, QStringLiteral("default"));
    ASSERT_TRUE(waitFor([&] { return third; }));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(DbusDesktopNotificationsTest, ThreeNewDevicesOfASearchReachTheServerAsOneNotificationThatSelectsTheFirst)
{
    NotificationRecorder server(bus.address(), {QStringLiteral("actions"), QStringLiteral("body")});
    ASSERT_TRUE(server.registered());
    DbusDesktopNotifications notifications(connect(bus.address()), desktopId);
    std::vector<QString> selected;
    korvane::ui::NewDeviceNotices notices(notifications, [] { return false; },
                                          [&](const QString& address) { selected.push_back(address); });
    notices.searchStarted();
    notices.newDeviceAppeared(QStringLiteral("10.0.0.2"), QStringLiteral("W10-a"));
    notices.newDeviceAppeared(QStringLiteral("10.0.0.3"), QStringLiteral("W10-b"));
    notices.newDeviceAppeared(QStringLiteral("10.0.0.4"), QStringLiteral("W10-c"));
    notices.searchEnded(QStringLiteral("Kho"));
    // A second, empty search must not add one.
    notices.searchStarted();
    notices.searchEnded(QStringLiteral("Kho"));

    ASSERT_TRUE(waitFor([&] { return !server.calls().empty(); }));
    server.activate(1, QStringLiteral("default"));
    ASSERT_TRUE(waitFor([&] { return !selected.empty(); }));
    ASSERT_EQ(server.calls().size(), 1u);
    EXPECT_EQ(server.calls().front()[3].toString(), QStringLiteral("3 thiết bị mới trên Kho"));
    EXPECT_EQ(selected, std::vector<QString>{QStringLiteral("10.0.0.2")});
}

TEST_F(DbusDesktopNotificationsTest, WithoutAServerOnlyLogs)
{
    DbusDesktopNotifications notifications(connect(bus.address()), desktopId);
    bool activated = false;
    notifications.Show(QStringLiteral("3 thiết bị mới trên Kho"), {}, [&] { activated = true; });
    EXPECT_TRUE(waitFor([] { return loggedContaining(QStringLiteral("korvane.platform: no notification server")); }));
    EXPECT_FALSE(activated);
}

TEST_F(DbusDesktopNotificationsTest, WithoutABusOnlyLogs)
{
    DbusDesktopNotifications notifications(connect(QStringLiteral("unix:path=/nonexistent/bus")), desktopId);
    notifications.Show(QStringLiteral("s"), {}, {});
    EXPECT_TRUE(loggedContaining(QStringLiteral("korvane.platform: no session bus")));
}

} // namespace
