// The real update button on the real page and window, offscreen, against a
// server of the test's own on 127.0.0.1 that answers as a hostile or broken
// update site would. Each case measures how long the UI thread's event loop
// was ever held up and how far the peak resident size grew.

#include "app/desktop/MainPageElement.h"
#include "libs/INet.h"
#include "platform/curl/CurlHttpClient.h"
#include "platform/curl/CurlHttpClientFactory.h"
#include "platform/desktop/QtClipboard.h"
#include "platform/desktop/QtMessageDialogs.h"
#include "platform/qt/QtDispatcher.h"
#include "tests/fakes/FakeDatagramSocket.h"
#include "tests/fakes/FakeLauncher.h"
#include "tests/fakes/FakeNetworkInformation.h"
#include "tests/fakes/FakePackage.h"
#include "tests/net/LocalHttpServer.h"
#include "tests/update_e2e/CountingWorkerPool.h"

#include <httplib.h>

#include <QAbstractButton>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace korvane::tests {
namespace {

using namespace std::chrono_literals;

constexpr qint64 STALL_BOUND_MS = 100;
// The fetcher keeps at most 32 MiB of body, decoded to twice that; a
// sanitizer's shadow memory and quarantine of freed blocks come on top.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long RSS_BOUND_MIB = 1024;
#else
constexpr long RSS_BOUND_MIB = 256;
#endif
const QString CHECKING = QStringLiteral("Đang kiểm tra cập nhật…");
const QString FAILED = QStringLiteral("Không kiểm tra được cập nhật.");
const QString UP_TO_DATE = QStringLiteral("Bạn đang dùng phiên bản mới nhất (1.0.13.0).");

long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return 0;
}

std::string link(const std::string& file)
{
    return "<a href=\"" + file + "\">" + file + "</a>\r\n";
}

std::string listing(const std::string& links)
{
    return "<html><head><title>Index of /w10/korvane/</title></head><body><pre>\r\n" + links + "</pre></body></html>\r\n";
}

using Handler = LocalHttpServer::Handler;

Handler page(std::string body, std::string type = "text/html")
{
    return [body = std::move(body), type = std::move(type)](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, type);
    };
}

Handler redirect(std::string to)
{
    return [to = std::move(to)](const httplib::Request&, httplib::Response& response) { response.set_redirect(to, 302); };
}

// The listing, a few bytes every 20 ms: about 1.5 s in all.
Handler drip(std::string body)
{
    return [body = std::move(body)](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/html", [body](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= body.size()) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(20ms);
            const std::size_t step = std::max<std::size_t>(1, body.size() / 75);
            return sink.write(body.data() + offset, std::min(step, body.size() - offset));
        });
    };
}

// 2 GiB announced and streamed from one 64 KiB block, never held whole.
Handler endless()
{
    return [](const httplib::Request&, httplib::Response& response) {
        static const std::string block(64 * 1024, 'x');
        response.set_content_provider(std::size_t(2) << 30, "text/html",
                                      [](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                          return sink.write(block.data(), std::min(length, block.size()));
                                      });
    };
}

std::string manyLinks(int count)
{
    std::string links;
    for (int i = 0; i < count; ++i)
        links += link((i % 2 ? "otherapp_1.0." : "korvane_1.0.") + std::to_string(i % 13) + ".0_Test.zip");
    return listing(links);
}

struct HostileCase {
    const char* name;
    std::function<Handler(const LocalHttpServer&)> handler;
    QString status; // once the check ended
    int extraClicks = 0;
    std::size_t requests = 1; // that reach the server
};

void PrintTo(const HostileCase& c, std::ostream* out)
{
    *out << c.name;
}

const HostileCase CASES[] = {
    {"slow_drip", [](const LocalHttpServer&) { return drip(listing(link("korvane_1.0.13.0_Test.zip"))); }, UP_TO_DATE, 3},
    {"redirect_loop", [](const LocalHttpServer&) { return redirect("/case/w10/korvane/"); }, FAILED, 0,
     1 + platform::CurlHttpClient::MAX_REDIRECTS},
    {"redirect_to_file", [](const LocalHttpServer&) { return redirect("file:///etc/hostname"); }, FAILED},
    {"redirect_to_ftp", [](const LocalHttpServer&) { return redirect("ftp://127.0.0.1/w10/korvane/"); }, FAILED},
    {"body_of_2_GiB", [](const LocalHttpServer&) { return endless(); }, FAILED},
    {"unknown_charset",
     [](const LocalHttpServer&) {
         return page(listing(link("korvane_1.0.14.0_Test.zip")), "text/html; charset=x-no-such-charset");
     },
     FAILED},
    {"version_text_of_1_MB",
     [](const LocalHttpServer&) {
         // Once a newer build "vvv….14", whose dialog took seconds to lay out.
         return page(listing(link("korvane_" + std::string(1 << 20, 'v') + ".14.0_Test.zip")
                             + link("korvane_1.0.12.0_Test.zip")));
     },
     UP_TO_DATE},
    {"links_100000", [](const LocalHttpServer&) { return page(manyLinks(100000)); }, UP_TO_DATE},
};

