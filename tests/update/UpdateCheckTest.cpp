#include "ui/UpdateCheck.h"

#include "libs/INet.h"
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

using fakes::FakeHttpClients;
using fakes::FakeLauncher;
using fakes::FakePackage;
using fakes::FakeWorkerPool;
using platform::DispatchPriority;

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
    }

    ui::UpdateCheckContext context()
    {
        return {*package, *net, ui, dialogs, launcher, BASE};
    }

    // The click, the fetch on a worker, then what that hands to the UI thread.
    void check(int clicks = 1)
    {
        for (int i = 0; i < clicks; ++i)
            ui::checkupdate(context());
        pool.runOnWorker();
        ui.loop.drain();
    }

    RecordingUiDispatcher ui;
    FakeWorkerPool pool;
    FakeDialogs dialogs;
    FakeLauncher launcher;
    std::optional<FakeHttpClients> clients;
    std::optional<KeLibs::INet> net;
    std::optional<FakePackage> package;
};

TEST_F(UpdateCheck, OffersTheNewerBuildOnTheUiThreadAndYesOpensItsDownload)
{
    start(ok(listing("korvane_1.0.13.0_Test.zip")));
    check();

    const auto requests = clients->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url, "http://127.0.0.1:8080/w10/korvane/");
    EXPECT_EQ(ui.priorities(), std::vector{DispatchPriority::Normal});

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

TEST_F(UpdateCheck, NoLaunchesNothing)
{
    start(ok(listing("korvane_1.0.13.0_Test.zip")));
    check();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    dialogs.choose(0, 1);
    ui.loop.drain();
    EXPECT_TRUE(launcher.launched.empty());
}

TEST_F(UpdateCheck, NothingIsShownWithoutANewerBuild)
{
    const struct {
        const char* reason;
        std::optional<platform::HttpResponse> response;
        std::uint16_t build;
    } cases[] = {
        {"fetch failed", std::nullopt, 12},
        {"server error", platform::HttpResponse{500, "text/html", listing("korvane_1.0.13.0_Test.zip")}, 12},
        {"empty page", ok(""), 12},
        {"same build", ok(listing("korvane_1.0.13.0_Test.zip")), 13},
        {"unknown charset", platform::HttpResponse{200, "text/html; charset=x-none", listing("korvane_1.0.13.0_Test.zip")}, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        start(c.response, c.build);
        check();
        EXPECT_EQ(clients->requests().size(), 1u);
        EXPECT_TRUE(ui.priorities().empty());
        EXPECT_TRUE(dialogs.shown.empty());
    }
}

TEST_F(UpdateCheck, TwoClicksGiveTwoDialogs)
{
    start(ok(listing("korvane_1.0.13.0_Test.zip")));
    check(2);
    EXPECT_EQ(clients->requests().size(), 2u);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    dialogs.choose(1, 0);
    dialogs.choose(0, 0);
    ui.loop.drain();
    EXPECT_EQ(launcher.launched.size(), 2u);
}

// The version text comes from the network; inside the download address it
// stays part of the file name, whatever it holds.
TEST_F(UpdateCheck, OddVersionTextStaysInsideTheFileName)
{
    const struct {
        const char* reason;
        QByteArray file;
        const char* address;
    } cases[] = {
        {"a name that begins with the package name", "korvaneLite_1.0.13.0_Test.zip",
         "http://127.0.0.1:8080/w10/korvane/korvane_Lite1.0.13.0_Test.zip"},
        {"path segments cannot climb out of the folder", "korvane_/../../../x/1.0.13.0_Test.zip",
         "http://127.0.0.1:8080/w10/korvane/korvane_%2F..%2F..%2F..%2Fx%2F1.0.13.0_Test.zip"},
        {"no query, no fragment", "korvane_1?a=b#c.13.0_Test.zip",
         "http://127.0.0.1:8080/w10/korvane/korvane_1%3Fa%3Db%23c.13.0_Test.zip"},
        {"no user info or host switch", "korvane_@evil.example:80\\.13.0_Test.zip",
         "http://127.0.0.1:8080/w10/korvane/korvane_%40evil.example%3A80%5C.13.0_Test.zip"},
        {"space, percent and non-ASCII are encoded", "korvane_b\xC3\xA9ta %41.13.0_Test.zip",
         "http://127.0.0.1:8080/w10/korvane/korvane_b%C3%A9ta%20%2541.13.0_Test.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        start(ok(listing(c.file)));
        dialogs.shown.clear();
        launcher.launched.clear();
        check();
        ASSERT_EQ(dialogs.shown.size(), 1u);
        dialogs.choose(0, 0);
        ui.loop.drain();
        ASSERT_EQ(launcher.launched.size(), 1u);
        const QUrl& url = launcher.launched[0];
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), c.address);
        EXPECT_EQ(url.host(), "127.0.0.1");
        EXPECT_EQ(url.port(), 8080);
        EXPECT_TRUE(url.userInfo().isEmpty());
        EXPECT_FALSE(url.hasQuery());
        EXPECT_FALSE(url.hasFragment());
    }
}

} // namespace
} // namespace korvane::tests
