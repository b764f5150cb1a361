// The real executable visiting the same site twice, with the history in a
// state folder of the test's own, read over the accessibility bus
// (history_visit.py): what changed between the visits, and a note typed in
// the first visit. Each device plays on a host of its own, so each has a MAC
// address of its own, which is what the history knows it by.

#include "support/testbed/Desktop.h"
#include "support/testbed/TestBed.h"
#include "tests/support/TestBedGTest.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace std::chrono_literals;
namespace testbed = korvane::testbed;

namespace {

struct Device {
    int host;    // device host index
    int address; // 0: the host's address, 1: its alias
    std::string name;
};

class HistoryVisitsE2ETest : public testing::Test {
protected:
    void SetUp() override
    {
        testbed::TestBedOptions options;
        options.deviceHosts = 5;
        options.aliasesPerDevice = 1;
        KORVANE_TESTBED_OR_SKIP(bed, options);
        ASSERT_TRUE(home.isValid());
    }

    std::string addressOf(const Device& device) const
    {
        const auto& host = bed->device(device.host);
        return device.address == 0 ? host.address : host.aliases.at(0);
    }

    std::vector<std::string> simulator(const Device& device) const
    {
        return {ZELVOXA_DEVICE, "--http-port", "0", "--device", addressOf(device) + "=" + device.name};
    }

    // A shell line for the driver to start: it adds --ready-fd.
    testbed::Process& start(const Device& device)
    {
        auto argv = simulator(device);
        argv.insert(argv.end(), {"--ready-fd", "3"});
        testbed::ProcessOptions ready;
        ready.readyPipe = true;
        auto& process = bed->spawn(bed->device(device.host).netns, argv, ready);
        EXPECT_TRUE(process.waitReady(10s)) << process.standardError();
        return process;
    }

    struct Visit {
        testbed::CommandResult result;
        QJsonObject report; // the JSON of the driver's last line
    };

    // One start of korvane under a desktop of its own, the history and the
    // settings in the test's folders, local time in UTC.
    Visit visit(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> driver{"/usr/bin/python3", VISIT_DRIVER, "--korvane", KORVANE_EXECUTABLE,
                                        "--state-home", home.filePath("state").toStdString(), "--timeout", "150"};
        driver.insert(driver.end(), arguments.begin(), arguments.end());
        std::vector<std::string> command{"env", "TZ=UTC", "XDG_CONFIG_HOME=" + home.filePath("config").toStdString()};
        const auto desktop = testbed::onOwnDesktop(driver);
        command.insert(command.end(), desktop.begin(), desktop.end());
        Visit run{bed->run(bed->app().netns, command, 200s), {}};
        const QByteArray output = QByteArray::fromStdString(run.result.output).trimmed();
        run.report = QJsonDocument::fromJson(output.mid(output.lastIndexOf('\n') + 1)).object();
        return run;
    }

    static void expectClean(const Visit& run)
    {
        ASSERT_EQ(run.result.status, 0) << run.result.error;
        ASSERT_FALSE(run.report.isEmpty()) << run.result.output << run.result.error;
        EXPECT_FALSE(run.report.contains("error"))
            << run.report.value("error").toString().toStdString() << "\n"
            << run.report.value("korvane_log").toString().toStdString();
        EXPECT_EQ(run.report.value("korvane_status").toInt(-1), 0)
            << run.report.value("korvane_log").toString().toStdString();
    }

    std::unique_ptr<testbed::TestBed> bed;
    QTemporaryDir home;
};

// Row name to description, as the bus gave them.
std::map<QString, QString> rowsOf(const QJsonValue& value)
{
    std::map<QString, QString> rows;
    for (const auto& row : value.toArray())
        rows[row.toArray().at(0).toString()] = row.toArray().at(1).toString();
    return rows;
}

// The row whose name starts with `prefix`: its name and description.
std::pair<QString, QString> rowStarting(const QJsonValue& value, const QString& prefix)
{
    for (const auto& [name, description] : rowsOf(value))
        if (name.startsWith(prefix))
            return {name, description};
    return {};
}

QStringList marksOf(const QString& description)
{
    return description.split(QStringLiteral(" · "));
}

QStringList panelLabels(const QJsonObject& report, const char* row)
{
    QStringList texts;
    for (const auto& label : report.value("panels").toObject().value(QString::fromUtf8(row)).toObject().value("labels")
                                 .toArray())
        texts << label.toString();
    return texts;
}

} // namespace

