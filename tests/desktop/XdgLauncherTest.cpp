#include "platform/desktop/XdgLauncher.h"

#include "EventWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

using namespace korvane::platform;

namespace {

Task record(Async<bool> launch, std::optional<bool>& result)
{
    result = co_await launch;
}

// A stand-in `xdg-open` first on PATH: it writes its argument count and
// arguments to a file, waits at the gate when there is one, then ends as told.
class XdgLauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bin.isValid());
        savedPath = qgetenv("PATH");
    }
    void TearDown() override { qputenv("PATH", savedPath); }

    void installOpener(const QString& ending)
    {
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "printf '%s\\n' \"$#\" \"$@\" > '%1'\n"
                                    "[ -p '%2' ] && echo at-gate > '%2' && read line < '%3'\n"
                                    "%4\n")
                         .arg(argsFile(), readyPath(), gatePath(), ending)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", (bin.path() + QStringLiteral(":/usr/bin:/bin")).toUtf8());
    }

    std::optional<bool> launch(const QUrl& uri)
    {
        XdgLauncher launcher;
        std::optional<bool> result;
        record(launcher.LaunchUriAsync(uri), result);
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
        return result;
    }

    QStringList recordedArguments()
    {
        QFile file(argsFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        lines.removeLast(); // after the final newline
        return lines;
    }

    QString argsFile() const { return bin.filePath(QStringLiteral("args")); }
    QString gatePath() const { return bin.filePath(QStringLiteral("gate")); }
    QString readyPath() const { return bin.filePath(QStringLiteral("ready")); }

    // Read-write: opening never blocks, and the pipe keeps what is written.
    int openFifo(const QString& path)
    {
        const QByteArray name = path.toLocal8Bit();
        if (mkfifo(name.constData(), 0600) != 0)
            return -1;
        return ::open(name.constData(), O_RDWR);
    }

    QTemporaryDir bin;
    QByteArray savedPath;
};

struct Ending {
    const char* name;
    const char* script;
    bool started;
};

class XdgLauncherEndingTest : public XdgLauncherTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(XdgLauncherEndingTest, ExitStatusZeroAloneMeansStarted)
{
    installOpener(QString::fromUtf8(GetParam().script));
    EXPECT_EQ(launch(QUrl(QStringLiteral("http://192.168.1.20:8080/"))), GetParam().started);
    EXPECT_EQ(recordedArguments(), (QStringList{QStringLiteral("1"), QStringLiteral("http://192.168.1.20:8080/")}));
}

INSTANTIATE_TEST_SUITE_P(, XdgLauncherEndingTest,
                         ::testing::Values(Ending{"ExitZero", "exit 0", true},
                                           Ending{"NoHandlerExitThree", "exit 3", false},
                                           Ending{"ExitOne", "exit 1", false},
                                           Ending{"KilledBySignal", "kill -KILL $$", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(XdgLauncherTest, MissingOpenerMeansNotStarted)
{
    qputenv("PATH", bin.path().toUtf8()); // nothing in it
    EXPECT_EQ(launch(QUrl(QStringLiteral("http://192.168.1.20:8080/"))), false);
}

// The address arrives as one encoded argument, never through a shell.
TEST_F(XdgLauncherTest, AddressIsOneEncodedArgument)
{
    installOpener(QStringLiteral("exit 0"));
    const struct {
        const char* uri;
        const char* argument;
        const char* reason;
    } rows[] = {
        {"http://192.168.1.20:8080/", "http://192.168.1.20:8080/", "a console address passes unchanged"},
        {"http://10.0.0.1:8080/a b/\xC3\xBC", "http://10.0.0.1:8080/a%20b/%C3%BC", "space and non-ASCII are encoded"},
        {"http://10.0.0.1:8080/;touch${IFS}pwned;$(touch pwned)`touch pwned`",
         "http://10.0.0.1:8080/;touch$%7BIFS%7Dpwned;$(touch%20pwned)%60touch%20pwned%60",
         "shell syntax stays inert"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reason);
        EXPECT_EQ(launch(QUrl(QString::fromUtf8(row.uri))), true);
        EXPECT_EQ(recordedArguments(), (QStringList{QStringLiteral("1"), QString::fromUtf8(row.argument)}));
    }
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFile::exists(bin.filePath(QStringLiteral("pwned"))));
}

// The opener is held at a gate only the test opens: the launch must already
// have returned for the test to get there.
TEST_F(XdgLauncherTest, LaunchReturnsWhileTheOpenerRuns)
{
    installOpener(QStringLiteral("exit 0"));
    const int ready = openFifo(readyPath());
    const int gate = openFifo(gatePath());
    ASSERT_GE(ready, 0);
    ASSERT_GE(gate, 0);

    XdgLauncher launcher;
    std::optional<bool> result;
    record(launcher.LaunchUriAsync(QUrl(QStringLiteral("http://192.168.1.20:8080/"))), result);
    EXPECT_FALSE(result.has_value());

    pollfd atGate{ready, POLLIN, 0};
    ASSERT_EQ(::poll(&atGate, 1, 10000), 1) << "the opener never reached the gate";
    char line[16];
    EXPECT_GT(::read(ready, line, sizeof line), 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(result.has_value()) << "the opener is still at the gate";

    ASSERT_EQ(::write(gate, "go\n", 3), 3);
    EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(result, true);
    ::close(gate);
    ::close(ready);
}

} // namespace
