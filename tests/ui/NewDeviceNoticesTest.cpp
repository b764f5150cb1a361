#include "ui/NewDeviceNotices.h"

#include "tests/fakes/FakeDesktopNotifications.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

using namespace korvane;

namespace {

class NewDeviceNoticesTest : public ::testing::Test {
protected:
    fakes::FakeDesktopNotifications notifications;
    bool active = false;
    std::vector<QString> shownDevices;
    ui::NewDeviceNotices notices{notifications, [this] { return active; },
                                 [this](const QString& address) { shownDevices.push_back(address); }};
};

TEST_F(NewDeviceNoticesTest, TellsTheNewDevicesOfOneSearchInOneNotificationThatShowsTheFirst)
{
    notices.searchStarted();
    notices.newDeviceAppeared(QStringLiteral("10.0.0.7"), QStringLiteral("W10-kho"));
    notices.newDeviceAppeared(QStringLiteral("10.0.0.3"), QStringLiteral("W10-<b>"));
    notices.newDeviceAppeared(QStringLiteral("10.0.0.7"), QStringLiteral("W10-kho")); // answered again
    notices.newDeviceAppeared(QStringLiteral("10.0.0.9"), QStringLiteral("W10\u202Eevil"));
    EXPECT_TRUE(notifications.shown.empty()) << "nothing before the search ends";
    notices.searchEnded(QStringLiteral("Kho"));

    ASSERT_EQ(notifications.shown.size(), 1u);
    EXPECT_EQ(notifications.shown[0].summary, QStringLiteral("3 thiết bị mới trên Kho"));
    EXPECT_EQ(notifications.shown[0].body,
              QStringLiteral("W10-kho (10.0.0.7)\nW10-<b> (10.0.0.3)\nW10evil (10.0.0.9)"))
        << "names go through the display rules";
    notifications.shown[0].activated();
    EXPECT_EQ(shownDevices, std::vector<QString>{QStringLiteral("10.0.0.7")});
}

TEST_F(NewDeviceNoticesTest, AFloodNamesFiveCutShortAndCountsTheRest)
{
    notices.searchStarted();
    const QString longName = QStringLiteral("W10-") + QString(58, QLatin1Char('x')) + QStringLiteral("😀tail");
    notices.newDeviceAppeared(QStringLiteral("10.0.0.1"), longName);
    for (int i = 2; i <= 5000; ++i)
        notices.newDeviceAppeared(QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256), QString(2000, QLatin1Char('n')));
    notices.searchEnded(QStringLiteral("Kho"));

    ASSERT_EQ(notifications.shown.size(), 1u);
    EXPECT_EQ(notifications.shown[0].summary, QStringLiteral("5000 thiết bị mới trên Kho"));
    const QStringList lines = notifications.shown[0].body.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("W10-") + QString(58, QLatin1Char('x')) + QStringLiteral("… (10.0.0.1)"))
        << "at most 64 with the ellipsis, never half of the emoji";
    EXPECT_EQ(lines[4], QString(63, QLatin1Char('n')) + QStringLiteral("… (10.0.0.5)"));
    EXPECT_EQ(lines[5], QStringLiteral("và 4995 thiết bị khác"));
}

TEST_F(NewDeviceNoticesTest, TellsNothingOfDevicesThatAppearWhileTheWindowIsActive)
{
    notices.searchStarted();
    active = true;
    notices.newDeviceAppeared(QStringLiteral("10.0.0.1"), QStringLiteral("W10-a"));
    active = false;
    notices.newDeviceAppeared(QStringLiteral("10.0.0.2"), QStringLiteral("W10-b"));
    notices.searchEnded(QStringLiteral("Kho"));
    active = true;
    notices.searchStarted();
    notices.newDeviceAppeared(QStringLiteral("10.0.0.3"), QStringLiteral("W10-c"));
    notices.searchEnded(QStringLiteral("Kho"));

    ASSERT_EQ(notifications.shown.size(), 1u);
    EXPECT_EQ(notifications.shown[0].summary, QStringLiteral("1 thiết bị mới trên Kho"));
}

TEST_F(NewDeviceNoticesTest, EachSearchCountsItsOwnAndASearchWithoutNewDevicesTellsNothing)
{
    notices.searchStarted();
    notices.newDeviceAppeared(QStringLiteral("10.0.0.1"), QStringLiteral("W10-a"));
    notices.newDeviceAppeared(QStringLiteral("10.0.0.2"), QStringLiteral("W10-b"));
    notices.searchEnded(QStringLiteral("Kho"));
    notices.searchStarted();
    notices.searchEnded(QStringLiteral("Kho"));
    notices.searchStarted();
    notices.newDeviceAppeared(QStringLiteral("10.0.0.1"), QStringLiteral("W10-a"));
    notices.searchEnded(QString());

    ASSERT_EQ(notifications.shown.size(), 2u);
    EXPECT_EQ(notifications.shown[0].summary, QStringLiteral("2 thiết bị mới trên Kho"));
    EXPECT_EQ(notifications.shown[1].summary, QStringLiteral("1 thiết bị mới")) << "an unnamed site is left out";
}

} // namespace
