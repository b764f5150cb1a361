#include "ui/StatusLine.h"

#include "ui/SearchRound.h"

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

// The status line as the page drives it, with the search round that tells it when a search starts and ends.
struct Rig {
    Rig()
    {
        status.SetLabel(&label);
        search.setHooks({[this] { status.searchStarted(); }, [this](bool) { status.searchEnded(); }});
    }

    void pingStarted()
    {
        status.pingStarted();
        search.pingStarted();
    }
    void pingFinished(const PingReport& report)
    {
        status.pingFinished(report);
        search.pingFinished(report);
    }

    fakes::FakeClock clock;
    FakeTextBlock label;
    StatusLine status{clock};
    ui::SearchRound search{clock};
};

using Step = std::function<void(Rig&)>;

Step started()
{
    return [](Rig& rig) { rig.pingStarted(); };
}

Step finished(PingReport report)
{
    return [report](Rig& rig) { rig.pingFinished(report); };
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
        rig.pingStarted();
        rig.pingFinished(sent());
    };
}

// The same, asked by «Tự tìm lại mỗi».
Step periodicPing()
{
    return [](Rig& rig) {
        rig.status.periodicSearchAsked();
        rig.pingStarted();
        rig.pingFinished(sent());
    };
}

// The user's own search again.
Step userPing()
{
    return [](Rig& rig) {
        rig.status.userSearchAsked();
        rig.pingStarted();
        rig.pingFinished(sent());
    };
}

Step rows(std::size_t count, std::size_t unanswered = 0)
{
    return [=](Rig& rig) { rig.status.deviceCountChanged(count, unanswered); };
}

// `absent` remembered devices listed as away, besides `count` that answered.
Step away(std::size_t absent, std::size_t count = 0)
{
    return [=](Rig& rig) { rig.status.deviceCountChanged(count, 0, 0, absent); };
}

Step filter(const char* text, std::size_t shown, std::size_t listed)
{
    return [=](Rig& rig) { rig.status.filterChanged(QString::fromUtf8(text), shown, listed); };
}

Step copied(ui::CopiedText kind, const char* text)
{
    return [=](Rig& rig) { rig.status.copied(kind, QString::fromUtf8(text)); };
}

