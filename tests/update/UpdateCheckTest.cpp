#include "ui/UpdateCheck.h"

#include "libs/INet.h"
#include "tests/fakes/FakeClipboard.h"
#include "tests/fakes/FakeHttpClients.h"
#include "tests/fakes/FakeLauncher.h"
#include "tests/fakes/FakePackage.h"
#include "tests/fakes/FakeWorkerPool.h"
#include "tests/update/FakeDialogs.h"
#include "tests/update/RecordingUiDispatcher.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

namespace korvane::tests {
namespace {

using fakes::FakeClipboard;
using fakes::FakeHttpClients;
using fakes::FakeLauncher;
using fakes::FakePackage;
using fakes::FakeWorkerPool;
using platform::DispatchPriority;
using Outcome = ui::UpdateCheckResult::Outcome;

const QString BASE = QStringLiteral("http://127.0.0.1:8080/w10/");

QByteArray listing(const QByteArray& file)
{
    return "<html><body><a href=\"" + file + "\">" + file + "</a></body></html>";
}

platform::HttpResponse ok(const QByteArray& body)
{
    return {200, "text/html", body};
}

// One UI thread (the test's), one update site, the desktop's fakes.
class UpdateCheck : public ::testing::Test {
protected:
    void start(std::optional<platform::HttpResponse> response, std::uint16_t build = 12)
    {
        clients.emplace(std::move(response));
        net.emplace(pool, *clients);
        package.emplace(QStringLiteral("korvane"), platform::PackageVersion{1, 0, build, 0});
        checker.reset();
        checker.emplace(ui::UpdateCheckContext{*package, *net, ui, BASE}, ui::ConsoleDesktop{launcher, clipboard, dialogs});
        started = 0;
        finished.clear();
        checker->SetStarted([this] { ++started; });
        checker->SetFinished([this](const ui::UpdateCheckResult& result) { finished.push_back(result); });
    }

    // The clicks, the fetch on a worker, then what that hands to the UI thread.
    void check(int clicks = 1)
    {
        for (int i = 0; i < clicks; ++i)
            checker->checkupdate();
        pool.runOnWorker();
        ui.loop.drain();
    }

    RecordingUiDispatcher ui;
    FakeWorkerPool pool;
    FakeDialogs dialogs;
    FakeLauncher launcher;
    FakeClipboard clipboard;
    std::optional<FakeHttpClients> clients;
    std::optional<KeLibs::INet> net;
    std::optional<FakePackage> package;
    std::optional<ui::UpdateCheck> checker;
    int started = 0;
    std::vector<ui::UpdateCheckResult> finished;
};

TEST_F(UpdateCheck, OffersTheNewerBuildOnTheUiThreadAndYesOpensItsDownload)
{
    start(ok(listing("korvane_1.0.13.0_Test.zip")));
    check();

    const auto requests = clients->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url, "http://127.0.0.1:8080/w10/korvane/");
    EXPECT_EQ(ui.priorities(), std::vector{DispatchPriority::Normal});
    EXPECT_EQ(started, 1);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].outcome, Outcome::NewerOffered);
    EXPECT_EQ(finished[0].version, "1.0.13");
    EXPECT_FALSE(checker->Running());

    ASSERT_EQ(dialogs.shown.size(), 1u);
    const platform::MessageDialog& dialog = dialogs.shown[0].dialog;
    EXPECT_EQ(dialogs.shown[0].shownOn, &ui.loop) << "shown on the UI thread";
    EXPECT_EQ(dialog.Content.toUtf8(), QByteArray("C\xC3\xB3 c\xE1\xBA\xADp nh\xE1\xBA\xADt m\xE1\xBB\x9Bi, vui l\xC3\xB2ng "
                                                  "t\xE1\xBA\xA3i v\xE1\xBB\x81 phi\xC3\xAAn b\xE1\xBA\xA3n 1.0.13"));
    ASSERT_TRUE(dialog.Title);
    EXPECT_EQ(dialog.Title->toUtf8(), QByteArray("C\xE1\xBA\xADp nh\xE1\xBA\xADt qua sideload"));
    ASSERT_EQ(dialog.Commands.size(), 2u);
    EXPECT_EQ(dialog.Commands[0].Label.toUtf8(), QByteArray("C\xC3\xB3"));
    EXPECT_TRUE(dialog.Commands[0].Invoked);
    EXPECT_EQ(dialog.Commands[1].Label.toUtf8(), QByteArray("Kh\xC3\xB4ng"));
    EXPECT_FALSE(dialog.Commands[1].Invoked);
    EXPECT_TRUE(launcher.launched.empty()) << "nothing opens before the user chooses";

    dialogs.choose(0, 0);
    ui.loop.drain();
    ASSERT_EQ(launcher.launched.size(), 1u);
    EXPECT_EQ(launcher.launched[0].toString(QUrl::FullyEncoded),
              "http://127.0.0.1:8080/w10/korvane/korvane_1.0.13.0_Test.zip");
}

