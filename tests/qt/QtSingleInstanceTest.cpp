#include "platform/qt/QtSingleInstance.h"

#include "tests/qt/OtherUserServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

// The lock file and the socket of a process killed with SIGKILL stay behind.
TEST(QtSingleInstance, TheNextStartRunsAfterTheRunningOneWasKilled)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray output = QFile::encodeName(folder.filePath(QStringLiteral("holder.out")));
    const QByteArray path = QFile::encodeName(folder.path());
    char* argv[] = {const_cast<char*>(INSTANCE_HOLDER), const_cast<char*>(path.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t holder = 0;
    // Spawned, not forked: a fork of this threaded process upsets the thread sanitizer.
    ASSERT_EQ(posix_spawn(&holder, INSTANCE_HOLDER, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    const auto said = [&] {
        QFile file(QFile::decodeName(output));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const bool running = QTest::qWaitFor([&] { return said().contains("running"); }, 15000);
    ::kill(holder, SIGKILL);
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
    ASSERT_TRUE(running) << "the holder never ran: " << said().toStdString();

    QtSingleInstance next(folder.path());
    ASSERT_TRUE(QFile::exists(next.serverName())) << "the killed one's socket is left";
    EXPECT_TRUE(next.claimOrHandOver(QString())) << "a dead holder's lock is stale";
    std::vector<QString> launches;
    next.SetLaunchReceived([&](const QString& arguments) { launches.push_back(arguments); });
    QtSingleInstance later(folder.path());
    EXPECT_FALSE(later.claimOrHandOver(QStringLiteral("sau"))) << "and the new one serves later starts";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !launches.empty(); }, 5000));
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

namespace {

using korvane::qttest::OtherUserServer;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// A folder of `owner` with exactly `mode`.
bool makeFolder(const QString& path, uid_t owner, mode_t mode)
{
    return ::mkdir(native(path).constData(), mode) == 0 && ::chown(native(path).constData(), owner, owner) == 0
        && ::chmod(native(path).constData(), mode) == 0;
}

// Sets an environment variable for one scope, or unsets it for an empty value.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QString& value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, native(value));
    }
    ~ScopedEnvironment()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

// One machine shared with another user: a temporary folder all may write
// (sticky, as /tmp), inside a folder all may enter. Root only, as the other
// user is a throwaway uid.
class SharedMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0) {
            if (qgetenv("CI") == "true")
                FAIL() << "CI=true needs root to play another user";
            GTEST_SKIP() << "playing another user needs root";
        }
        ASSERT_TRUE(base.isValid());
        ASSERT_EQ(::chmod(native(base.path()).constData(), 0755), 0);
        tmp = base.filePath(QStringLiteral("tmp"));
        ASSERT_TRUE(makeFolder(tmp, 0, 01777));
    }

    // The file name the instance's socket has in any folder.
    static QString socketName()
    {
        return QFileInfo(QtSingleInstance(QStringLiteral("/")).serverName()).fileName();
    }

    QTemporaryDir base;
    QString tmp;
};

// Makes `path` what `kind` names; "none", "unset" and "relative" make nothing.
bool makeEntry(const std::string& kind, const QString& path, const QString& privateTarget)
{
    const struct {
        const char* kind;
        uid_t owner;
        mode_t mode;
    } folders[] = {
        {"mine-0700", 0, 0700},   {"mine-0777", 0, 0777},   {"mine-0750", 0, 0750},
        {"mine-0755", 0, 0755},   {"theirs-0700", OtherUserServer::UID, 0700},
        {"theirs-0777", OtherUserServer::UID, 0777},
    };
    for (const auto& folder : folders) {
        if (kind == folder.kind)
            return makeFolder(path, folder.owner, folder.mode);
    }
    if (kind == "link")
        return ::symlink(native(privateTarget).constData(), native(path).constData()) == 0;
    if (kind == "file")
        return QFile(path).open(QIODevice::WriteOnly);
    return true;
}

struct FolderCase {
    const char* runtime; // XDG_RUNTIME_DIR: an entry kind, "unset" or "relative"
    const char* own;     // korvane-UID in the temporary folder before the start
    const char* chosen;  // "runtime", "own" or "none"
    const char* reason;
};

