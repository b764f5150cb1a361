// The real page on a real window under an X server and a session bus of the
// test's own: a screen reader's press of the update button, over the
// accessibility bus, sends the update request as a click does.

#include "app/desktop/MainPageElement.h"
#include "libs/INet.h"
#include "platform/curl/CurlHttpClientFactory.h"
#include "platform/desktop/QtClipboard.h"
#include "platform/desktop/QtMessageDialogs.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/threads/ThreadWorkerPool.h"
#include "tests/fakes/FakeDatagramSocket.h"
#include "tests/fakes/FakeLauncher.h"
#include "tests/fakes/FakeNetworkInformation.h"
#include "tests/fakes/FakePackage.h"
#include "tests/net/LocalHttpServer.h"

#include <httplib.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvane::tests {
namespace {

TEST(UpdateButtonAccessible, ItsAccessiblePressSendsTheUpdateRequest)
{
    LocalHttpServer server;
    server.get("/w10/korvane/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<a href=\"korvane_1.0.13.0_Test.zip\">korvane_1.0.13.0_Test.zip</a>", "text/html");
    });
    server.start();

    platform::QtDispatcher dispatcher;
    QWidget window;
    window.resize(480, 720);
    new QVBoxLayout(&window);
    platform::CurlHttpClientFactory http;
    fakes::FakeLauncher launcher;
    platform::QtClipboard clipboard;
    platform::QtMessageDialogs dialogs{&window};
    fakes::FakePackage package{QStringLiteral("korvane"), platform::PackageVersion{1, 0, 13, 0}};
    platform::ThreadWorkerPool pool;
    KeLibs::INet net{pool, http};
    auto element = std::make_unique<MainPageElement>(MainPageElement::Services{
        dispatcher, window, std::make_unique<fakes::FakeDatagramSocket>(),
        std::make_shared<fakes::FakeNetworkInformation>(), ui::ConsoleDesktop{launcher, clipboard, dialogs},
        ui::UpdateCheckContext{package, net, dispatcher, QString::fromStdString(server.url("/w10/"))}});
    window.layout()->addWidget(element->visualWidget());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The driver talks to this process's event loop, so it runs beside it.
    QProcess driver;
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(PRESS_DRIVER), QStringLiteral("--pid"), QString::number(QCoreApplication::applicationPid()),
                  QStringLiteral("--timeout"), QStringLiteral("90")});
    ASSERT_TRUE(driver.waitForStarted(30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.state() == QProcess::NotRunning; }, 120000)) << "the driver hung";
    const QByteArray output = driver.readAllStandardOutput().trimmed();
    const QJsonObject report = QJsonDocument::fromJson(output.mid(output.lastIndexOf('\n') + 1)).object();
    ASSERT_FALSE(report.isEmpty()) << "no report: " << output.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("error"))) << report.value(QStringLiteral("error")).toString().toStdString();
    EXPECT_EQ(report.value(QStringLiteral("role")).toString(), QStringLiteral("push button"));
    EXPECT_EQ(report.value(QStringLiteral("checkable")), QJsonValue(false)) << "a command keeps no state";
    const QJsonArray actions = report.value(QStringLiteral("actions")).toArray();
    EXPECT_FALSE(actions.contains(QJsonValue(QStringLiteral("Toggle")))) << output.toStdString();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.seen().empty(); }, 30000)) << "the press sent no request";
    EXPECT_EQ(server.seen().size(), 1u);
    auto* status = window.findChild<QLabel*>(QStringLiteral("labelStatus"));
    ASSERT_TRUE(status);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return status->text() == QStringLiteral("Bạn đang dùng phiên bản mới nhất (1.0.13.0)."); }, 30000))
        << status->text().toStdString();
    http.cancelAll();
    element.reset();
}

} // namespace
} // namespace korvane::tests

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    qputenv("no_proxy", "*");
    qputenv("NO_PROXY", "*");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
