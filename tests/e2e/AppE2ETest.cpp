// korvane against simulated devices on a private network of namespaces.

#include "app/desktop/MainPageElement.h"
#include "platform/linux/LinuxNetworkInformation.h"
#include "platform/linux/UdpDatagramSocket.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/QtDeviceListModel.h"
#include "services/common/ZelvoxaServices.h"
#include "tests/qt/PageDesktop.h"
#include "support/testbed/Desktop.h"
#include "support/testbed/NamespaceThread.h"
#include "support/testbed/ScopedNamespace.h"
#include "tests/support/TestBedGTest.h"
#include "support/testbed/UdpProbe.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <map>
#include <set>
#include <thread>

using namespace korvane;
using namespace std::chrono_literals;
using korvane::testbed::TestBed;

namespace {

struct SimulatedDevice {
    int host;      // device host index
    int address;   // 0: the host's address, K: its K-th alias
    std::string name;
};

class E2ETest : public testing::Test {
protected:
    void SetUp() override
    {
        testbed::TestBedOptions options;
        options.deviceHosts = 3;
        options.aliasesPerDevice = 3;
        KORVANE_TESTBED_OR_SKIP(bed, options);
    }

    std::string addressOf(int host, int address) const
    {
        const auto& device = bed->device(host);
        return address == 0 ? device.address : device.aliases.at(static_cast<std::size_t>(address) - 1);
    }

    // One simulator process per device host, answering for its devices given
    // here; `started` receives them.
    void start(const std::vector<SimulatedDevice>& devices, std::vector<testbed::Process*>* started = nullptr)
    {
        std::map<int, std::vector<std::string>> argvs;
        for (const auto& device : devices) {
            auto& argv = argvs[device.host];
            if (argv.empty())
                argv = {ZELVOXA_DEVICE, "--http-port", "0", "--ready-fd", "3"};
            argv.push_back("--device");
            argv.push_back(addressOf(device.host, device.address) + "=" + device.name);
        }
        for (const auto& [host, argv] : argvs) {
            testbed::ProcessOptions ready;
            ready.readyPipe = true;
            auto& process = bed->spawn(bed->device(host).netns, argv, ready);
            ASSERT_TRUE(process.waitReady(10s)) << process.standardError();
            if (started)
                started->push_back(&process);
        }
    }

    // The command line of a simulator for `device` alone, in its host's namespace.
    std::string simulatorCommand(const SimulatedDevice& device) const
    {
        return testbed::ipCommand() + " netns exec " + bed->device(device.host).netns + " " + ZELVOXA_DEVICE +
               " --http-port 0 --device '" + addressOf(device.host, device.address) + "=" + device.name + "'";
    }

    struct DriverRun {
        testbed::CommandResult result;
        QJsonObject report; // the JSON of its last line; empty when there is none
    };

    // An accessibility driver on the app host under a desktop of its own. The
    // driver bounds its run (180 s) and reports; the command gets more, so a
    // slow run ends with that report.
    DriverRun runDriver(const std::vector<std::string>& argv)
    {
        DriverRun run{bed->run(bed->app().netns, testbed::onOwnDesktop(argv), 240s), {}};
        const QByteArray output = QByteArray::fromStdString(run.result.output).trimmed();
        run.report = QJsonDocument::fromJson(output.mid(output.lastIndexOf('\n') + 1)).object();
        return run;
    }

    std::unique_ptr<TestBed> bed;
};

using Row = std::pair<QString, QString>; // shown name, address

// The real page, window and backends, built on the app host: the socket and
// the network information belong to the namespace of the thread that makes them.
class PageInBed final {
public:
    explicit PageInBed(const std::string& netns) : inApp(netns)
    {
        window.resize(480, 720);
        new QVBoxLayout(&window);
        element = std::make_unique<MainPageElement>(MainPageElement::Services{
            dispatcher, window, std::make_unique<platform::UdpDatagramSocket>(),
            std::make_shared<platform::LinuxNetworkInformation>(),
            ui::ConsoleDesktop{desktop.launcher, desktop.clipboard, desktop.dialogs},
            ui::UpdateCheckContext{desktop.package, desktop.net, dispatcher, QStringLiteral("http://127.0.0.1:9/w10/")}});
        window.layout()->addWidget(element->visualWidget());
        window.show();
        list = window.findChild<QListView*>(QStringLiteral("listViewDevices"));
    }

    ~PageInBed()
    {
        element.reset();
        QCoreApplication::processEvents();
    }

    bool rowsBecome(int count)
    {
        return QTest::qWaitFor([&] { return list->model()->rowCount() >= count; }, 10000) &&
               list->model()->rowCount() == count;
    }