Step copyFailed(ui::CopiedText kind)
{
    return [=](Rig& rig) { rig.status.copyFailed(kind); };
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
    {{ping(), rows(1), after(3s), rows(12), after(StatusLine::COUNT_INTERVAL)},
     "Tìm thấy 12 thiết bị", "the count follows rows that arrive after the search"},
    {{ping(), after(3s)}, NoneFound, "nobody answered a ping that left: the firewall hint"},
    {{ping(), away(5), after(3s)},
     "Tìm thấy 0 thiết bị · 5 vắng. Nếu máy có tường lửa, hãy cho phép gói UDP đến cổng 2689.",
     "nobody answered but remembered devices are listed away: the hint stays beside their count"},
    {{ping(), away(5, 1), after(3s)}, "Tìm thấy 1 thiết bị · 5 vắng", "one answered: no hint"},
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
    {{ping(), rows(2), after(3s), checkStarted(), rows(3), after(StatusLine::COUNT_INTERVAL)},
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
    {{ping(), rows(3, 1), after(3s)}, "Tìm thấy 3 thiết bị (1 không phản hồi)",
     "the count says how many of its rows did not answer"},
    {{ping(), rows(3, 1), after(3s), rows(3, 0), after(StatusLine::COUNT_INTERVAL)}, "Tìm thấy 3 thiết bị",
     "a row that answers again is no longer counted as silent"},
    {{ping(), rows(3), after(3s), filter("kho", 1, 3)}, "Có 1/3 thiết bị khớp với “kho”",
     "the filter's result replaces the count"},
    {{ping(), rows(3), after(3s), filter("zz", 0, 3)}, "Không có thiết bị nào khớp với “zz”", "a filter that shows none"},
    {{ping(), rows(3), after(3s), filter("kho", 1, 3), filter("", 3, 3)}, "Tìm thấy 3 thiết bị",
     "clearing the filter brings back the count"},
    {{ping(), rows(3), after(3s), filter("kho", 1, 3), rows(4), filter("kho", 2, 4), after(StatusLine::COUNT_INTERVAL)},
     "Có 2/4 thiết bị khớp với “kho”", "rows that reach the filtered view are counted"},
    {{ping(), rows(3), after(3s), checkStarted(), filter("a", 1, 3)}, "Có 1/3 thiết bị khớp với “a”",
     "typing brings the filter in front of an update check"},
    {{ping(), filter("a\n%2", 0, 0)}, "Không có thiết bị nào khớp với “a %2”",
     "the typed text on one line, not read as a format, also while a search runs"},
    {{started(), finished(failed(Outcome::NoInterface)), filter("a", 0, 0)}, NoInterface,
     "a ping that could not leave is told over the filter"},
    {{ping(), rows(65536), full(), after(3s), filter("a", 1, 65536)}, "Có 1/65536 thiết bị khớp với “a”",
     "the filter shows over a full list"},
    {{ping(), rows(2), after(3s), copied(ui::CopiedText::Address, "10.0.0.2")}, "Đã chép địa chỉ 10.0.0.2",
     "a copied address is confirmed"},
    {{ping(), rows(2), after(3s), copied(ui::CopiedText::Link, "http://10.0.0.2:8080/")},
     "Đã chép đường dẫn http://10.0.0.2:8080/", "a copied link too"},
    {{ping(), rows(2), after(3s), copied(ui::CopiedText::Command, "sudo ip route add 192.168.1.100/32 dev eth1")},
     "Đã chép lệnh sudo ip route add 192.168.1.100/32 dev eth1", "and a copied route command"},
    {{ping(), rows(2), after(3s), copyFailed(ui::CopiedText::Command)}, "Không chép được lệnh vào clipboard.",
     "each kind of copy says which failed"},
    {{ping(), rows(2), after(3s), copyFailed(ui::CopiedText::Address)}, "Không chép được địa chỉ vào clipboard.",
     "a copy that failed says so"},
    {{ping(), rows(2), after(3s), copied(ui::CopiedText::Address, "10.0.0.2"), rows(3), after(StatusLine::COUNT_INTERVAL)},
     "Đã chép địa chỉ 10.0.0.2", "a row that arrives leaves the confirmation"},
    {{ping(), rows(2), after(3s), copied(ui::CopiedText::Address, "10.0.0.2"), ping()}, Searching,
     "the next event replaces it"},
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

// What a screen reader is told, wherever the focus is.
struct AnnouncementCase {
    std::vector<Step> steps;
    std::vector<const char*> announced; // UTF-8
    const char* reason;
};

const AnnouncementCase AnnouncementCases[] = {
    {{ping(), rows(2), after(2999ms)}, {}, "progress is shown, never announced"},
    {{ping(), rows(2), after(3s)}, {"Tìm thấy 2 thiết bị"}, "the count when the search ends"},
    {{ping(), after(1s), ping(), rows(2), after(3s)}, {"Tìm thấy 2 thiết bị"}, "once for pings of one search"},
    {{ping(), after(3s), ping(), rows(1), after(3s)}, {NoneFound, "Tìm thấy 1 thiết bị"}, "once for each search"},
    {{ping(), rows(2, 1), after(3s)}, {"Tìm thấy 2 thiết bị (1 không phản hồi)"}, "with the silent rows"},
    {{ping(), rows(2), after(3s), rows(3), after(StatusLine::COUNT_INTERVAL)}, {"Tìm thấy 2 thiết bị"}, "a late row is shown, not announced"},
    {{started(), finished(failed(Outcome::NoInterface))}, {NoInterface}, "a ping that could not leave, at once"},
    {{started(), finished(failed(Outcome::PortInUse, "EADDRINUSE"))},
     {"Cổng UDP 2689 đang được chương trình khác sử dụng."}, "the port taken"},
    {{ping(), rows(65536), full(), after(3s)}, {ListFull}, "a list that filled during a search, at its end"},
    {{ping(), rows(65535), after(3s), rows(65536), full()}, {"Tìm thấy 65535 thiết bị", ListFull},
     "a list that filled after its search, as it fills"},
    {{checkStarted(), checkFinished(UpdateCheckResult::Outcome::UpToDate, "1.2.30.0")},
     {"Bạn đang dùng phiên bản mới nhất (1.2.30.0)."}, "an update check's outcome, not its start"},
    {{checkStarted(), checkFinished(UpdateCheckResult::Outcome::Failed)}, {"Không kiểm tra được cập nhật."},
     "a failed check"},
    {{checkStarted(), checkFinished(UpdateCheckResult::Outcome::NewerOffered)}, {},
     "a newer build: its dialog says it"},
    {{ping(), rows(3), after(3s), filter("k", 1, 3), after(100ms), filter("kh", 1, 3), after(499ms)},
     {"Tìm thấy 3 thiết bị"}, "typing is not announced letter by letter"},
    {{ping(), rows(3), after(3s), filter("k", 1, 3), after(100ms), filter("kh", 1, 3), after(500ms)},
     {"Tìm thấy 3 thiết bị", "Có 1/3 thiết bị khớp với “kh”"}, "the filter's result once the text rests"},
    {{ping(), rows(3), after(3s), filter("kh", 0, 3), after(500ms), filter("", 3, 3), after(500ms)},
     {"Tìm thấy 3 thiết bị", "Không có thiết bị nào khớp với “kh”", "Tìm thấy 3 thiết bị"},
     "clearing the filter announces the count again"},
    {{ping(), rows(3), after(3s), filter("kh", 1, 3), after(500ms), rows(4), filter("kh", 2, 4), after(1s)},
     {"Tìm thấy 3 thiết bị", "Có 1/3 thiết bị khớp với “kh”"}, "rows reaching the filtered view are not"},
    {{copied(ui::CopiedText::Address, "10.0.0.2"), copied(ui::CopiedText::Address, "10.0.0.2")},
     {"Đã chép địa chỉ 10.0.0.2", "Đã chép địa chỉ 10.0.0.2"}, "each copy, at once"},
    {{copyFailed(ui::CopiedText::Link)}, {"Không chép được đường dẫn vào clipboard."}, "a copy that failed"},
    {{ping(), rows(2), after(3s), periodicPing(), after(3s), periodicPing(), after(3s)}, {"Tìm thấy 2 thiết bị"},
     "a periodic search that finds what was last announced says nothing"},
    {{ping(), rows(2), after(3s), periodicPing(), rows(3), after(3s)}, {"Tìm thấy 2 thiết bị", "Tìm thấy 3 thiết bị"},
     "a periodic search that finds more says so"},
    {{ping(), rows(2), after(3s), periodicPing(), rows(2, 1), after(3s)},
     {"Tìm thấy 2 thiết bị", "Tìm thấy 2 thiết bị (1 không phản hồi)"}, "or that one stopped answering"},
    {{ping(), rows(2), after(3s), periodicPing(), after(3s), userPing(), after(3s)},
     {"Tìm thấy 2 thiết bị", "Tìm thấy 2 thiết bị"}, "the user's search is always announced"},
    {{ping(), rows(3), after(3s), filter("kh", 1, 3), after(500ms), filter("", 3, 3), after(500ms), periodicPing(),
      after(3s)},
     {"Tìm thấy 3 thiết bị", "Có 1/3 thiết bị khớp với “kh”", "Tìm thấy 3 thiết bị"},
     "the count the cleared filter brought back counts as announced"},
};

TEST(StatusLineTest, AnnouncesEachResultOnce)
{
    for (const AnnouncementCase& c : AnnouncementCases) {
        SCOPED_TRACE(c.reason);
        Rig rig;
        for (const Step& step : c.steps)
            step(rig);
        std::vector<std::string> expected;
        for (const char* text : c.announced)
            expected.emplace_back(text);
        std::vector<std::string> announced;
        for (const QString& text : rig.label.announced)
            announced.push_back(text.toStdString());
        EXPECT_EQ(announced, expected);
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

TEST(SearchRoundTest, RaisesOneStartAndOneEndPerSearch)
{
    for (const SearchCase& c : SearchCases) {
        SCOPED_TRACE(c.reason);
        Rig rig;
        std::vector<std::string> events;
        rig.search.setHooks({[&] {
                                 events.push_back("start");
                                 EXPECT_TRUE(rig.search.running());
                             },
                             [&](bool asked) {
                                 events.push_back(asked ? "end asked" : "end not asked");
                                 EXPECT_FALSE(rig.search.running());
                             }});
        for (const Step& step : c.steps)
            step(rig);
        EXPECT_EQ(events, c.events);
    }
}

TEST(StatusLineTest, ABurstOfRowsReachesTheLabelOncePerInterval)
{
    Rig rig;
    ping()(rig);
    rows(1)(rig);
    after(3s)(rig);
    const auto before = rig.label.texts.size();

    for (std::size_t count = 2; count <= 500; ++count)
        rig.status.deviceCountChanged(count, 0);
    EXPECT_EQ(rig.label.texts.size(), before) << "nothing laid out before the frame";
    rig.clock.advance(StatusLine::COUNT_INTERVAL);
    ASSERT_EQ(rig.label.texts.size(), before + 1);
    EXPECT_EQ(rig.label.texts.back(), QString::fromUtf8("Tìm thấy 500 thiết bị"));

    // Rows trickling in for a second show their count as often as the list
    // shows them, ten times a second, not once per screen frame.
    const auto trickleFrom = rig.label.texts.size();
    for (std::size_t count = 501; count <= 550; ++count) {
        rig.status.deviceCountChanged(count, 0);
        rig.clock.advance(20ms);
    }
    EXPECT_LE(rig.label.texts.size() - trickleFrom, 10u);
    EXPECT_EQ(rig.label.texts.back(), QString::fromUtf8("Tìm thấy 550 thiết bị"));

    // During a search rows change nothing on screen.
    ping()(rig);
    const auto searching = rig.label.texts.size();
    for (std::size_t count = 551; count <= 570; ++count) {
        rig.status.deviceCountChanged(count, 0);
        rig.clock.advance(StatusLine::COUNT_INTERVAL);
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