// A desktop without a browser once left "Có" without a trace but a log line.
TEST_F(UpdateCheck, YesWithoutABrowserCopiesTheDownloadAndSaysSo)
{
    start(ok(listing("korvane_1.0.13.0_Test.zip")));
    launcher.result = false;
    check();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    dialogs.choose(0, 0);
    ui.loop.drain();

    ASSERT_EQ(launcher.launched.size(), 1u);
    ASSERT_EQ(dialogs.shown.size(), 2u) << "the fallback dialog";
    const platform::MessageDialog& dialog = dialogs.shown[1].dialog;
    EXPECT_EQ(dialog.Content, QString::fromUtf16(u"Kh\u00F4ng th\u1EC3 m\u1EDF \u0111\u1ECBa ch\u1EC9: "
                                                 u"http://127.0.0.1:8080/w10/korvane/korvane_1.0.13.0_Test.zip. "
                                                 u"\u0110\u1ECBa ch\u1EC9 \u0111\u00E3 \u0111\u01B0\u1EE3c ch\u00E9p "
                                                 u"v\u00E0o clipboard!"));
    EXPECT_FALSE(dialog.Title);
    ASSERT_EQ(dialog.Commands.size(), 1u);
    EXPECT_EQ(dialog.Commands[0].Label, QString::fromUtf16(u"\u0110\u00F3ng"));
    EXPECT_EQ(clipboard.texts, std::vector{QStringLiteral("http://127.0.0.1:8080/w10/korvane/korvane_1.0.13.0_Test.zip")});
    dialogs.choose(1, 0);
    ui.loop.drain();
}

TEST_F(UpdateCheck, NoLaunchesNothing)
{
    start(ok(listing("korvane_1.0.13.0_Test.zip")));
    check();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    dialogs.choose(0, 1);
    ui.loop.drain();
    EXPECT_TRUE(launcher.launched.empty());
}

// Escape or the close box chooses nothing, which is no download either.
TEST_F(UpdateCheck, ClosingTheDialogWithoutAChoiceLaunchesNothing)
{
    start(ok(listing("korvane_1.0.13.0_Test.zip")));
    check();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    dialogs.dismiss(0);
    ui.loop.drain();
    EXPECT_TRUE(launcher.launched.empty());
    EXPECT_EQ(dialogs.shown.size(), 1u) << "and no second dialog follows";
}

