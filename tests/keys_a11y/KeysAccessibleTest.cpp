// The real page on a real window under an X server and a session bus of the
// test's own: a client of the accessibility bus reads each name as it is
// shown, without "&", and the access key as the press action's key binding;
// real key presses of that access key and of F5 each send a ping, and a
// row's context menu opened with Shift+F10 starts on its first entry.

#include "app/desktop/MainPageElement.h"
#include "platform/desktop/QtMessageDialogs.h"
#include "platform/qt/QtDispatcher.h"
#include "services/common/ZelvoxaServices.h"
#include "tests/fakes/FakeDatagramMessage.h"
#include "tests/fakes/FakeDatagramSocket.h"
#include "tests/fakes/FakeNetworkInformation.h"
#include "tests/qt/PageDesktop.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QTimer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <thread>

namespace korvane::tests {
namespace {

TEST(KeysAccessible, TheAccessKeyIsReadAsAKeyBindingAndRealKeysReachTheirCommands)
{
    platform::QtDispatcher dispatcher;
    qttest::PageDesktop desktop;
    QWidget window;
    window.setWindowTitle(QStringLiteral("korvane"));
    window.resize(480, 720);
    new QVBoxLayout(&window);
    auto socketOwned = std::make_unique<fakes::FakeDatagramSocket>();
    fakes::FakeDatagramSocket* socket = socketOwned.get();
    auto element = std::make_unique<MainPageElement>(MainPageElement::Services{
        dispatcher, window, std::move(socketOwned), std::make_shared<fakes::FakeNetworkInformation>(),
        ui::ConsoleDesktop{desktop.launcher, desktop.clipboard, desktop.dialogs},
        ui::UpdateCheckContext{desktop.package, desktop.net, dispatcher, QStringLiteral("http://127.0.0.1:9/w10/")}});
    window.layout()->addWidget(element->visualWidget());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket->writes.size() == 1; }, 30000)) << "the first ping";
    std::thread([&] {
        const QByteArray payload = "ping:tamble";
        fakes::FakeDatagramMessage message(
            QStringLiteral("10.0.0.7"),
            KeServices::Common::ZelvoxaServices::packagesByte(std::span(
                reinterpret_cast<const std::uint8_t*>(payload.constData()), static_cast<std::size_t>(payload.size()))));
        socket->deliver(message);
    }).join();

    // The driver talks to this process's event loop, so it runs beside it.
    QProcess driver;
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(KEYS_DRIVER), QStringLiteral("--pid"), QString::number(QCoreApplication::applicationPid()),
                  QStringLiteral("--timeout"), QStringLiteral("90")});
    ASSERT_TRUE(driver.waitForStarted(30000));
    // Where the keyboard is in the open menu, until the driver closes it.
    std::optional<QString> menuEntry;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            menuEntry = menu->activeAction() ? menu->activeAction()->text() : QString();
    });
    watch.start(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.state() == QProcess::NotRunning; }, 120000)) << "the driver hung";
    const QByteArray output = driver.readAllStandardOutput().trimmed();
    const QJsonObject report = QJsonDocument::fromJson(output.mid(output.lastIndexOf('\n') + 1)).object();
    ASSERT_FALSE(report.isEmpty()) << "no report: " << output.toStdString();
    ASSERT_FALSE(report.contains(QStringLiteral("error"))) << report.value(QStringLiteral("error")).toString().toStdString();

    const QJsonObject button = report.value(QStringLiteral("button")).toObject();
    EXPECT_EQ(button.value(QStringLiteral("name")).toString(), QStringLiteral("Làm mới")) << "no & in what is read";
    const QString binding = button.value(QStringLiteral("key_binding")).toString();
    EXPECT_TRUE(binding.contains(QStringLiteral("Alt"), Qt::CaseInsensitive) &&
                binding.endsWith(QStringLiteral("L"), Qt::CaseInsensitive))
        << binding.toStdString();
    const QJsonObject field = report.value(QStringLiteral("field")).toObject();
    EXPECT_EQ(field.value(QStringLiteral("name")).toString(), QStringLiteral("Tìm theo tên hoặc địa chỉ"));
    EXPECT_TRUE(field.value(QStringLiteral("description")).toString().contains(QStringLiteral("Ctrl+F")))
        << "its keys are read with it: " << field.value(QStringLiteral("description")).toString().toStdString();

    EXPECT_TRUE(QTest::qWaitFor([&] { return socket->writes.size() == 3; }, 30000))
        << "Alt+L and F5 each ping; pings: " << socket->writes.size();
    const QJsonObject entries = report.value(QStringLiteral("menu_entry")).toObject();
    for (const char* key : {"shift+F10", "Menu"})
        EXPECT_EQ(entries.value(QLatin1String(key)).toString(), QStringLiteral("Mở trang quản trị"))
            << key << ": a menu opened from the keyboard starts on its first entry, and a reader hears it";
    EXPECT_EQ(menuEntry, QStringLiteral("Mở trang quản trị"))
        << "and stays there until it closes";
    element.reset();
}

} // namespace
} // namespace korvane::tests

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
