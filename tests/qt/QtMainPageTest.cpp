// The real controller on the real widgets, with the socket and the desktop faked.

#include "app/desktop/MainPageElement.h"
#include "platform/qt/QtDispatcher.h"
#include "services/common/ZelvoxaServices.h"
#include "tests/fakes/FakeDatagramMessage.h"
#include "tests/fakes/FakeDatagramSocket.h"
#include "tests/fakes/FakeNetworkInformation.h"
#include "tests/qt/PageDesktop.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <thread>

using namespace korvane;
using KeServices::Common::ZelvoxaServices;

namespace {

std::vector<std::uint8_t> replyFrom(const QString& name)
{
    // A device answers with a frame whose payload reads back as "ing:" + name + NUL.
    const QByteArray payload = (QStringLiteral("ping:") + name).toUtf8();
    return ZelvoxaServices::packagesByte(
        std::span(reinterpret_cast<const std::uint8_t*>(payload.constData()), static_cast<std::size_t>(payload.size())));
}

class QtMainPageTest : public testing::Test {
protected:
    QtMainPageTest()
    {
        auto socketOwned = std::make_unique<fakes::FakeDatagramSocket>();
        socket = socketOwned.get();
        window.resize(360, 640);
        new QVBoxLayout(&window);
        element = std::make_unique<MainPageElement>(MainPageElement::Services{
            dispatcher, window, std::move(socketOwned), std::make_shared<fakes::FakeNetworkInformation>(),
            ui::ConsoleDesktop{desktop.launcher, desktop.clipboard, desktop.dialogs},
            ui::UpdateCheckContext{desktop.package, desktop.net, dispatcher, desktop.dialogs, desktop.launcher,
                                   QStringLiteral("http://127.0.0.1:9/w10/")}});
        window.layout()->addWidget(element->visualWidget());
        window.show();
        list = window.findChild<QListView*>("listViewDevices");
        panel = window.findChild<QScrollArea*>("ControlPanels");
    }

    ~QtMainPageTest() override
    {
        element.reset();
        QCoreApplication::processEvents();
    }

    // Delivered on a thread of its own, as the socket's worker does.
    void reply(const QString& ip, const QString& name)
    {
        std::thread([&] {
            fakes::FakeDatagramMessage message(ip, replyFrom(name));
            socket->deliver(message);
        }).join();
    }

    bool rowsBecome(int count)
    {
        return QTest::qWaitFor([&] { return list->model()->rowCount() == count; }, 5000);
    }

    QString row(int index, int role = Qt::DisplayRole) const
    {
        return list->model()->index(index, 0).data(role).toString();
    }

    void clickRow(int index)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(index, 0)).center());
    }

    QString label(const char* name) const { return window.findChild<QLabel*>(name)->text(); }

    platform::QtDispatcher dispatcher;
    qttest::PageDesktop desktop;
    fakes::FakeDatagramSocket* socket = nullptr;
    QWidget window;
    std::unique_ptr<MainPageElement> element;
    QListView* list = nullptr;
    QScrollArea* panel = nullptr;
};

} // namespace

TEST_F(QtMainPageTest, RowsShowTheDisplayNameAndAddressWithoutControlCharacters)
{
    reply("10.0.0.2", "tamble");
    reply("10.0.0.3", "ruskel<Hall>");
    reply("10.0.0.4", "Tamble");
    reply("10.0.0.2", "vispen");
    ASSERT_TRUE(rowsBecome(2));
    QCoreApplication::processEvents();
    ASSERT_EQ(list->model()->rowCount(), 2) << "a wrong code and a known address add nothing";
    EXPECT_EQ(row(0), "tamble") << "RealName keeps its NUL; the row does not draw it";
    EXPECT_EQ(row(0, Qt::UserRole + 1), "10.0.0.2");
    EXPECT_EQ(row(1), "Hall");
    EXPECT_EQ(row(1, Qt::UserRole + 1), "10.0.0.3");
}

TEST_F(QtMainPageTest, ADeviceAddedWhileOneIsSelectedLeavesNothingSelected)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(panel->isHidden()) << "nothing is selected yet";
    reply("10.0.0.2", "tamble");
    reply("10.0.0.3", "ruskel<Hall>");
    ASSERT_TRUE(rowsBecome(2));

    clickRow(0);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(label("labelName"), "tamble") << "without a name of its own the display name is the real one";
    EXPECT_EQ(label("labelRealName"), "tamble") << "the NUL is not drawn";

    clickRow(1);
    ASSERT_TRUE(panel->isVisible());
    ASSERT_NE(element->page().SelectedDevice(), nullptr);
    EXPECT_EQ(label("labelName"), "Hall");
    EXPECT_EQ(label("labelRealName"), "ruskel");
    EXPECT_EQ(label("labelAddress"), "10.0.0.3");

    reply("10.0.0.4", "vispen");
    ASSERT_TRUE(rowsBecome(3));
    EXPECT_FALSE(list->selectionModel()->hasSelection());
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(element->page().SelectedDevice(), nullptr);
}

TEST_F(QtMainPageTest, OnlyAReleasedF11TogglesFullScreenOfTheWindow)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Case {
        const char* why;
        Qt::Key key;
        bool fullScreenAfter;
    };
    const Case cases[] = {
        {"F10 changes nothing", Qt::Key_F10, false},
        {"F12 changes nothing", Qt::Key_F12, false},
        {"Escape changes nothing", Qt::Key_Escape, false},
        {"F11 enters", Qt::Key_F11, true},
        {"F12 does not leave", Qt::Key_F12, true},
        {"F11 leaves", Qt::Key_F11, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QTest::keyRelease(window.windowHandle(), c.key);
        EXPECT_EQ(window.isFullScreen(), c.fullScreenAfter);
    }
    QTest::keyPress(window.windowHandle(), Qt::Key_F11);
    EXPECT_FALSE(window.isFullScreen()) << "the press is not the release";
}

TEST_F(QtMainPageTest, TheRealButtonsReachTheirHandlers)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket->writes.size() == 1; }, 5000)) << "the first ping";

    QTest::mouseClick(window.findChild<QAbstractButton*>("btnUpdateList"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return socket->writes.size() == 2; }, 5000)) << "refresh pings";
    EXPECT_EQ(socket->writes.back(), socket->writes.front());

    QTest::mouseClick(window.findChild<QAbstractButton*>("btnCheckUpdate"), Qt::LeftButton);
    ASSERT_EQ(desktop.pool.pending(), 1u) << "the update check fetches its page";
    desktop.pool.runAll();
    QCoreApplication::processEvents();

    reply("10.0.0.7", "vispen");
    ASSERT_TRUE(rowsBecome(1));
    clickRow(0);
    QTest::mouseClick(window.findChild<QAbstractButton*>("btnOpenConsole"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.launcher.launched.empty(); }, 5000));
    EXPECT_EQ(desktop.launcher.launched.front(), QUrl("http://10.0.0.7:8080/"));
}