// First visit: four devices, a note typed on one. Second visit: one of them
// gone, one new, one renamed, one moved to another address of its host. Third
// visit: every device switched off.
TEST_F(HistoryVisitsE2ETest, EachVisitShowsWhatChangedSinceTheLastAndASilentOneListsEveryDeviceAway)
{
    const Device staying{0, 0, "tamble<Phòng khách>"};
    const Device named{1, 0, "ruskel<Kho>"};
    const Device renamed{1, 0, "ruskel<Kho hàng>"};
    const Device before{2, 0, "vispen<Cổng>"};
    const Device moved{2, 1, "vispen<Cổng>"};
    const Device gone{3, 0, "tamble<Xưởng>"};
    const Device arrived{4, 0, "ruskel<Mới>"};
    const QString note = QString::fromUtf8("Tủ điện tầng 2\nchìa khoá ở phòng bảo vệ");

    std::vector<testbed::Process*> first;
    for (const Device& device : {staying, named, before, gone})
        first.push_back(&start(device));
    const QDateTime firstStarted = QDateTime::currentDateTimeUtc();
    const Visit one = visit({"--rows", "4", "--note-row", "Phòng khách,", "--note", note.toStdString()});
    const QDateTime firstEnded = QDateTime::currentDateTimeUtc();
    expectClean(one);
    EXPECT_EQ(one.report.value("note_typed").toString().toStdString(), note.toStdString());
    for (const auto& [name, description] : rowsOf(one.report.value("rows"))) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(marksOf(description).contains(QString::fromUtf8("mới"))) << "all new on the first visit: "
                                                                               << description.toStdString();
    }
    for (auto* process : first)
        process->kill();
    // A device given a new address announces it before it answers, as one
    // that DHCP moved would; without that, its host would reuse the neighbour
    // entry of its old address and korvane would not learn its MAC address.
    for (const Device& device : {moved})
        bed->ip(bed->device(device.host).netns, {"neigh", "flush", "all"});

    std::vector<testbed::Process*> second;
    for (const Device& device : {staying, renamed, moved, arrived})
        second.push_back(&start(device));
    const QString heading = QString::fromUtf8("Không thấy lần này (1)");
    const Visit two = visit({"--rows", "4", "--stale-heading", heading.toStdString(), "--select", "Cổng,", "--select",
                             "Kho hàng,", "--select", "Phòng khách,"});
    expectClean(two);
    if (HasFatalFailure())
        return;

    EXPECT_EQ(two.report.value("status").toString().toStdString(), "Tìm thấy 4 thiết bị · 1 mới · 1 vắng");

    const QJsonValue rows = two.report.value("rows");
    const auto isNew = [&](const char* prefix) {
        return marksOf(rowStarting(rows, QString::fromUtf8(prefix)).second).contains(QString::fromUtf8("mới"));
    };
    const struct {
        const char* row;
        bool markedNew;
        const char* why;
    } marks[] = {
        {"Mới,", true, "never seen on this site before"},
        {"Phòng khách,", false, "seen on the first visit"},
        {"Kho hàng,", false, "the same device under a new name"},
        {"Cổng,", false, "the same MAC address at another address"},
    };
    for (const auto& mark : marks) {
        SCOPED_TRACE(std::string(mark.row) + ": " + mark.why);
        EXPECT_EQ(isNew(mark.row), mark.markedNew) << rowStarting(rows, QString::fromUtf8(mark.row)).second.toStdString();
    }

    // The device that did not answer, under the heading, with when it last did.
    QStringList shown;
    for (const auto& row : rows.toArray())
        shown << row.toArray().at(0).toString() + u'/' + row.toArray().at(1).toString();
    const auto [goneName, goneDescription] = rowStarting(rows, QString::fromUtf8("Xưởng,"));
    ASSERT_FALSE(goneName.isEmpty()) << shown.join(u'|').toStdString();
    EXPECT_TRUE(goneDescription.startsWith(heading + QStringLiteral(". "))) << goneDescription.toStdString();
    EXPECT_TRUE(rows.toArray().last().toArray().at(0).toString().startsWith(QString::fromUtf8("Xưởng,")))
        << "below the answering ones: " << shown.join(u'|').toStdString();
    const auto lastSeen = QRegularExpression(QString::fromUtf8("lần cuối: (\\d\\d/\\d\\d/\\d\\d\\d\\d \\d\\d:\\d\\d)"))
                              .match(goneName + u' ' + goneDescription);
    ASSERT_TRUE(lastSeen.hasMatch()) << goneName.toStdString() << " / " << goneDescription.toStdString();
    const QDateTime read = QDateTime::fromString(lastSeen.captured(1), QStringLiteral("dd/MM/yyyy HH:mm"));
    const QDateTime inUtc(read.date(), read.time(), QTimeZone::utc());
    EXPECT_GE(inUtc.addSecs(60), firstStarted) << lastSeen.captured(1).toStdString() << ": during the first visit";
    EXPECT_LE(inUtc, firstEnded) << lastSeen.captured(1).toStdString() << ": during the first visit";

    const std::string oldAddress = addressOf(before);
    EXPECT_TRUE(panelLabels(two.report, "Cổng,").join(u'|').contains(QString::fromUtf8("Địa chỉ trước: ") +
                                                                     QString::fromStdString(oldAddress)))
        << panelLabels(two.report, "Cổng,").join(u'|').toStdString();
    EXPECT_TRUE(panelLabels(two.report, "Kho hàng,").join(u'|').contains(QString::fromUtf8("Tên trước: ")))
        << panelLabels(two.report, "Kho hàng,").join(u'|').toStdString();
    EXPECT_EQ(two.report.value("panels").toObject().value(QString::fromUtf8("Phòng khách,")).toObject().value("note")
                  .toString()
                  .toStdString(),
              note.toStdString())
        << "the note typed in the first visit, after the restart";

    // A third visit with every device switched off: the site is the host's
    // own, and everything it remembers is listed as away.
    for (auto* process : second)
        process->kill();
    const QString allAway = QString::fromUtf8("Không thấy lần này (5)");
    const Visit three = visit({"--rows", "0", "--stale-heading", allAway.toStdString()});
    expectClean(three);
    EXPECT_EQ(three.report.value("status").toString().toStdString(), "Tìm thấy 0 thiết bị · 5 vắng. Nếu máy có tường lửa, hãy cho phép gói UDP đến cổng 2689.");
    EXPECT_EQ(three.report.value("rows").toArray().size(), 5) << "every device of the site, none answering";
}


