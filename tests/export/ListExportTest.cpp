#include "app/export/ListExport.h"

#include "platform/EventLoopDispatcher.h"
#include "platform/FileChooser.h"
#include "platform/linux/SaveFileWriter.h"
#include "platform/threads/ThreadWorkerPool.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

// What a device may call itself to attack a spreadsheet, or a parser.
std::vector<scan::ScannedDevice> shownDevices()
{
    auto remembered = device(QStringLiteral("10.0.0.2"), QStringLiteral("=HYPERLINK(\"http://x\")"),
                             QStringLiteral("+cmd|' /C calc'!A0"));
    remembered.mac = QStringLiteral("00:1a:2b:3c:4d:5e");
    remembered.vendor = QStringLiteral("@SUM(1+1)");
    remembered.subnet = QStringLiteral("local");
    remembered.history = scan::RememberedDevice{true, 1'700'000'000'000, 1'700'000'600'000,
                                                QStringLiteral("-kệ 2, \"tầng\" 3\nbên trái")};
    auto fresh = device(QStringLiteral("10.0.0.3"), QStringLiteral("W10-kho"), QStringLiteral("W10-kho"));
    fresh.history = scan::RememberedDevice{};
    return {remembered, fresh};
}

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
    EXPECT_EQ(reports, std::vector<QString>{QStringLiteral("Đã xuất 2 thiết bị vào “kho.csv”")})
        << "a name without a suffix gets the chosen format's";

    const auto rows = readBack(folder.filePath(QStringLiteral("kho.csv")), "csv");
    ASSERT_EQ(rows.size(), 2u);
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
        {"note", QStringLiteral("'-kệ 2, \"tầng\" 3 bên trái"), "a note with comma, quotes, a line break and a minus"},
        {"new", QStringLiteral("false"), "seen before"},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.reason);
        EXPECT_EQ(rows[0].value(QString::fromLatin1(f.column)).toString(), f.value);
    }
    EXPECT_EQ(rows[1].value(QStringLiteral("new")).toString(), QStringLiteral("true"));
    EXPECT_EQ(rows[1].value(QStringLiteral("mac")).toString(), QString()) << "unknown is empty";
}

TEST_F(ListExportTest, JsonReadsBackWithTheTextsAsTheDevicesSentThem)
{
    exportAs(QStringLiteral("kho.json"), QStringLiteral("JSON (*.json)"));
    const auto rows = readBack(folder.filePath(QStringLiteral("kho.json")), "json");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].value(QStringLiteral("name")).toString(), QStringLiteral("=HYPERLINK(\"http://x\")"))
        << "JSON is no spreadsheet: nothing added";
    EXPECT_EQ(rows[0].value(QStringLiteral("vendor")).toString(), QStringLiteral("@SUM(1+1)"));
    EXPECT_EQ(rows[0].value(QStringLiteral("note")).toString(), QStringLiteral("-kệ 2, \"tầng\" 3 bên trái"));
    EXPECT_FALSE(rows[0].value(QStringLiteral("new")).toBool());
    EXPECT_TRUE(rows[1].value(QStringLiteral("mac")).isNull());
    EXPECT_TRUE(rows[1].value(QStringLiteral("new")).toBool());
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
    ASSERT_EQ(rows.size(), 2u) << "nothing of the earlier file is left";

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
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("Không xuất được danh sách vào “kho.csv”: ")))
        << reports[0].toStdString();

    chooser.answer.reset();
    exporter.exportDevices(shownDevices());
    dispatcher.drain(); // a cancelled choice ends the export at once, writing nothing
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("korvane.csv"))));
}

} // namespace