class HostileUpdateServer : public ::testing::TestWithParam<HostileCase> {
protected:
    HostileUpdateServer()
    {
        server.get("/case/w10/korvane/", GetParam().handler(server));
        server.start();
        window.resize(360, 640);
        new QVBoxLayout(&window);
        element = std::make_unique<MainPageElement>(MainPageElement::Services{
            dispatcher, window, std::make_unique<fakes::FakeDatagramSocket>(),
            std::make_shared<fakes::FakeNetworkInformation>(), ui::ConsoleDesktop{launcher, clipboard, dialogs},
            ui::UpdateCheckContext{package, net, dispatcher, QString::fromStdString(server.url("/case/w10/"))}});
        window.layout()->addWidget(element->visualWidget());
        window.show();
    }

    ~HostileUpdateServer() override
    {
        http.cancelAll(); // a check still running ends within a second
        element.reset();
        QCoreApplication::sendPostedEvents();
    }

    QAbstractButton* button() const { return window.findChild<QAbstractButton*>(QStringLiteral("btnCheckUpdate")); }

    QString status() const
    {
        auto* label = window.findChild<QLabel*>(QStringLiteral("labelStatus"));
        return label ? label->text() : QStringLiteral("(no status label)");
    }

    bool dialogShown() const
    {
        auto* dialog = window.findChild<QDialog*>(QLatin1String(platform::QtMessageDialogs::DialogName));
        return dialog && dialog->isVisible();
    }

    LocalHttpServer server;
    platform::QtDispatcher dispatcher;
    QWidget window;
    platform::CurlHttpClientFactory http;
    fakes::FakeLauncher launcher;
    platform::QtClipboard clipboard;
    platform::QtMessageDialogs dialogs{&window};
    fakes::FakePackage package{QStringLiteral("korvane"), platform::PackageVersion{1, 0, 13, 0}};
    CountingWorkerPool pool;
    KeLibs::INet net{pool, http};
    std::unique_ptr<MainPageElement> element;
};

TEST_P(HostileUpdateServer, UiStaysResponsiveMemoryBoundedAndNoDialog)
{
    const HostileCase& c = GetParam();
    // The event loop's longest gap between two ticks of a 5 ms timer.
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, sinceTick.restart());
    });
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak resident size starts from here
    const long before = statusKiB("VmRSS");
    ticker.start();
    sinceTick.start();

    QTest::mouseClick(button(), Qt::LeftButton);
    EXPECT_EQ(status().toStdString(), CHECKING.toStdString());
    if (c.extraClicks > 0) {
        ASSERT_TRUE(server.waitForRequests(1, 30)) << "the first click reached the server";
        for (int i = 0; i < c.extraClicks; ++i) {
            QTest::mouseClick(button(), Qt::LeftButton);
            EXPECT_EQ(status().toStdString(), CHECKING.toStdString()) << "a click while the check runs shows that it runs";
        }
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return pool.finished() > 0 && status() != CHECKING; }, 60000))
        << "the check did not end";
    ticker.stop();
    const long growthMiB = (statusKiB("VmHWM") - before) / 1024;

    std::printf("hostile update server %s: longest UI stall %lld ms, peak RSS +%ld MiB\n", c.name,
                static_cast<long long>(longestStall), growthMiB);
    RecordProperty("longest_stall_ms", int(longestStall));
    RecordProperty("rss_growth_mib", int(growthMiB));
    EXPECT_LT(longestStall, STALL_BOUND_MS);
    EXPECT_LT(growthMiB, RSS_BOUND_MIB);
    EXPECT_EQ(status().toStdString(), c.status.toStdString());
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(server.seen().size(), c.requests) << "one check however often the button was pressed";
    EXPECT_TRUE(launcher.launched.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileUpdateServer, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvane::tests