// The default route goes through a host of the bed that plays no device and
// sends nothing. Before each visit the app's neighbour entry of it is gone,
// as an idle gateway's ages out. Asked, it answers, and each visit is on the
// same site; deaf to ARP, it leaves the site unknown, and the window says so.
TEST_F(HistoryVisitsE2ETest, AGatewayWhoseEntryAgedOutIsAskedAndOneThatNeverAnswersIsNamed)
{
    const testbed::Host& gateway = bed->device(4);
    ASSERT_TRUE(bed->ip(bed->app().netns, {"route", "replace", "default", "via", gateway.address, "dev", "eth0"}).ok());
    const auto forgetGateway = [&] {
        ASSERT_TRUE(bed->ip(bed->app().netns, {"neigh", "flush", "dev", "eth0"}).ok());
        EXPECT_EQ(bed->ip(bed->app().netns, {"neigh", "show", gateway.address}).output, "");
    };
    const Device noted{0, 0, "tamble<Phòng khách>"};
    const Device other{1, 0, "ruskel<Kho>"};
    const Device arrived{2, 0, "vispen<Mới>"};
    const QString note = QString::fromUtf8("Tủ điện tầng 2");

    forgetGateway();
    for (const Device& device : {noted, other})
        start(device);
    const Visit one = visit({"--rows", "2", "--note-row", "Phòng khách,", "--note", note.toStdString()});
    expectClean(one);
    EXPECT_EQ(one.report.value("note_typed").toString().toStdString(), note.toStdString())
        << "the site is known, so the note is kept";

    forgetGateway();
    start(arrived);
    const Visit two = visit({"--rows", "3", "--select", "Phòng khách,"});
    expectClean(two);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(two.report.value("status").toString().toStdString(), "Tìm thấy 3 thiết bị · 1 mới");
    const QJsonValue rows = two.report.value("rows");
    const struct {
        const char* row;
        bool markedNew;
        const char* why;
    } marks[] = {
        {"Mới,", true, "never seen on this site before"},
        {"Phòng khách,", false, "seen on the first visit"},
        {"Kho,", false, "seen on the first visit"},
    };
    for (const auto& mark : marks) {
        SCOPED_TRACE(std::string(mark.row) + ": " + mark.why);
        const QString description = rowStarting(rows, QString::fromUtf8(mark.row)).second;
        EXPECT_EQ(marksOf(description).contains(QString::fromUtf8("mới")), mark.markedNew) << description.toStdString();
    }
    EXPECT_EQ(two.report.value("panels").toObject().value(QString::fromUtf8("Phòng khách,")).toObject().value("note")
                  .toString()
                  .toStdString(),
              note.toStdString());

    ASSERT_TRUE(bed->ip(gateway.netns, {"link", "set", "eth0", "arp", "off"}).ok());
    forgetGateway();
    const std::string silent = "Chưa nhận ra mạng này: cổng mặc định " + gateway.address +
                               " không trả lời, nên lần tìm này không được ghi vào lịch sử.";
    const Visit three = visit({"--rows", "3", "--status", silent, "--select", "Phòng khách,"});
    expectClean(three);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(three.report.value("status").toString().toStdString(), silent);
    for (const auto& [name, description] : rowsOf(three.report.value("rows"))) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(marksOf(description).contains(QString::fromUtf8("mới"))) << "no site, nothing to be new on";
    }
    const std::string why = "Chưa nhận ra mạng này: cổng mặc định " + gateway.address + " không trả lời.";
    const QJsonObject panel = three.report.value("panels").toObject().value(QString::fromUtf8("Phòng khách,")).toObject();
    for (const char* field : {"note_field", "site_name_field"}) {
        SCOPED_TRACE(field);
        ASSERT_TRUE(panel.value(field).isObject()) << "the field is shown";
        EXPECT_FALSE(panel.value(field).toObject().value("enabled").toBool(true));
        EXPECT_EQ(panel.value(field).toObject().value("description").toString().toStdString(), why);
    }
}

