// The update button of the real page on a real window, offscreen, against real
// web servers on 127.0.0.1, with the real fetcher, dialogs and xdg-open.

#include "app/desktop/MainPageElement.h"
#include "libs/INet.h"
#include "platform/curl/CurlHttpClientFactory.h"
#include "platform/desktop/QtClipboard.h"
#include "platform/desktop/QtMessageDialogs.h"
#include "platform/desktop/XdgLauncher.h"
#include "platform/qt/QtDispatcher.h"
#include "tests/fakes/FakeDatagramSocket.h"
#include "tests/fakes/FakeNetworkInformation.h"
#include "tests/fakes/FakePackage.h"
#include "tests/update_e2e/CountingWorkerPool.h"
#include "tests/update_e2e/ObservedLauncher.h"
#include "tests/update_e2e/UpdateSite.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

namespace korvane::tests {
namespace {

using fakes::FakePackage;
using platform::QtMessageDialogs;

const QStringList BUILDS = {QStringLiteral("korvane_1.0.12.0_Test.zip"), QStringLiteral("korvane_1.0.13.0_Test.zip")};

struct SiteCase {
    const char* name;
    UpdateSite::Server server;
};

void PrintTo(const SiteCase& site, std::ostream* out)
{
    *out << site.name;
}

class UpdateEndToEnd : public ::testing::TestWithParam<SiteCase> {
protected:
    UpdateEndToEnd() : site(GetParam().server, BUILDS)
    {
        record = QString::fromLocal8Bit(qgetenv("KORVANE_TEST_LAUNCH_RECORD"));
        QFile::remove(record);
        window.resize(360, 640);
        new QVBoxLayout(&window);
    }

    ~UpdateEndToEnd() override
    {
        element.reset();
        QCoreApplication::sendPostedEvents();
    }

    // The window with the page of a package at 1.0.<build>.0 that looks for updates on the site.
    void open(std::uint16_t build, const QString& name = QStringLiteral("korvane"), QString baseUrl = {})
    {
        if (baseUrl.isEmpty())
            baseUrl = site.baseUrl();
        package.emplace(name, platform::PackageVersion{1, 0, build, 0});
        element = std::make_unique<MainPageElement>(MainPageElement::Services{
            dispatcher, window, std::make_unique<fakes::FakeDatagramSocket>(),
            std::make_shared<fakes::FakeNetworkInformation>(), ui::ConsoleDesktop{launcher, clipboard, dialogs},
            ui::UpdateCheckContext{*package, net, dispatcher, baseUrl}});
        window.layout()->addWidget(element->visualWidget());
        window.show();
    }

    // Clicks the update button and waits until the fetch and the scan are over
    // and whatever they handed to the UI thread has run.
    void checkForUpdates()
    {
        const int before = pool.finished();
        QTest::mouseClick(window.findChild<QAbstractButton*>(QStringLiteral("btnCheckUpdate")), Qt::LeftButton);
        statusWhileChecking = status();
        ASSERT_TRUE(QTest::qWaitFor([&] { return pool.finished() > before; }, 30000)) << "the check did not end";
        drainUi();
    }

    // Runs the UI thread until everything handed to it so far has run.
    void drainUi()
    {
        bool reached = false;
        (void)dispatcher.RunAsync(platform::DispatchPriority::Normal, [&reached] { reached = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return reached; }, 10000)) << "the UI thread did not get there";
    }

    QDialog* shownDialog() const
    {
        auto* dialog = window.findChild<QDialog*>(QLatin1String(QtMessageDialogs::DialogName));
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }

    QString status() const
    {
        auto* label = window.findChild<QLabel*>(QStringLiteral("labelStatus"));
        return label ? label->text() : QStringLiteral("(no status label)");
    }