// Every outcome reaches the UI thread, where the status shows it; only a
// newer build brings a dialog.
TEST_F(UpdateCheck, EveryOutcomeReachesTheUiThreadAndOnlyANewerBuildADialog)
{
    const struct {
        std::optional<platform::HttpResponse> response;
        std::uint16_t build;
        Outcome outcome;
        const char* reason;
    } cases[] = {
        {std::nullopt, 12, Outcome::Failed, "fetch failed"},
        {platform::HttpResponse{500, "text/html", listing("korvane_1.0.13.0_Test.zip")}, 12,
         Outcome::Failed, "server error"},
        {ok(""), 12, Outcome::Failed, "empty page"},
        {platform::HttpResponse{200, "text/html; charset=x-none", listing("korvane_1.0.13.0_Test.zip")},
         12, Outcome::Failed, "unknown charset"},
        {ok(listing("korvane_1.0.13.0_Test.zip")), 13, Outcome::UpToDate, "same build"},
        {ok("<html></html>"), 12, Outcome::UpToDate, "a page without builds"},
        {ok(listing("korvaneLite_1.0.13.0_Test.zip")), 12, Outcome::UpToDate, "another package only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::size_t handed = ui.priorities().size();
        start(c.response, c.build);
        check();
        EXPECT_EQ(clients->requests().size(), 1u);
        EXPECT_EQ(ui.priorities().size(), handed + 1) << "the outcome went to the UI thread";
        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished[0].outcome, c.outcome);
        if (c.outcome == Outcome::UpToDate) {
            EXPECT_EQ(finished[0].version, QStringLiteral("1.0.%1.0").arg(c.build)) << "the version read at the click";
        }
        EXPECT_FALSE(checker->Running());
        EXPECT_TRUE(dialogs.shown.empty());
    }
}

// Four slow servers once held all four pool threads and every later check
// waited out their time-out.
TEST_F(UpdateCheck, AClickWhileACheckRunsStartsNoSecondOne)
{
    start(ok(listing("korvane_1.0.13.0_Test.zip")));
    EXPECT_TRUE(checker->checkupdate());
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(checker->checkupdate()) << "click " << i + 2;
    EXPECT_TRUE(checker->Running());
    EXPECT_EQ(pool.pending(), 1u) << "one fetch for five clicks";
    EXPECT_EQ(started, 5) << "each click shows that a check runs";
    pool.runOnWorker();
    ui.loop.drain();
    EXPECT_EQ(clients->requests().size(), 1u);
    EXPECT_EQ(finished.size(), 1u);
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_FALSE(checker->Running());

    dialogs.choose(0, 1);
    check();
    EXPECT_EQ(clients->requests().size(), 2u) << "once it ended, a click checks again";
    ASSERT_EQ(dialogs.shown.size(), 2u);
    dialogs.choose(1, 1);
    ui.loop.drain();
}

TEST_F(UpdateCheck, AnOutcomeForAPageThatWentShowsNothing)
{
    start(ok(listing("korvane_1.0.13.0_Test.zip")));
    checker->checkupdate();
    checker.reset();
    pool.runOnWorker();
    ui.loop.drain();
    EXPECT_EQ(clients->requests().size(), 1u);
    EXPECT_TRUE(finished.empty());
    EXPECT_TRUE(dialogs.shown.empty());
}

// The version text comes from the network. Only a build version (digits and
// dots) reaches a dialog, so nothing else can reach the download address.
TEST_F(UpdateCheck, OddVersionTextNeverReachesADialogOrTheDownload)
{
    const struct {
        QByteArray file;
        const char* reason;
    } cases[] = {
        {"korvaneLite_1.0.13.0_Test.zip", "a name that begins with the package name"},
        {"korvane_/../../../x/1.0.13.0_Test.zip", "path segments that would climb out of the folder"},
        {"korvane_1?a=b#c.13.0_Test.zip", "a query and a fragment"},
        {"korvane_@evil.example:80\\.13.0_Test.zip", "user info and a host switch"},
        {"korvane_b\xC3\xA9ta %41.13.0_Test.zip", "space, percent and non-ASCII"},
        {QByteArray("korvane_1.0\0.13.0_Test.zip", 27), "a NUL inside the version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        start(ok(listing(c.file)));
        check();
        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished[0].outcome, Outcome::UpToDate);
        EXPECT_TRUE(dialogs.shown.empty());
        EXPECT_TRUE(launcher.launched.empty());
    }
}

} // namespace
} // namespace korvane::tests
