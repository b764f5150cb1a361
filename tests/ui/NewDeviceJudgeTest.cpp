#include "ui/NewDeviceJudge.h"

#include "tests/fakes/FakeDesktopNotifications.h"
#include "tests/ui/HistoryPageRig.h"
#include "ui/NewDeviceNotices.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace korvane::tests {
namespace {

const QString Hall = QStringLiteral("tamble<Hall>z");

TEST(NewDeviceJudge, TellsOfTheDevicesNewOnTheSiteOrWithoutAHistoryThatReadsItOfThoseNewToTheRun)
{
    enum class History { Off, Reading, NotYetOpen, NotReading };
    struct Case {
        History history;
        QString body;
        const char* reason;
    };
    const Case cases[] = {
        {History::Off, QStringLiteral("Hall (10.77.0.10)\nHall (10.77.0.11)"), "no history: every device new to the run"},
        {History::Reading, QStringLiteral("Hall (10.77.0.11)"), "the history knows .10 from before"},
        {History::NotYetOpen, QString(), "the history tells once it is open"},
        {History::NotReading, QStringLiteral("Hall (10.77.0.10)\nHall (10.77.0.11)"),
         "a history that cannot read never tells"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        HistoryPageRig rig;
        fakes::FakeDesktopNotifications notifications;
        ui::NewDeviceNotices notices(notifications, [] { return false; }, [](const QString&) {});
        ui::NewDeviceJudge judge(rig.page->HistoryLink(), c.history != History::Off, notices);
        rig.page->SetEvents({.searchStarted = [&] { notices.searchStarted(); },
                             .deviceAdded = [&](const auto& device) { judge.deviceAdded(device); },
                             .searchEnded = [&] { notices.searchEnded(QString()); },
                             .exportRequested = {},
                             .newOnSite = [&](const auto& device) { judge.newOnSite(device); }});
        platform::KnownDevice before;
        before.id = 7;
        before.mac = HistoryPageRig::macOf(10);
        before.address = QStringLiteral("10.77.0.10");
        before.interfaceName = QStringLiteral("eth1");
        rig.history.devices.devices = {before};
        if (c.history == History::Reading || c.history == History::NotReading)
            rig.attach();
        if (c.history == History::NotReading)
            rig.history.changeState({platform::HistoryState::Kind::Failed, {}, QStringLiteral("test")});
        rig.search([&] {
            rig.answer("10.77.0.10", Hall);
            rig.answer("10.77.0.11", Hall);
        });
        ASSERT_EQ(notifications.shown.size(), c.body.isEmpty() ? 0u : 1u);
        if (!c.body.isEmpty()) {
            EXPECT_EQ(notifications.shown[0].body, c.body);
        }
    }
}

} // namespace
} // namespace korvane::tests
