#include "app/export/ListExport.h"

#include "platform/DocumentWriter.h"
#include "platform/EventLoopDispatcher.h"
#include "platform/FileChooser.h"
#include "platform/linux/SaveFileWriter.h"
#include "platform/threads/ThreadWorkerPool.h"
#include "tests/history/PrivateMounts.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace korvane;
using namespace std::chrono_literals;

namespace {

// Answers the chooser as the user would, and records what was offered.
class ChoosingFileChooser final : public platform::FileChooser {
public:
    platform::Async<std::optional<platform::ChosenFile>> ChooseSaveFileAsync(const QString&, const QString& suggested,
                                                                          const QStringList& filters) override
    {
        offered = filters;
        suggestedName = suggested;
        return platform::Async<std::optional<platform::ChosenFile>>::completed(answer);
    }

    std::optional<platform::ChosenFile> answer;
    QStringList offered;
    QString suggestedName;
};

scan::ScannedDevice device(QString address, QString name, QString realName)
{
    scan::ScannedDevice d;
    d.address = std::move(address);
    d.name = std::move(name);
    d.realName = std::move(realName);
    d.model = QStringLiteral("W10");
    d.interface = QStringLiteral("eth0");
    return d;
}

// A note as long as the history keeps, of many lines, with a comma, quotes
// and a leading minus.
QString longNote()
{
    QString note = QStringLiteral("-kệ 2, \"tầng\" 3\nbên trái\n");
    while (note.size() < 4096)
        note += QStringLiteral("dòng %1\n").arg(note.size());
    note.truncate(4096);
    return note;
}

// What a device may call itself to attack a spreadsheet, or a parser.
std::vector<scan::ScannedDevice> shownDevices()
{
    auto remembered = device(QStringLiteral("10.0.0.2"), QStringLiteral("=HYPERLINK(\"http://x\")"),
                             QStringLiteral("+cmd|' /C calc'!A0"));
    remembered.mac = QStringLiteral("00:1a:2b:3c:4d:5e");
    remembered.vendor = QStringLiteral("@SUM(1+1)");
    remembered.subnet = QStringLiteral("local");
    remembered.history = scan::RememberedDevice{true, false, 1'700'000'000'000, 1'700'000'600'000, longNote()};
    auto fresh = device(QStringLiteral("10.0.0.3"), QStringLiteral("W10-kho"), QStringLiteral("W10-kho"));
    fresh.history = scan::RememberedDevice{};
    auto newThisRun = device(QStringLiteral("10.0.0.4"), QStringLiteral("W10-cửa"), QStringLiteral("W10-cửa"));
    newThisRun.history =
        scan::RememberedDevice{true, true, 1'700'000'900'000, 1'700'000'960'000, QStringLiteral("mới lắp")};
    return {remembered, fresh, newThisRun};
}

// Fails every write with `error`.
class FailingWriter final : public platform::DocumentWriter {
public:
    platform::Async<std::optional<platform::DocumentWriteFailure>> WriteAsync(QString, QByteArray) override
    {
        return platform::Async<std::optional<platform::DocumentWriteFailure>>::completed(
            platform::DocumentWriteFailure{error, QStringLiteral("write: test")});
    }

    int error = EIO;
};

class ListExportTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // Runs the export to the end, on this thread's dispatcher.
    void exportAs(const QString& fileName, const QString& filter)
    {
        chooser.answer = platform::ChosenFile{folder.filePath(fileName), filter};
        exporter.exportDevices(shownDevices());
        ASSERT_TRUE(dispatcher.runUntil([&] { return !reports.empty(); }, 20s));
    }

    // Each device as Python's own module read it.
    std::vector<QJsonObject> readBack(const QString& path, const char* kind)
    {
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral(KORVANE_READ_EXPORT), path, QString::fromLatin1(kind)});
        EXPECT_TRUE(python.waitForFinished(30000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        std::vector<QJsonObject> rows;
        for (const QByteArray& line : python.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty())
                rows.push_back(QJsonDocument::fromJson(line).object());
        }
        return rows;
    }

    QTemporaryDir folder;
    platform::EventLoopDispatcher dispatcher;
    platform::ThreadWorkerPool pool{1};
    platform::SaveFileWriter writer{pool};
    ChoosingFileChooser chooser;
    std::vector<QString> reports;
    exporting::ListExport exporter{chooser, writer, [this](const QString& text) { reports.push_back(text); }};
};