// Two customers' networks alike but for their gateways: one subnet, two
// hosts of the bed as gateways with MAC addresses of their own. One device
// carried from the first to the second and back is a device at each.
TEST_F(HistoryVisitsE2ETest, OneDeviceCarriedBetweenTwoSitesOfOneSubnetIsADeviceAtEach)
{
    const testbed::Host& gatewayA = bed->device(3);
    const testbed::Host& gatewayB = bed->device(4);
    const auto visitVia = [&](const testbed::Host& gateway, const std::vector<std::string>& arguments) {
        EXPECT_TRUE(
            bed->ip(bed->app().netns, {"route", "replace", "default", "via", gateway.address, "dev", "eth0"}).ok());
        EXPECT_TRUE(bed->ip(bed->app().netns, {"neigh", "flush", "dev", "eth0"}).ok());
        return visit(arguments);
    };
    const Device carried{0, 0, "tamble<Phòng khách>"};
    const QString note = QString::fromUtf8("Khách hàng A: tủ điện tầng 2");
    start(carried);
    const auto noteOf = [](const Visit& run) {
        return run.report.value("panels").toObject().value(QString::fromUtf8("Phòng khách,")).toObject().value("note")
            .toString()
            .toStdString();
    };
    const auto markedNew = [](const Visit& run) {
        return marksOf(rowStarting(run.report.value("rows"), QString::fromUtf8("Phòng khách,")).second)
            .contains(QString::fromUtf8("mới"));
    };

    const Visit atA = visitVia(gatewayA, {"--rows", "1", "--note-row", "Phòng khách,", "--note", note.toStdString()});
    expectClean(atA);
    EXPECT_EQ(atA.report.value("note_typed").toString().toStdString(), note.toStdString());
    EXPECT_TRUE(markedNew(atA)) << "the first visit to A";

    const Visit atB = visitVia(gatewayB, {"--rows", "1", "--select", "Phòng khách,"});
    expectClean(atB);
    EXPECT_EQ(atB.report.value("status").toString().toStdString(), "Tìm thấy 1 thiết bị · 1 mới");
    EXPECT_TRUE(markedNew(atB)) << "never seen at B before";
    EXPECT_EQ(noteOf(atB), "") << "A's note stays at A";

    const Visit backAtA = visitVia(gatewayA, {"--rows", "1", "--select", "Phòng khách,"});
    expectClean(backAtA);
    EXPECT_EQ(backAtA.report.value("status").toString().toStdString(), "Tìm thấy 1 thiết bị");
    EXPECT_FALSE(markedNew(backAtA)) << "seen at A on the first visit";
    EXPECT_EQ(noteOf(backAtA), note.toStdString());
}
