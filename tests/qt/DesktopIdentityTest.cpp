// What ties the window to its menu entry: the desktop file name and an icon
// that has every size the menu and the task bar ask for.

#include "app/desktop/DesktopIdentity.h"

#include "platform/qt/QtDispatcher.h"
#include "tests/fakes/FakeWorkerPool.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using korvane::DesktopIdentity;

namespace {

void expectEverySize(const QIcon& icon)
{
    ASSERT_FALSE(icon.isNull()) << "no icon: neither the theme's nor the built-in copy";
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QPixmap pixmap = icon.pixmap(QSize(size, size));
        EXPECT_EQ(pixmap.size(), QSize(size, size)) << "a render of that size, not a scaled smaller one";
        EXPECT_FALSE(pixmap.toImage().pixelColor(size / 2, size - size / 8).alpha() == 0)
            << "the device is drawn at the bottom";
    }
}

} // namespace

TEST(DesktopIdentityTest, NamesTheDesktopEntryAndGivesTheWindowTheIconInEverySize)
{
    DesktopIdentity::apply();
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral(KORVANE_APP_ID));

    // A new window takes the application's icon.
    QWidget window;
    expectEverySize(window.windowIcon());
}

TEST(DesktopIdentityTest, InTheBackgroundTheRendersAreReadOnAWorkerAfterTheFirstTurnAndTheIconIsSetOnTheUiThread)
{
    QApplication::setWindowIcon(QIcon());
    QGuiApplication::setDesktopFileName(QString());
    korvane::platform::QtDispatcher ui;
    korvane::fakes::FakeWorkerPool workers;

    DesktopIdentity::applyInBackground(workers, ui);
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral(KORVANE_APP_ID)) << "the name is not deferred";
    EXPECT_TRUE(QApplication::windowIcon().isNull()) << "nothing is read on the UI thread";
    EXPECT_EQ(workers.pending(), 0u) << "the worker was asked before the UI thread's first turn";

    ASSERT_TRUE(QTest::qWaitFor([&] { return workers.pending() == 1; }, 5000));
    workers.runOnWorker();
    ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::windowIcon().isNull(); }, 5000));
    QWidget window;
    expectEverySize(window.windowIcon());
}