TEST_F(ListExportTest, CsvReadsBackWithEveryFieldAndNoFormula)
{
    exportAs(QStringLiteral("kho"), QStringLiteral("CSV (*.csv)"));
    EXPECT_EQ(chooser.offered, (QStringList{QStringLiteral("CSV (*.csv)"), QStringLiteral("JSON (*.json)")}));
    EXPECT_EQ(reports, std::vector<QString>{QStringLiteral("Đã xuất 3 thiết bị vào “kho.csv”")})
        << "a name without a suffix gets the chosen format's";

    const auto rows = readBack(folder.filePath(QStringLiteral("kho.csv")), "csv");
    ASSERT_EQ(rows.size(), 3u);
    struct Field {
        const char* column;
        QString value;
        const char* reason;
    };
    const Field fields[] = {
        {"address", QStringLiteral("10.0.0.2"), "plain"},
        {"name", QStringLiteral("'=HYPERLINK(\"http://x\")"), "a formula with quotes is text"},
        {"realName", QStringLiteral("'+cmd|' /C calc'!A0"), "a command formula is text"},
        {"vendor", QStringLiteral("'@SUM(1+1)"), "an @ formula is text"},
        {"mac", QStringLiteral("00:1a:2b:3c:4d:5e"), "a known MAC"},
        {"note", QLatin1Char('\'') + longNote(), "a whole note with comma, quotes, line breaks and a minus"},
        {"new", QStringLiteral("false"), "seen before"},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.reason);
        EXPECT_EQ(rows[0].value(QString::fromLatin1(f.column)).toString(), f.value);
    }
    EXPECT_EQ(rows[1].value(QStringLiteral("new")).toString(), QStringLiteral("true"));
    EXPECT_EQ(rows[1].value(QStringLiteral("mac")).toString(), QString()) << "unknown is empty";
    EXPECT_EQ(rows[2].value(QStringLiteral("firstSeen")).toString(), QStringLiteral("2023-11-14T22:28:20.000Z"))
        << "first seen in this run";
    EXPECT_EQ(rows[2].value(QStringLiteral("new")).toString(), QStringLiteral("true"));
}

TEST_F(ListExportTest, JsonReadsBackWithTheTextsAsTheDevicesSentThem)
{
    exportAs(QStringLiteral("kho.json"), QStringLiteral("JSON (*.json)"));
    const auto rows = readBack(folder.filePath(QStringLiteral("kho.json")), "json");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].value(QStringLiteral("name")).toString(), QStringLiteral("=HYPERLINK(\"http://x\")"))
        << "JSON is no spreadsheet: nothing added";
    EXPECT_EQ(rows[0].value(QStringLiteral("vendor")).toString(), QStringLiteral("@SUM(1+1)"));
    EXPECT_EQ(rows[0].value(QStringLiteral("note")).toString(), longNote()) << "whole, with its line breaks";
    EXPECT_FALSE(rows[0].value(QStringLiteral("new")).toBool());
    EXPECT_TRUE(rows[1].value(QStringLiteral("mac")).isNull());
    EXPECT_TRUE(rows[1].value(QStringLiteral("new")).toBool());
    EXPECT_TRUE(rows[1].value(QStringLiteral("firstSeen")).isNull()) << "no record of it";
    EXPECT_EQ(rows[2].value(QStringLiteral("lastSeen")).toString(), QStringLiteral("2023-11-14T22:29:20.000Z"))
        << "seen in this run";
    EXPECT_EQ(rows[2].value(QStringLiteral("note")).toString(), QStringLiteral("mới lắp"));
    EXPECT_TRUE(rows[2].value(QStringLiteral("new")).toBool());
}

TEST_F(ListExportTest, TheTypedSuffixDecidesTheFormat)
{
    struct Case {
        const char* typed;
        const char* filter;
        const char* written;
        char firstByte;
        const char* reason;
    };
    const Case cases[] = {
        {"list.json", "CSV (*.csv)", "list.json", '[', "a typed .json beats the CSV filter"},
        {"list.CSV", "JSON (*.json)", "list.CSV", 'a', "a typed .CSV beats the JSON filter"},
        {"kho", "JSON (*.json)", "kho.json", '[', "no suffix: the filter's format and suffix"},
        {"kho", "CSV (*.csv)", "kho.csv", 'a', "no suffix: the filter's format and suffix"},
        {"kho.txt", "JSON (*.json)", "kho.txt", '[', "another suffix is kept, in the filter's format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        reports.clear();
        exportAs(QString::fromLatin1(c.typed), QString::fromLatin1(c.filter));
        QFile written(folder.filePath(QString::fromLatin1(c.written)));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.read(1), QByteArray(1, c.firstByte));
        written.remove();
    }
}