TEST_F(SharedMachine, OnlyAFolderThatIsThisUsersAloneHoldsTheLockAndSocket)
{
    const FolderCase cases[] = {
        {"mine-0700", "none", "runtime", "the session's runtime folder"},
        {"mine-0777", "none", "own", "a runtime folder all may write"},
        {"mine-0750", "none", "own", "a runtime folder the group may read"},
        {"theirs-0700", "none", "own", "a runtime folder of another user"},
        {"link", "none", "own", "a link, even to a private folder"},
        {"file", "none", "own", "a file"},
        {"unset", "none", "own", "no runtime folder"},
        {"relative", "none", "own", "a relative path"},
        {"unset", "mine-0700", "own", "korvane's own folder from an earlier start"},
        {"unset", "theirs-0777", "none", "another user made korvane's own folder first"},
        {"unset", "mine-0755", "none", "korvane's own folder others may read"},
        {"unset", "link", "none", "korvane's own folder is a link"},
    };
    int row = 0;
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.reason);
        const QString machine = QDir(tmp).filePath(QString::number(row++));
        ASSERT_TRUE(makeFolder(machine, 0, 01777));
        const QString mine = QDir(machine).filePath(QStringLiteral("mine"));
        ASSERT_TRUE(makeFolder(mine, 0, 0700));

        const std::string runtime = c.runtime;
        QString runtimeDir = QDir(machine).filePath(QStringLiteral("runtime"));
        ASSERT_TRUE(makeEntry(runtime, runtimeDir, mine));
        if (runtime == "unset")
            runtimeDir.clear();
        if (runtime == "relative")
            runtimeDir = QStringLiteral("runtime");
        const QString own = QDir(machine).filePath(QStringLiteral("korvane-0"));
        ASSERT_TRUE(makeEntry(c.own, own, mine));

        const QString chosen = QtSingleInstance::privateFolder(runtimeDir, machine);
        const std::string expected = c.chosen;
        EXPECT_EQ(chosen, expected == "runtime" ? runtimeDir : expected == "own" ? own : QString());
        if (expected == "own") {
            struct stat info {};
            ASSERT_EQ(::lstat(native(own).constData(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_EQ(info.st_uid, 0u);
            EXPECT_EQ(info.st_mode & 07777, 0700u);
        }
        if (chosen.isEmpty()) {
            QtSingleInstance alone(chosen);
            EXPECT_TRUE(alone.claimOrHandOver(QString())) << "without a private folder every start opens its window";
        }
    }
}

// The temporary folder once held the lock and socket when XDG_RUNTIME_DIR was
// unset: another user's lock there kept korvane from starting, and another
// user's socket there received its launch.
TEST_F(SharedMachine, AnotherUserCanNeitherBlockNorCatchALaunch)
{
    const QString trap = QDir(tmp).filePath(socketName());
    OtherUserServer other(trap, trap + QStringLiteral(".lock"));
    ASSERT_TRUE(other.error().isEmpty()) << other.error().toStdString();

    const ScopedEnvironment runtime("XDG_RUNTIME_DIR", QString());
    const ScopedEnvironment temporary("TMPDIR", tmp);
    QtSingleInstance first(QtSingleInstance::defaultFolder());
    EXPECT_TRUE(first.claimOrHandOver(QStringLiteral("secret"))) << "this start runs";
    EXPECT_EQ(other.received(), QStringList()) << "the other user hears of no launch";

    std::vector<QString> launches;
    first.SetLaunchReceived([&](const QString& arguments) { launches.push_back(arguments); });
    QtSingleInstance later(QtSingleInstance::defaultFolder());
    EXPECT_FALSE(later.claimOrHandOver(QStringLiteral("again"))) << "and a later start of this user hands over to it";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !launches.empty(); }, 5000));
    EXPECT_EQ(launches, std::vector{QStringLiteral("again")});
}

TEST_F(SharedMachine, ALaunchGoesOnlyToAServerOfThisUser)
{
    const QString theirs = base.filePath(QStringLiteral("theirs"));
    ASSERT_TRUE(makeFolder(theirs, OtherUserServer::UID, 0700));
    const QString socket = QDir(theirs).filePath(QStringLiteral("socket"));
    OtherUserServer other(socket);
    ASSERT_TRUE(other.error().isEmpty()) << other.error().toStdString();

    // However the other user's socket came into this user's folder.
    const QString mine = base.filePath(QStringLiteral("run"));
    ASSERT_TRUE(makeFolder(mine, 0, 0700));
    QtSingleInstance instance(mine);
    ASSERT_EQ(::link(native(socket).constData(), native(instance.serverName()).constData()), 0);
    QLockFile held(instance.serverName() + QStringLiteral(".lock"));
    ASSERT_TRUE(held.tryLock(0));

    EXPECT_TRUE(instance.claimOrHandOver(QStringLiteral("secret"))) << "this start opens its own window";
    // Its credentials are known only once connected: it sees a connection
    // close, and not a byte of the launch.
    EXPECT_EQ(other.received(), QStringList{QString()});
}

// A korvane that holds the lock but no longer answers, stopped or hung.
TEST(QtSingleInstance, ARunningOneThatNeverAnswersLetsThisStartOpenItsWindow)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QtSingleInstance instance(folder.path());
    QLockFile held(instance.serverName() + QStringLiteral(".lock"));
    ASSERT_TRUE(held.tryLock(0));
    EXPECT_TRUE(instance.claimOrHandOver(QStringLiteral("x"))) << "not an exit without a window";
}

} // namespace