    std::vector<Row> rows() const
    {
        std::vector<Row> shown;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const auto index = list->model()->index(row, 0);
            shown.emplace_back(index.data(Qt::DisplayRole).toString(),
                               index.data(platform::QtDeviceListModel::DetailRole).toString());
        }
        return shown;
    }

    testbed::ScopedNamespace inApp; // first in, last out
    platform::QtDispatcher dispatcher;
    qttest::PageDesktop desktop;
    QWidget window;
    std::unique_ptr<MainPageElement> element;
    QListView* list = nullptr;
};

} // namespace

namespace {

const std::vector<SimulatedDevice> Devices{
    {0, 0, "tamble"},            // plain name: shown as it is, without its NUL
    {0, 1, "ruskel<Phòng họp>"}, // shown by the name between the markers
    {0, 2, "Tamble"},            // dropped: the codes are lowercase
    {1, 0, "vispen-2"},          // a code is a prefix
    {1, 1, "xvispen"},           // dropped: the code must begin the name
    {1, 2, "tamble"},            // same name, other address: a row of its own
};

// Started after the first ping, on a host of its own (one simulator per host).
const SimulatedDevice LateDevice{2, 1, "ruskel<Muộn>"};

} // namespace

TEST_F(E2ETest, ListsExactlyTheDevicesWithAModelCodeAndARefreshAddsALateOne)
{
    start(Devices);
    PageInBed app(bed->app().netns);

    ASSERT_TRUE(app.rowsBecome(4)) << app.list->model()->rowCount() << " rows";
    const auto first = app.rows();
    const std::set<Row> expected{{"tamble", QString::fromStdString(addressOf(0, 0))},
                                 {QString::fromUtf8("Phòng họp"), QString::fromStdString(addressOf(0, 1))},
                                 {"vispen-2", QString::fromStdString(addressOf(1, 0))},
                                 {"tamble", QString::fromStdString(addressOf(1, 2))}};
    EXPECT_EQ(std::set<Row>(first.begin(), first.end()), expected);

    const auto& devices = app.element->page().Devices();
    for (const auto& device : devices) {
        SCOPED_TRACE(device.IP.toStdString());
        EXPECT_TRUE(device.Key.isEmpty());
        if (device.IP == QString::fromStdString(addressOf(0, 1))) {
            EXPECT_EQ(device.Name, QString::fromUtf8("Phòng họp"));
            EXPECT_EQ(device.RealName, "ruskel");
            continue;
        }
        EXPECT_TRUE(device.Name.isEmpty());
        EXPECT_TRUE(device.RealName.endsWith(QChar(0))) << "the record keeps the NUL the device sent";
    }

    start({LateDevice});
    QTest::mouseClick(app.window.findChild<QAbstractButton*>(QStringLiteral("btnUpdateList")), Qt::LeftButton);
    ASSERT_TRUE(app.rowsBecome(5)) << app.list->model()->rowCount() << " rows";
    const auto second = app.rows();
    EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin())) << "listed rows stay, in their order";
    EXPECT_EQ(second.back(), Row(QString::fromUtf8("Muộn"), QString::fromStdString(addressOf(2, 1))));
}

// The same through the real executable, read back from outside through the
// accessibility bus (list_rows.py) under an X server of its own.
TEST_F(E2ETest, TheRealExecutableShowsTheSameRowsToTheAccessibilityBus)
{
    start(Devices);
    const auto [result, report] = runDriver({"/usr/bin/python3", LIST_DRIVER, "--korvane", KORVANE_EXECUTABLE, "--rows",
                                             "4", "--late", simulatorCommand(LateDevice), "--timeout", "180"});
    ASSERT_EQ(result.status, 0) << result.error;
    ASSERT_FALSE(report.isEmpty()) << result.output << result.error;
    EXPECT_FALSE(report.contains("error")) << report.value("error").toString().toStdString() << "\n" << result.error;

    const auto texts = [](const QJsonValue& value) {
        std::vector<std::string> list;
        for (const auto& item : value.toArray())
            list.push_back(item.toString().toStdString());
        return list;
    };
    const auto first = texts(report.value("first"));
    const auto second = texts(report.value("second"));
    const auto row = [&](int host, int address, const char* name) {
        return std::string(name) + ", " + addressOf(host, address);
    };
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()),
              (std::set<std::string>{row(0, 0, "tamble"), row(0, 1, "Phòng họp"), row(1, 0, "vispen-2"),
                                 row(1, 2, "tamble")}));
    ASSERT_EQ(second.size(), 5u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin())) << "listed rows stay, in their order";
    EXPECT_EQ(second.back(), row(LateDevice.host, LateDevice.address, "Muộn"));
    EXPECT_EQ(report.value("korvane_status").toInt(-1), 0) << result.error;
}