TEST_F(ListExportTest, ReplacesAnEarlierFileWholeWithTheUsersUmask)
{
    const QString path = folder.filePath(QStringLiteral("kho.csv"));
    {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write(QByteArray(100000, 'x'));
    }
    exportAs(QStringLiteral("kho.csv"), QString()); // a portal may name no filter: the suffix tells
    const auto rows = readBack(path, "csv");
    ASSERT_EQ(rows.size(), 3u) << "nothing of the earlier file is left";

    QFile::remove(path);
    reports.clear();
    const mode_t before = ::umask(027);
    exportAs(QStringLiteral("kho.csv"), QStringLiteral("CSV (*.csv)"));
    ::umask(before);
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(ListExportTest, TellsAFailedWriteAndSaysNothingWhenCancelled)
{
    exportAs(QStringLiteral("no-such-folder/kho.csv"), QStringLiteral("CSV (*.csv)"));
    EXPECT_EQ(reports, std::vector<QString>{QStringLiteral("Không xuất được danh sách vào “kho.csv”: lỗi ghi (ENOENT)")});

    chooser.answer.reset();
    exporter.exportDevices(shownDevices());
    dispatcher.drain(); // a cancelled choice ends the export at once, writing nothing
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("korvane.csv"))));
}

TEST_F(ListExportTest, LeavesAFifoInTheChosenPlaceAsItIsAndSaysSo)
{
    const QByteArray fifo = QFile::encodeName(folder.filePath(QStringLiteral("kho.csv")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    exportAs(QStringLiteral("kho.csv"), QStringLiteral("CSV (*.csv)"));
    EXPECT_EQ(reports, std::vector<QString>{QStringLiteral("Không xuất được danh sách vào “kho.csv”: lỗi ghi (EINVAL)")});
    struct stat st{};
    ASSERT_EQ(::lstat(fifo.constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "not replaced by a file";
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size(), 1)
        << "no temporary file left";
}

// A small tmpfs of its own as the folder exported to, with an earlier export in it.
class ListExportDiskTest : public ListExportTest {
protected:
    void SetUp() override
    {
        ListExportTest::SetUp();
        if (!tests::privateMounts) {
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                FAIL() << "CI=true needs root for the disk tests' private mounts";
            GTEST_SKIP() << "the disk tests mount file systems: root only";
        }
        disk = folder.path();
        ASSERT_EQ(::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=256k"), 0) << strerror(errno);
        QFile earlier(disk + QStringLiteral("/kho.csv"));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        ASSERT_EQ(earlier.write(EARLIER), EARLIER.size());
    }

    void TearDown() override
    {
        if (!disk.isEmpty())
            ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
    }

    void fill()
    {
        QFile filler(disk + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
    }

    const QByteArray EARLIER = QByteArrayLiteral("address\r\n10.0.0.9\r\n");
    QString disk;
};

TEST_F(ListExportDiskTest, AFullOrReadOnlyDiskIsToldAndTheEarlierFileKept)
{
    struct Case {
        const char* reason;
        std::function<void()> prepare;
        QString said;
    };
    const Case cases[] = {
        {"full", [this] { fill(); }, QStringLiteral("ổ đĩa đầy")},
        {"read-only",
         [this] {
             ASSERT_EQ(::mount(nullptr, QFile::encodeName(disk).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
                 << strerror(errno);
         },
         QStringLiteral("ổ đĩa chỉ đọc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        reports.clear();
        c.prepare();
        exportAs(QStringLiteral("kho.csv"), QStringLiteral("CSV (*.csv)"));
        EXPECT_EQ(reports, std::vector<QString>{QStringLiteral("Không xuất được danh sách vào “kho.csv”: ") + c.said});
        QFile kept(disk + QStringLiteral("/kho.csv"));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), EARLIER);
        EXPECT_EQ(QDir(disk).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(QStringLiteral("kho")),
                  QStringList{QStringLiteral("kho.csv")})
            << "no temporary file left";
    }
}

TEST(ListExportFailure, SaysWhyInWordsForTheCommonCauses)
{
    struct Case {
        int error;
        QString reason;
    };
    const Case cases[] = {
        {ENOSPC, QStringLiteral("ổ đĩa đầy")},
        {EDQUOT, QStringLiteral("hết hạn mức đĩa")},
        {EROFS, QStringLiteral("ổ đĩa chỉ đọc")},
        {EACCES, QStringLiteral("không có quyền ghi")},
        {EPERM, QStringLiteral("không có quyền ghi")},
        {EIO, QStringLiteral("lỗi ghi (EIO)")},
        {EFBIG, QStringLiteral("lỗi ghi (EFBIG)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        ChoosingFileChooser chooser;
        chooser.answer = platform::ChosenFile{QStringLiteral("/x/kho.json"), QStringLiteral("JSON (*.json)")};
        FailingWriter writer;
        writer.error = c.error;
        std::vector<QString> reports;
        exporting::ListExport exporter{chooser, writer, [&](const QString& text) { reports.push_back(text); }};
        exporter.exportDevices(shownDevices());
        EXPECT_EQ(reports, std::vector<QString>{QStringLiteral("Không xuất được danh sách vào “kho.json”: ") + c.reason});
    }
}

} // namespace
