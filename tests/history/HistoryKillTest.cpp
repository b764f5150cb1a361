#include "platform/sqlite/HistoryFile.h"

#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace korvane::platform;
using namespace korvane::platform::sqlite;

// The writer, started with its standard output on a pipe.
struct Writer {
    pid_t pid = -1;
    FILE* acknowledgements = nullptr;
};

Writer startWriter(const QString& folder)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const std::string program = KORVANE_HISTORY_FLOOD_WRITER;
    const QByteArray folderArgument = folder.toLocal8Bit();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(folderArgument.constData()), nullptr};
    Writer writer;
    if (posix_spawn(&writer.pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
        writer.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    writer.acknowledgements = ::fdopen(fds[0], "r");
    return writer;
}

// The last acknowledgement read, or 0.
int readAcknowledgements(FILE* from, int upTo)
{
    int last = 0;
    char line[32];
    while (last < upTo && std::fgets(line, sizeof line, from))
        last = std::atoi(line);
    return last;
}

// kill -9 at a random point of a 10,000-device flood: the file opens as it
// is, whole, with every device whose commit was acknowledged.
TEST(HistoryKill, KeepsEveryCommittedDeviceWhereverTheWriterDies)
{
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Acknowledgements to wait for before the kill; 0 kills it while it opens the file.
    std::uniform_int_distribution<int> killAfter(0, 99);
    for (int run = 0; run < 20; ++run) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const int target = run == 0 ? 0 : killAfter(random) * 100;
        SCOPED_TRACE("run " + std::to_string(run) + ", killed after " + std::to_string(target));
        Writer writer = startWriter(dir.path());
        ASSERT_GT(writer.pid, 0);
        ASSERT_TRUE(writer.acknowledgements);
        int acknowledged = readAcknowledgements(writer.acknowledgements, target);
        ::kill(writer.pid, SIGKILL);
        // What it said before it died counts too.
        acknowledged = std::max(acknowledged, readAcknowledgements(writer.acknowledgements, 10000));
        std::fclose(writer.acknowledgements);
        int status = 0;
        ASSERT_EQ(::waitpid(writer.pid, &status, 0), writer.pid);

        OpenedHistory opened = openHistory(dir.path(), QDateTime::currentDateTime());
        ASSERT_EQ(opened.state.kind, HistoryState::Kind::Opened) << opened.state.detail.toStdString();
        EXPECT_EQ(opened.connection->textOf("PRAGMA integrity_check"), "ok");
        SqliteStatement committed(*opened.connection, "SELECT count(*) FROM device WHERE mac BETWEEN 1 AND ?1");
        committed.bind(1, std::int64_t(acknowledged)).step();
        EXPECT_EQ(committed.integer(0), acknowledged);
    }
}

} // namespace
