// The real page on a real X window copies to the real clipboard, read back by
// another program: the copy key and the context menu's two copy entries.

#include "app/desktop/MainPageElement.h"
#include "platform/desktop/QtClipboard.h"
#include "platform/qt/QtDispatcher.h"
#include "services/common/ZelvoxaServices.h"
#include "tests/fakes/FakeDatagramMessage.h"
#include "tests/fakes/FakeDatagramSocket.h"
#include "tests/fakes/FakeNetworkInformation.h"
#include "tests/qt/PageDesktop.h"

#include "EventWait.h"
#include "XClipboard.h"

#include <QApplication>
#include <QGuiApplication>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <thread>

using namespace korvane;

namespace {

std::vector<std::uint8_t> replyFrom(const QString& name)
{
    const QByteArray payload = (QStringLiteral("ping:") + name).toUtf8();
    return KeServices::Common::ZelvoxaServices::packagesByte(
        std::span(reinterpret_cast<const std::uint8_t*>(payload.constData()), static_cast<std::size_t>(payload.size())));
}

class PageCopyTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "needs a real X server (xvfb-run)";
        auto socketOwned = std::make_unique<fakes::FakeDatagramSocket>();
        socket = socketOwned.get();
        window.resize(360, 640);
        new QVBoxLayout(&window);
        element = std::make_unique<MainPageElement>(MainPageElement::Services{
            dispatcher, window, std::move(socketOwned), std::make_shared<fakes::FakeNetworkInformation>(),
            ui::ConsoleDesktop{desktop.launcher, clipboard, desktop.dialogs},
            ui::UpdateCheckContext{desktop.package, desktop.net, dispatcher, QStringLiteral("http://127.0.0.1:9/w10/")}});
        window.layout()->addWidget(element->visualWidget());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // No window manager under the X server: keys reach the window once it is active.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        list = window.findChild<QListView*>(QStringLiteral("listViewDevices"));
        for (const auto& [ip, name] : {std::pair{"10.0.0.2", "tamble"}, std::pair{"10.0.0.3", "ruskel<Hall>"}}) {
            std::thread([&, ip = ip, name = name] {
                fakes::FakeDatagramMessage message(QString::fromLatin1(ip), replyFrom(QString::fromLatin1(name)));
                socket->deliver(message);
            }).join();
        }
        ASSERT_TRUE(waitFor([&] { return list->model()->rowCount() == 2; }));
    }

    void TearDown() override
    {
        element.reset();
        QCoreApplication::processEvents();
    }

    QPoint rowCenter(int row) const
    {
        return list->viewport()->mapTo(&window, list->visualRect(list->model()->index(row, 0)).center());
    }

    platform::QtDispatcher dispatcher;
    qttest::PageDesktop desktop;
    platform::QtClipboard clipboard;
    fakes::FakeDatagramSocket* socket = nullptr;
    QWidget window;
    std::unique_ptr<MainPageElement> element;
    QListView* list = nullptr;
};

TEST_F(PageCopyTest, TheCopyKeyPutsTheAddressOnTheClipboard)
{
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, rowCenter(1));
    ASSERT_TRUE(list->hasFocus());
    QTest::keyClick(window.windowHandle(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(readByAnotherProgram("clipboard"), QStringLiteral("10.0.0.3")) << "the address, not the name";
}

TEST_F(PageCopyTest, TheContextMenuCopiesTheAddressOrTheLink)
{
    const struct {
        int entry;
        const char* copied;
        const char* reason;
    } rows[] = {
        {1, "10.0.0.2", "Sao chép địa chỉ"},
        {2, "http://10.0.0.2:8080/", "Sao chép đường dẫn"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reason);
        QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, rowCenter(0));
        QMenu* menu = nullptr;
        ASSERT_TRUE(waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QAction* action = menu->actions().at(row.entry);
        EXPECT_EQ(action->text(), QString::fromUtf8(row.reason));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        ASSERT_TRUE(waitFor([&] { return !QApplication::activePopupWidget(); }));
        EXPECT_EQ(readByAnotherProgram("clipboard"), QString::fromUtf8(row.copied));
    }
}

} // namespace
