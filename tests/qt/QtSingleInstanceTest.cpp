#include "platform/qt/QtSingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace korvane::platform;

TEST(QtSingleInstance, ALaterStartHandsItsLaunchToTheRunningOne)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QtSingleInstance running(folder.path());
    ASSERT_TRUE(running.claimOrHandOver(QString()));
    std::vector<QString> launches;
    running.SetLaunchReceived([&](const QString& arguments) { launches.push_back(arguments); });

    const QString arguments = QString::fromUtf8("--mở \"a b\" ") + QString(300, u'x');
    QtSingleInstance later(folder.path());
    EXPECT_FALSE(later.claimOrHandOver(arguments)) << "the later start must end";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !launches.empty(); }, 5000));
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches.front(), arguments) << "the argument string arrives whole";

    QtSingleInstance empty(folder.path());
    EXPECT_FALSE(empty.claimOrHandOver(QString()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return launches.size() == 2; }, 5000)) << "an empty launch is a launch too";
}

TEST(QtSingleInstance, TheNextStartRunsOnceTheRunningOneHasEnded)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        QtSingleInstance first(folder.path());
        ASSERT_TRUE(first.claimOrHandOver(QString()));
    }
    QtSingleInstance next(folder.path());
    EXPECT_TRUE(next.claimOrHandOver(QString())) << "the socket file left behind is not a running process";

    QTemporaryDir otherSessionFolder;
    QtSingleInstance elsewhere(otherSessionFolder.path());
    EXPECT_TRUE(elsewhere.claimOrHandOver(QString())) << "another runtime folder is another session";
}

TEST(QtSingleInstance, OnlyTheUserReachesTheSocketAndAnOverlongLaunchIsDropped)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QtSingleInstance running(folder.path());
    ASSERT_TRUE(running.claimOrHandOver(QString()));
    std::vector<QString> launches;
    running.SetLaunchReceived([&](const QString& arguments) { launches.push_back(arguments); });

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(running.serverName()).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "nobody else may hand a launch over";

    QtSingleInstance overlong(folder.path());
    EXPECT_FALSE(overlong.claimOrHandOver(QString(70 * 1024, u'x')));
    QtSingleInstance next(folder.path());
    EXPECT_FALSE(next.claimOrHandOver(QStringLiteral("sau")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !launches.empty(); }, 5000));
    QCoreApplication::processEvents();
    ASSERT_EQ(launches.size(), 1u) << "the launch over 64 KiB is not delivered";
    EXPECT_EQ(launches.front(), QStringLiteral("sau")) << "and the next one still is";
}
