#include "ui/StatusLine.h"

#include "tests/fakes/FakeClock.h"
#include "tests/ui/FakePageHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace korvane::tests {
namespace {

using namespace std::chrono_literals;
using KeServices::Common::PingReport;
using KeServices::Common::PortHolder;
using ui::StatusLine;
using ui::UpdateCheckResult;
using Outcome = PingReport::Outcome;

struct Rig {
    Rig() { status.SetLabel(&label); }

    fakes::FakeClock clock;
    FakeTextBlock label;
    StatusLine status{clock};
};

using Step = std::function<void(Rig&)>;

Step started()
{
    return [](Rig& rig) { rig.status.pingStarted(); };
}

Step finished(PingReport report)
{
    return [report](Rig& rig) { rig.status.pingFinished(report); };
}

PingReport sent(int interfaces = 1)
{
    return {Outcome::Sent, interfaces, {}, {}};
}

PingReport failed(Outcome outcome, const char* errorName = "", std::optional<PortHolder> holder = {})
{
    return {outcome, 0, QString::fromLatin1(errorName), std::move(holder)};
}

// A whole ping that left on one interface.
Step ping()
{
    return [](Rig& rig) {
        rig.status.pingStarted();
        rig.status.pingFinished(sent());
    };
}

Step rows(std::size_t count)
{
    return [count](Rig& rig) { rig.status.deviceCountChanged(count); };
}

Step after(std::chrono::milliseconds time)
{
    return [time](Rig& rig) { rig.clock.advance(time); };
}

Step full()
{
    return [](Rig& rig) { rig.status.listFull(); };
}

Step checkStarted()
{
    return [](Rig& rig) { rig.status.updateCheckStarted(); };
}

Step checkFinished(UpdateCheckResult::Outcome outcome, const char* version = "")
{
    return [=](Rig& rig) { rig.status.updateCheckFinished({outcome, QString::fromLatin1(version)}); };
}

const char* const Searching = "Đang tìm thiết bị…";
const char* const NoneFound = "Không tìm thấy thiết bị nào. Nếu máy có tường lửa, hãy cho phép gói UDP đến cổng 2689.";
const char* const NoInterface = "Máy chưa kết nối mạng IPv4 nào.";
const char* const ListFull = "Danh sách đã đủ 65536 thiết bị; thiết bị mới không được thêm nữa.";

struct Case {
    std::vector<Step> steps;
    const char* text; // UTF-8
    const char* reason;
};

const Case Cases[] = {
    {{}, "", "nothing is said before the first ping"},
    {{started()}, Searching, "a ping under way is a search"},
    {{ping(), rows(2), after(2999ms)}, Searching, "the search lasts until 3 s after the ping, rows or not"},
    {{ping(), rows(2), after(3000ms)}, "Tìm thấy 2 thiết bị", "after it the rows are counted"},
    {{ping(), rows(1), after(3s)}, "Tìm thấy 1 thiết bị", "one row is counted as well"},
    {{ping(), rows(1), after(3s), rows(12), after(16ms)},
     "Tìm thấy 12 thiết bị", "the count follows rows that arrive after the search"},
    {{ping(), after(3s)}, NoneFound, "nobody answered a ping that left: the firewall hint"},
    {{started(), finished(failed(Outcome::NoInterface))}, NoInterface, "no IPv4 interface, said at once"},
    {{started(), finished(failed(Outcome::PortInUse, "EADDRINUSE", PortHolder{"nc", 4242}))},
     "Cổng UDP 2689 đang được chương trình khác sử dụng (nc, PID 4242).", "port taken, holder known"},
    {{started(), finished(failed(Outcome::PortInUse, "EADDRINUSE"))},
     "Cổng UDP 2689 đang được chương trình khác sử dụng.", "port taken, holder not readable by this user"},
    {{started(), finished(failed(Outcome::PortInUse, "EADDRINUSE", PortHolder{"a\nb%2\x1b", 7}))},
     "Cổng UDP 2689 đang được chương trình khác sử dụng (a b%2, PID 7).",
     "a holder's name is shown on one line and not read as a format"},
    {{started(), finished(failed(Outcome::Failed, "EACCES"))},
     "Không gửi được yêu cầu tìm thiết bị: EACCES.", "another bind or send error, by its errno name"},
    {{started(), finished(failed(Outcome::Failed, "ENETUNREACH")), after(10s)},
     "Không gửi được yêu cầu tìm thiết bị: ENETUNREACH.", "the failure stays after the time a search would take"},
    {{started(), finished(failed(Outcome::PortInUse, "EADDRINUSE")), started()}, Searching,
     "a refresh after a failed bind searches again"},
    {{started(), finished(failed(Outcome::PortInUse, "EADDRINUSE")), ping(), rows(1), after(3s)}, "Tìm thấy 1 thiết bị",
     "and then counts what it found"},
    {{ping(), rows(3), after(3s), started(), finished(failed(Outcome::NoInterface))}, NoInterface,
     "the latest ping's failure shows although devices are listed"},
    {{ping(), after(2s), ping(), rows(1), after(2s)}, Searching,
     "a refresh during a search extends it to 3 s after the later ping"},
    {{ping(), after(2s), ping(), rows(1), after(3s)}, "Tìm thấy 1 thiết bị", "which then ends as usual"},
    {{ping(), rows(1), started(), finished(failed(Outcome::Failed, "EPERM")), after(3s)},
     "Không gửi được yêu cầu tìm thiết bị: EPERM.", "a ping that failed on a new interface during a search is told"},
    {{finished(sent()), rows(1), after(3s)},
     "Tìm thấy 1 thiết bị", "a finish whose start went unseen still begins a search"},
    {{ping(), rows(65536), after(3s), full()}, ListFull, "a full list replaces the count"},
    {{ping(), rows(65536), full(), ping()}, ListFull, "and the search text, since nothing found can be added"},
    {{ping(), full(), after(3s), started(), finished(failed(Outcome::NoInterface))}, NoInterface,
     "a ping that cannot be sent is told over a full list"},
    {{ping(), rows(2), after(3s), checkStarted()}, "Đang kiểm tra cập nhật…", "an update check in front of the count"},
    {{ping(), rows(2), after(3s), checkStarted(), rows(3), after(16ms)},
     "Đang kiểm tra cập nhật…", "it stays in front while rows arrive"},
    {{ping(), after(3s), checkStarted(), checkFinished(UpdateCheckResult::Outcome::UpToDate, "1.2.30.0")},
     "Bạn đang dùng phiên bản mới nhất (1.2.30.0).", "up to date, with the running version"},
    {{checkStarted(), checkFinished(UpdateCheckResult::Outcome::Failed)},
     "Không kiểm tra được cập nhật.", "a check that failed"},
    {{ping(), rows(2), after(3s), checkStarted(), checkFinished(UpdateCheckResult::Outcome::NewerOffered)},
     "Tìm thấy 2 thiết bị", "a newer build is told by its dialog: the count shows again"},
    {{ping(), after(3s), checkStarted(), checkFinished(UpdateCheckResult::Outcome::Failed), started()}, Searching,
     "a refresh after the check brings the search to the front"},
    {{ping(), rows(2), checkStarted(), after(3s)}, "Tìm thấy 2 thiết bị",
     "the end of a search is an event too: it shows what it found"},
};

TEST(StatusLineTest, ShowsWhatHappenedByTheRules)
{
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.reason);
        Rig rig;
        for (const Step& step : c.steps)
            step(rig);
        const QString expected = QString::fromUtf8(c.text);
        EXPECT_EQ(rig.status.text().toStdString(), expected.toStdString());
        EXPECT_EQ(rig.label.GetText().toStdString(), expected.toStdString()) << "the label shows the same";
    }
}