namespace {

// One device that keeps answering and one whose simulator the test stops.
class StaleE2ETest : public E2ETest {
protected:
    void SetUp() override
    {
        E2ETest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        start({staying});
        std::vector<testbed::Process*> started;
        start({leaving}, &started);
        ASSERT_EQ(started.size(), 1u);
        leavingSimulator = started.front();
    }

    const SimulatedDevice staying{0, 0, "tamble"};
    const SimulatedDevice leaving{1, 0, "ruskel<Kho>"};
    testbed::Process* leavingSimulator = nullptr;
};

} // namespace

// A device whose simulator stops between two refreshes is marked when the
// search after the second one ends, and unmarked once it answers again.
TEST_F(StaleE2ETest, ADeviceThatStopsAnsweringIsMarkedUntilItAnswersAgain)
{
    PageInBed app(bed->app().netns);
    ASSERT_TRUE(app.rowsBecome(2));
    const QString stayingAddress = QString::fromStdString(addressOf(staying.host, staying.address));
    const QString leavingAddress = QString::fromStdString(addressOf(leaving.host, leaving.address));

    // What the row of `address` reads on its second line, and to a screen reader.
    const auto secondLine = [&](const QString& address) {
        for (int row = 0; row < app.list->model()->rowCount(); ++row) {
            const auto index = app.list->model()->index(row, 0);
            if (index.data(platform::QtDeviceListModel::DetailRole).toString() != address)
                continue;
            const QString shown = index.data(platform::QtDeviceListModel::DetailLineRole).toString();
            QAccessibleInterface* item = QAccessible::queryAccessibleInterface(app.list)->child(row);
            const QString heard = item ? item->text(QAccessible::Description) : QString();
            // The name holds the address: a screen reader hears the line only for its mark.
            const QString expected = index.data(platform::QtDeviceListModel::StaleRole).toBool() ? shown : QString();
            return heard == expected ? shown : shown + " / heard: " + heard;
        }
        return QStringLiteral("<no row>");
    };
    // The refresh button; the status line's search for its ping ends on its own clock.
    const auto refresh = [&] {
        QTest::mouseClick(app.window.findChild<QAbstractButton*>(QStringLiteral("btnUpdateList")), Qt::LeftButton);
    };
    const auto searchEnds = [&] {
        return QTest::qWaitFor([&] { return !app.element->page().Status().searching(); }, 15000);
    };

    refresh();
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(secondLine(stayingAddress), stayingAddress);
    EXPECT_EQ(secondLine(leavingAddress), leavingAddress) << "both answered";

    leavingSimulator->kill();
    refresh();
    ASSERT_TRUE(searchEnds());
    EXPECT_TRUE(QTest::qWaitFor([&] { return secondLine(stayingAddress) == stayingAddress; }, 5000))
        << secondLine(stayingAddress).toStdString();
    EXPECT_EQ(secondLine(leavingAddress), leavingAddress + QString::fromUtf8(" · không phản hồi"));
    EXPECT_EQ(app.list->model()->rowCount(), 2) << "the row stays";

    start({leaving});
    refresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return secondLine(leavingAddress) == leavingAddress; }, 10000))
        << secondLine(leavingAddress).toStdString();
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(secondLine(leavingAddress), leavingAddress);
    EXPECT_EQ(secondLine(stayingAddress), stayingAddress);
}

