// korvane-scan --history against the simulator in the bed: what the window's
// history remembers of each device that answers, read and never written.

#include "platform/sqlite/HistoryFile.h"
#include "platform/sqlite/SqliteDeviceHistory.h"
#include "tests/support/DeviceSimulator.h"
#include "tests/support/TestBedGTest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>

using namespace korvane::testbed;
using namespace korvane::platform;
using namespace std::chrono_literals;

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ScanHistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestBedOptions options;
        options.deviceHosts = 2;
        KORVANE_TESTBED_OR_SKIP(bed_, options);
        ASSERT_TRUE(state_.isValid());
        folder_ = sqlite::historyFolder(state_.path(), {});
    }

    std::optional<MacAddress> macOf(const std::string& netns) const
    {
        // "eth0@if7  UP  aa:bb:cc:dd:ee:ff <BROADCAST,...>"
        std::istringstream fields(bed_->ip(netns, {"-br", "link", "show", "eth0"}).output);
        std::string name, state, mac;
        fields >> name >> state >> mac;
        return MacAddress::fromText(QString::fromStdString(mac));
    }

    // The window's history as an earlier visit left it.
    void remember(const DeviceSighting& sighting, const QString& note)
    {
        sqlite::SqliteDeviceHistory history(folder_);
        history.record(sighting);
        history.setNote(1, note);
        std::mutex mutex;
        std::condition_variable written;
        bool done = false;
        history.whenWritten([&] {
            std::lock_guard lock(mutex);
            done = true;
            written.notify_all();
        });
        std::unique_lock lock(mutex);
        ASSERT_TRUE(written.wait_for(lock, 30s, [&] { return done; }));
    }

    // The devices of one run by address.
    std::map<std::string, QJsonObject> scan(const std::string& format = "json")
    {
        const CommandResult result =
            bed_->run(bed_->app().netns,
                      {"env", "XDG_STATE_HOME=" + state_.path().toStdString(), KORVANE_SCAN, "--timeout", "1",
                       "--format", format, "--history"},
                      30s);
        EXPECT_EQ(result.status, 0) << result.error;
        error_ = result.error;
        std::map<std::string, QJsonObject> devices;
        for (const QJsonValue& entry : QJsonDocument::fromJson(QByteArray::fromStdString(result.output)).array())
            devices[entry.toObject()[QStringLiteral("address")].toString().toStdString()] = entry.toObject();
        return devices;
    }

    std::unique_ptr<TestBed> bed_;
    QTemporaryDir state_;
    QString folder_;
    std::string error_;
};

TEST_F(ScanHistoryTest, TellsTheRememberedDeviceFromTheNewOneAndWritesNothing)
{
    const Host& known = bed_->device(0);
    const Host& fresh = bed_->device(1);
    startDeviceSimulator(*bed_, known.netns, {"--http-port", "0", "--device", known.address + "=tamble<Sảnh>"});
    startDeviceSimulator(*bed_, fresh.netns, {"--http-port", "0", "--device", fresh.address + "=tamble<Kho>"});

    // Remembered by its MAC address at an address it no longer has.
    DeviceSighting earlier;
    earlier.site = {QStringLiteral("10.77.0.0/24"), std::nullopt};
    earlier.mac = macOf(known.netns);
    ASSERT_TRUE(earlier.mac);
    earlier.address = QStringLiteral("10.77.0.250");
    earlier.interfaceName = QStringLiteral("eth0");
    earlier.deviceName = QStringLiteral("tamble<Sảnh>");
    earlier.seenAt = 1797753600250; // 2026-12-20 08:00:00.250 UTC
    remember(earlier, QStringLiteral("tủ điện =1"));
    const QString path = sqlite::historyPath(folder_);
    const QByteArray before = bytesOf(path);

    auto devices = scan();
    ASSERT_EQ(devices.size(), 2u) << error_;
    const QJsonObject& remembered = devices[known.address];
    EXPECT_EQ(remembered[QStringLiteral("new")], QJsonValue(false));
    EXPECT_EQ(remembered[QStringLiteral("firstSeen")].toString(), "2026-12-20T08:00:00.250Z");
    EXPECT_EQ(remembered[QStringLiteral("lastSeen")].toString(), "2026-12-20T08:00:00.250Z");
    EXPECT_EQ(remembered[QStringLiteral("note")].toString(), QStringLiteral("tủ điện =1"));
    const QJsonObject& unknown = devices[fresh.address];
    EXPECT_EQ(unknown[QStringLiteral("new")], QJsonValue(true));
    EXPECT_TRUE(unknown[QStringLiteral("note")].isNull());
    // A reader of a WAL file may leave an empty log and its index beside it, never a write.
    EXPECT_EQ(bytesOf(path), before) << "a scan never writes the history";
    EXPECT_EQ(bytesOf(path + QStringLiteral("-wal")), QByteArray());
}

TEST_F(ScanHistoryTest, WithoutAHistoryEveryDeviceIsNewAndNoFileIsMade)
{
    const Host& device = bed_->device(0);
    startDeviceSimulator(*bed_, device.netns, {"--http-port", "0", "--device", device.address + "=tamble<Sảnh>"});
    auto devices = scan();
    ASSERT_EQ(devices.size(), 1u) << error_;
    EXPECT_EQ(devices[device.address][QStringLiteral("new")], QJsonValue(true));
    EXPECT_NE(error_.find("no device history"), std::string::npos) << error_;
    EXPECT_FALSE(QFile::exists(folder_));
}

// Root's timer, or a user, meeting a history it may not read: said, and the
// run ends with its own status before anything is sent.
TEST_F(ScanHistoryTest, AHistoryItCannotReadEndsTheRunWithStatusFive)
{
    constexpr int NOBODY = 65534;
    struct Row {
        std::function<void(const QString& path)> plant;
        bool asNobody;
        const char* reason; // the system's message
    };
    const Row rows[] = {
        {[](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }, false,
         "not a regular file, left as it is"},
        {[&](const QString& path) {
             remember({}, {});
             for (const QString& file : {folder_, path})
                 ASSERT_EQ(::chown(QFile::encodeName(file).constData(), NOBODY, NOBODY), 0);
             ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
         },
         true, "Permission denied"},
    };
    ASSERT_EQ(::chmod(QFile::encodeName(state_.path()).constData(), 0755), 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        QDir(folder_).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder_));
        const QString path = sqlite::historyPath(folder_);
        row.plant(path);
        std::vector<std::string> argv = {"env", "XDG_STATE_HOME=" + state_.path().toStdString(), KORVANE_SCAN,
                                         "--timeout", "1", "--history"};
        if (row.asNobody)
            argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        const CommandResult result = bed_->run(bed_->app().netns, argv, 15s);
        EXPECT_EQ(result.status, 5) << result.error;
        EXPECT_EQ(result.error, "korvane-scan: cannot read the device history " + path.toStdString() + ": " + row.reason + "\n");
        EXPECT_EQ(result.output, "");
    }
}

} // namespace