// What a list that subscribes to the search's ends sees.
struct SearchCase {
    std::vector<Step> steps;
    std::vector<std::string> events;
    const char* reason;
};

const SearchCase SearchCases[] = {
    {{ping(), after(3s)}, {"start", "end asked"}, "one ping: a start, then an end 3 s later with devices asked"},
    {{ping(), after(2999ms)}, {"start"}, "no end before the 3 s"},
    {{ping(), after(2s), ping(), after(2s), ping(), after(3s)},
     {"start", "end asked"}, "pings within a search are one search"},
    {{ping(), after(3s), ping(), after(3s)}, {"start", "end asked", "start", "end asked"},
     "two searches apart are two"},
    {{started(), finished(failed(Outcome::PortInUse, "EADDRINUSE"))}, {"start", "end not asked"},
     "a ping that failed ends its search at once: nobody was asked"},
    {{ping(), after(1s), started(), finished(failed(Outcome::Failed, "EPERM")), after(1999ms)}, {"start"},
     "a failure within a search that asked leaves its end where it was"},
    {{ping(), after(1s), started(), finished(failed(Outcome::Failed, "EPERM")), after(2s)},
     {"start", "end asked"}, "which then ends asked"},
};

TEST(StatusLineTest, RaisesOneStartAndOneEndPerSearch)
{
    for (const SearchCase& c : SearchCases) {
        SCOPED_TRACE(c.reason);
        Rig rig;
        std::vector<std::string> events;
        rig.status.SetSearchStarted([&] {
            events.push_back("start");
            EXPECT_TRUE(rig.status.searching());
        });
        rig.status.SetSearchEnded([&](bool asked) {
            events.push_back(asked ? "end asked" : "end not asked");
            EXPECT_FALSE(rig.status.searching());
        });
        for (const Step& step : c.steps)
            step(rig);
        EXPECT_EQ(events, c.events);
    }
}

TEST(StatusLineTest, ABurstOfRowsReachesTheLabelOncePerFrame)
{
    Rig rig;
    ping()(rig);
    rows(1)(rig);
    after(3s)(rig);
    const auto before = rig.label.texts.size();

    for (std::size_t count = 2; count <= 500; ++count)
        rig.status.deviceCountChanged(count);
    EXPECT_EQ(rig.label.texts.size(), before) << "nothing laid out before the frame";
    rig.clock.advance(StatusLine::FRAME_TIME);
    ASSERT_EQ(rig.label.texts.size(), before + 1);
    EXPECT_EQ(rig.label.texts.back(), QString::fromUtf8("Tìm thấy 500 thiết bị"));

    // During a search rows change nothing on screen.
    ping()(rig);
    const auto searching = rig.label.texts.size();
    for (std::size_t count = 501; count <= 600; ++count) {
        rig.status.deviceCountChanged(count);
        rig.clock.advance(StatusLine::FRAME_TIME);
    }
    EXPECT_EQ(rig.label.texts.size(), searching);
}

TEST(StatusLineTest, ALabelSetLaterShowsTheCurrentText)
{
    fakes::FakeClock clock;
    StatusLine status(clock);
    status.pingStarted();
    FakeTextBlock label;
    status.SetLabel(&label);
    EXPECT_EQ(label.GetText(), QString::fromUtf8(Searching));
}

} // namespace
} // namespace korvane::tests