// The same through the real executable, as a screen reader hears it: each
// row's accessible description on the accessibility bus (stale_rows.py).
TEST_F(StaleE2ETest, TheRealExecutableTellsTheAccessibilityBusWhichDeviceStoppedAnswering)
{
    const auto [result, report] =
        runDriver({"/usr/bin/python3", STALE_DRIVER, "--korvane", KORVANE_EXECUTABLE, "--rows", "2", "--leaving-pid",
                   std::to_string(leavingSimulator->pid()), "--back", simulatorCommand(leaving), "--timeout",
                   "180"});
    ASSERT_EQ(result.status, 0) << result.error;
    ASSERT_FALSE(report.isEmpty()) << result.output << result.error;
    EXPECT_FALSE(report.contains("error")) << report.value("error").toString().toStdString() << "\n" << result.error;

    // Name to description, as the bus gave them, less the console check's
    // mark, which comes whenever the check ends.
    const auto heard = [](const QJsonValue& value) {
        std::map<std::string, std::string> rows;
        for (const auto& row : value.toArray()) {
            const QStringList parts = row.toArray().at(1).toString().split(QStringLiteral(" · "));
            const bool stale = parts.size() > 1 && parts.back() == QString::fromUtf8("không phản hồi");
            rows[row.toArray().at(0).toString().toStdString()] =
                stale ? (parts.front() + QString::fromUtf8(" · không phản hồi")).toStdString() : std::string();
        }
        return rows;
    };
    const std::string stayingAddress = addressOf(staying.host, staying.address);
    const std::string leavingAddress = addressOf(leaving.host, leaving.address);
    EXPECT_EQ(heard(report.value("marked")),
              (std::map<std::string, std::string>{{"tamble, " + stayingAddress, ""},
                                                  {"Kho, " + leavingAddress, leavingAddress + " · không phản hồi"}}));
    EXPECT_EQ(heard(report.value("cleared")),
              (std::map<std::string, std::string>{{"tamble, " + stayingAddress, ""}, {"Kho, " + leavingAddress, ""}}))
        << "the name holds the address; the description adds only the mark";
    EXPECT_EQ(report.value("korvane_status").toInt(-1), 0) << result.error;
}

namespace {

std::vector<std::uint8_t> reply(const std::string& name)
{
    const std::string payload = "ping:" + name;
    return KeServices::Common::ZelvoxaServices::packagesByte(
        std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
}

// The real executable on the app host, offscreen, with a runtime folder of its own.
class ExecutableTest : public E2ETest {
protected:
    void SetUp() override
    {
        E2ETest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        // Device host 2 listens on the discovery port to see korvane's pings.
        listener = std::make_unique<testbed::NamespaceThread>(bed->device(1).netns);
        for (int address = 0; address <= 3; ++address)
            probes.push_back(listener->call([&] { return std::make_unique<testbed::UdpProbe>(addressOf(1, address), 0); }));
        pingProbe = listener->call([] { return std::make_unique<testbed::UdpProbe>("0.0.0.0", 2689); });
    }

    testbed::Process& startKorvane() { return bed->spawn(bed->app().netns, {KORVANE_EXECUTABLE}); }

    bool pinged()
    {
        const auto datagram = pingProbe->receive(20s);
        return datagram && datagram->from == bed->app().address;
    }

    QTemporaryDir runtime;
    std::unique_ptr<testbed::NamespaceThread> listener;
    std::vector<std::unique_ptr<testbed::UdpProbe>> probes;
    std::unique_ptr<testbed::UdpProbe> pingProbe;
};

bool reportsNoSanitizerError(const std::string& error)
{
    return error.find("Sanitizer") == std::string::npos && error.find("runtime error") == std::string::npos;
}

} // namespace

TEST_F(ExecutableTest, ClosingWhileRepliesArriveEndsCleanly)
{
    auto& korvane = startKorvane();
    ASSERT_TRUE(pinged()) << korvane.standardError();

    std::atomic<bool> stop = false;
    std::atomic<int> sent = 0;
    std::thread flood([&] {
        for (int index = 0; !stop; ++index) {
            const auto bytes = reply("tamble-" + std::to_string(index));
            try {
                probes[static_cast<std::size_t>(index) % probes.size()]->sendTo(bed->app().address, 2689, bytes);
            } catch (const std::system_error&) {
                // The app host stops answering once korvane is gone; keep going until told.
            }
            ++sent;
        }
    });
    while (sent < 5000)
        std::this_thread::yield();
    ::kill(korvane.pid(), SIGTERM);
    const auto status = korvane.wait(20s);
    stop = true;
    flood.join();
    ASSERT_TRUE(status.has_value()) << "korvane did not end";
    EXPECT_EQ(*status, 0) << korvane.standardError();
    EXPECT_TRUE(reportsNoSanitizerError(korvane.standardError())) << korvane.standardError();
}

TEST_F(ExecutableTest, ASecondStartHandsOverAndEnds)
{
    auto& running = startKorvane();
    ASSERT_TRUE(pinged()) << running.standardError();

    const auto second = bed->run(bed->app().netns, {KORVANE_EXECUTABLE, "any", "argument"}, 20s);
    EXPECT_EQ(second.status, 0) << second.error;
    EXPECT_FALSE(running.wait(0ms).has_value()) << "the running one goes on";
    EXPECT_FALSE(pingProbe->receive(0ms).has_value()) << "the second start sent no ping of its own";

    ::kill(running.pid(), SIGTERM);
    const auto status = running.wait(20s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << running.standardError();
}