    QByteArray launched() const
    {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    UpdateSite site;
    QString record;
    platform::QtDispatcher dispatcher;
    QWidget window;
    platform::CurlHttpClientFactory http;
    platform::XdgLauncher xdgOpen;
    ObservedLauncher launcher{xdgOpen};
    platform::QtClipboard clipboard;
    QtMessageDialogs dialogs{&window};
    std::optional<FakePackage> package;
    CountingWorkerPool pool;
    KeLibs::INet net{pool, http};
    std::unique_ptr<MainPageElement> element;
    QString statusWhileChecking;
};

TEST_P(UpdateEndToEnd, OffersTheNewerBuildAndYesOpensItsDownloadInTheBrowser)
{
    ASSERT_FALSE(site.baseUrl().isEmpty()) << site.error().toStdString();
    open(12);
    checkForUpdates();

    QDialog* dialog = shownDialog();
    ASSERT_TRUE(dialog) << "no dialog once the check handed it over";
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("korvane"));
    auto* title = dialog->findChild<QLabel*>(QLatin1String(QtMessageDialogs::TitleName));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Cập nhật qua sideload"));
    EXPECT_EQ(dialog->accessibleName(), QStringLiteral("Cập nhật qua sideload"));
    auto* content = dialog->findChild<QLabel*>(QLatin1String(QtMessageDialogs::ContentName));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->text(), QStringLiteral("Có cập nhật mới, vui lòng tải về phiên bản 1.0.13"));
    EXPECT_EQ(content->textFormat(), Qt::PlainText);
    const auto commands = dialog->findChildren<QPushButton*>(QLatin1String(QtMessageDialogs::CommandName));
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0]->text(), QStringLiteral("Có"));
    EXPECT_EQ(commands[1]->text(), QStringLiteral("Không"));
    EXPECT_TRUE(launched().isEmpty());

    QTest::mouseClick(commands[0], Qt::LeftButton);
    const QByteArray expected = site.baseUrl().toUtf8() + "korvane/korvane_1.0.13.0_Test.zip\n";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launcher.answers.empty(); }, 30000)) << "the launch did not end";
    EXPECT_EQ(launcher.answers, std::vector{true}) << "xdg-open started the browser";
    EXPECT_EQ(launched(), expected);
    drainUi();
    EXPECT_FALSE(shownDialog());
}

TEST_P(UpdateEndToEnd, NothingIsShownWhenTheNewestBuildRuns)
{
    ASSERT_FALSE(site.baseUrl().isEmpty()) << site.error().toStdString();
    open(13);
    checkForUpdates();
    EXPECT_FALSE(shownDialog());
    EXPECT_TRUE(launched().isEmpty());
}

// A port on 127.0.0.1 that is ours and refuses connections while it lives.
class ClosedPort {
public:
    ClosedPort()
    {
        sock_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (sock_ >= 0 && ::bind(sock_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~ClosedPort()
    {
        if (sock_ >= 0)
            ::close(sock_);
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    int port() const { return port_; }

private:
    int sock_ = -1;
    int port_ = 0;
};

// What the status under the title says while a check runs and once it ended.
TEST_P(UpdateEndToEnd, StatusSaysWhatTheCheckIsDoingAndHowItEnded)
{
    ASSERT_FALSE(site.baseUrl().isEmpty()) << site.error().toStdString();
    ClosedPort closed;
    ASSERT_NE(closed.port(), 0);
    const QString checking = QStringLiteral("Đang kiểm tra cập nhật…");
    const QString failed = QStringLiteral("Không kiểm tra được cập nhật.");
    const struct {
        std::uint16_t build;
        QString name;
        QString baseUrl;
        QString after; // empty: no update text, the dialog says it
        bool dialog;
        const char* reason;
    } cases[] = {
        {12, "korvane", {}, {}, true, "newer build: the dialog says it"},
        {13, "korvane", {}, QStringLiteral("Bạn đang dùng phiên bản mới nhất (1.0.13.0)."), false, "same build"},
        {13, "korvane-elsewhere", {}, failed, false, "404: no folder for this package"},
        {13, "korvane", QStringLiteral("http://127.0.0.1:%1/w10/").arg(closed.port()), failed, false, "closed port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        element.reset();
        open(c.build, c.name, c.baseUrl);
        checkForUpdates();
        EXPECT_EQ(statusWhileChecking.toStdString(), checking.toStdString());
        QDialog* dialog = shownDialog();
        EXPECT_EQ(dialog != nullptr, c.dialog);
        if (c.after.isEmpty()) {
            EXPECT_NE(status().toStdString(), checking.toStdString());
            EXPECT_NE(status().toStdString(), failed.toStdString());
        } else {
            EXPECT_EQ(status().toStdString(), c.after.toStdString());
        }
        if (dialog)
            dialog->reject();
        drainUi();
    }
    EXPECT_TRUE(launched().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Listings, UpdateEndToEnd,
                         ::testing::Values(SiteCase{"nginx", UpdateSite::Server::Nginx},
                                           SiteCase{"python", UpdateSite::Server::PythonHttpServer}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvane::tests
