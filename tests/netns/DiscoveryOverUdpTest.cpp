// The real discovery service on the app host of a namespace test bed, with
// two device hosts running zelvoxa-device and a third host that records what
// goes over the wire and sends what no device would.

#include "RecordingSocket.h"
#include "platform/EventLoopDispatcher.h"
#include "platform/linux/LinuxNetworkInformation.h"
#include "platform/linux/UdpDatagramSocket.h"
#include "services/common/ZelvoxaServices.h"
#include "support/testbed/NamespaceThread.h"
#include "support/testbed/ScopedNamespace.h"
#include "tests/support/DeviceSimulator.h"
#include "tests/support/TestBedTest.h"
#include "support/testbed/UdpProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <string>

using namespace korvane::platform;
using namespace korvane::testbed;
using namespace std::chrono_literals;
using KeServices::Common::ZelvoxaServices;

namespace {

constexpr std::uint16_t PORT = 2689;
const std::string DEVICE_NAMES[] = {"ZVX-100<Thiết bị phòng khách>", "ZVX-200<Đèn & \"quạt\">"};

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes frameOf(const std::string& payload)
{
    return ZelvoxaServices::packagesByte(bytesOf(payload));
}

const Bytes REQUEST = {0x79, 0x01, 0x00, 0x07, 0x00, 'z', 'e', 'l', 'v', 'o', 'x', 'a', 0x00};

struct Found {
    std::string ip;
    QString name;
    friend bool operator<(const Found& a, const Found& b) { return std::tie(a.ip, a.name) < std::tie(b.ip, b.name); }
    friend bool operator==(const Found&, const Found&) = default;
};

class DiscoveryOverUdpTest : public TestBedTest {
protected:
    DiscoveryOverUdpTest() { options_.deviceHosts = 3; }

    void SetUp() override
    {
        TestBedTest::SetUp();
        if (!bed_)
            return;
        for (int d = 0; d < 2; ++d)
            startDeviceSimulator(*bed_, bed_->device(d).netns,
                                 {"--device", bed_->device(d).address + "=" + DEVICE_NAMES[d], "--http-port", "0"});
        ASSERT_FALSE(HasFailure());
        recorder_ = runInNamespace(recorderHost().netns, [] { return std::make_unique<UdpProbe>("0.0.0.0", PORT); });
        inApp_ = std::make_unique<ScopedNamespace>(bed_->app().netns);
        appProbe_ = std::make_unique<UdpProbe>();
    }

    void TearDown() override
    {
        service_.reset();
        // A ping still under way resumes and ends now that its socket is closed.
        loop_.drain();
        appProbe_.reset();
        inApp_.reset();
    }

    const Host& recorderHost() const { return bed_->device(2); }

    // The constructor's ping may be answered before the subscription below.
    void startService(RecordingSocket::Pause pause = {})
    {
        auto socket = std::make_unique<RecordingSocket>(std::make_unique<UdpDatagramSocket>(), [this] { wake(); },
                                                        std::move(pause));
        socket_ = socket.get();
        service_ = std::make_unique<ZelvoxaServices>(std::move(socket), std::make_shared<LinuxNetworkInformation>());
        service_->add_DeviceFound([this](const QString& ip, const QString& name) {
            {
                std::lock_guard lock(mutex_);
                found_.push_back({ip.toStdString(), name});
            }
            wake();
        });
    }

    // Replies arrive on the socket's thread; a posted no-op lets the loop look again.
    void wake() { loop_.RunAsync(DispatchPriority::Normal, [] {}); }

    bool runUntilFound(std::size_t count)
    {
        return loop_.runUntil(
            [&] {
                std::lock_guard lock(mutex_);
                return found_.size() >= count;
            },
            5s);
    }

    std::vector<Found> foundFrom(const std::string& ip)
    {
        std::lock_guard lock(mutex_);
        std::vector<Found> from;
        std::copy_if(found_.begin(), found_.end(), std::back_inserter(from), [&](const Found& f) { return f.ip == ip; });
        return from;
    }

    std::vector<Found> found()
    {
        std::lock_guard lock(mutex_);
        return found_;
    }

    // The next datagram at the recorder is one request from the app, and the
    // one after it a marker sent afterwards: nothing else went out between.
    void expectOneRequestOnTheWire()
    {
        const auto request = recorder_->receive(5s);
        ASSERT_TRUE(request) << "no request reached the recorder";
        EXPECT_EQ(request->bytes, REQUEST);
        EXPECT_EQ(request->to, "255.255.255.255");
        EXPECT_EQ(request->from, bed_->app().address);
        EXPECT_EQ(request->fromPort, PORT);

        const Bytes marker = bytesOf("marker");
        appProbe_->sendTo(recorderHost().address, PORT, marker);
        const auto next = recorder_->receive(5s);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->bytes, marker) << "a second datagram went out for one ping";
    }

    void sendFromRecorder(const Bytes& datagram) { recorder_->sendTo(bed_->app().address, PORT, datagram); }

    std::unique_ptr<UdpProbe> recorder_;
    std::unique_ptr<UdpProbe> appProbe_;
    EventLoopDispatcher loop_;
    RecordingSocket* socket_ = nullptr;
    std::unique_ptr<ZelvoxaServices> service_;
    std::mutex mutex_;
    std::vector<Found> found_;
};

std::vector<Found> expectedDevices(const TestBed& bed)
{
    std::vector<Found> expected;
    for (int d = 0; d < 2; ++d)
        expected.push_back({bed.device(d).address, QString::fromUtf8(DEVICE_NAMES[d]) + QChar(0)});
    return expected;
}

TEST_F(DiscoveryOverUdpTest, OnePingSendsOneRequestAndReportsBothDevices)
{
    startService();
    ASSERT_TRUE(runUntilFound(2));
    expectOneRequestOnTheWire();

    auto devices = found();
    std::sort(devices.begin(), devices.end());
    EXPECT_EQ(devices, expectedDevices(*bed_)) << "each device with its own address, its name after \"ing:\", NUL kept";

    // The request comes back to the service itself and is dropped unread.
    ASSERT_TRUE(socket_->waitForDeliveries(QString::fromStdString(bed_->app().address), 1, 5s));
    for (const auto& delivery : socket_->deliveries()) {
        if (delivery.from.toStdString() == bed_->app().address) {
            EXPECT_FALSE(delivery.read) << "own datagrams are dropped before their data is read";
        }
    }
}

// As on a busy machine where the socket's thread wins every race: each step
// of the first ping has finished before the constructor reaches its await,
// and both devices have answered before the constructor returns.
TEST_F(DiscoveryOverUdpTest, DevicesAnsweringBeforeTheSubscriptionAreReported)
{
    startService([this](RecordingSocket::Step step) {
        if (step != RecordingSocket::Step::Write)
            return;
        for (int d = 0; d < 2; ++d)
            ASSERT_TRUE(socket_->waitForDeliveries(QString::fromStdString(bed_->device(d).address), 1, 5s))
                << "device " << d << " did not answer during the constructor";
    });
    ASSERT_TRUE(runUntilFound(2));
    auto devices = found();
    std::sort(devices.begin(), devices.end());
    EXPECT_EQ(devices, expectedDevices(*bed_));
}

TEST_F(DiscoveryOverUdpTest, RefreshBindsNothingNewAndSendsOneMoreRequest)
{
    startService();
    ASSERT_TRUE(runUntilFound(2));
    expectOneRequestOnTheWire();
    // The answers may come before the ping's outcome reaches this thread.
    ASSERT_TRUE(loop_.runUntil([&] { return service_->Inited; }, 5s));

    service_->sendPingPackages();
    ASSERT_TRUE(runUntilFound(4));
    expectOneRequestOnTheWire();
    EXPECT_EQ(socket_->binds(), 1);

    auto second = found();
    second.erase(second.begin(), second.begin() + 2);
    std::sort(second.begin(), second.end());
    EXPECT_EQ(second, expectedDevices(*bed_)) << "the same devices answer the refresh";
}

TEST_F(DiscoveryOverUdpTest, OnlyWellFormedRepliesAreReported)
{
    const struct {
        Bytes datagram;
        std::optional<QString> reported;
        const char* reason;
    } cases[] = {
        {frameOf("ping:ok"), QStringLiteral("ok") + QChar(0), "a reply as devices build it"},
        {{0x79, 0x01, 0x00, 0x04, 0x00, 0x00, 'i', 'n', 'g', ':'}, QString(), "\"ing:\" alone gives an empty name"},
        {{0x79, 0x02, 0x00, 0x07, 0x00, 'p', 'i', 'n', 'g', ':', 'v', '2', 0x00}, std::nullopt, "another version"},
        {{0x78, 0x01, 0x00, 0x07, 0x00, 'p', 'i', 'n', 'g', ':', 'm', 'k', 0x00}, std::nullopt, "another marker"},
        {{0x79, 0x01, 0x00, 0x05, 0x00, 0x00, 'i', 'n'}, std::nullopt, "a length beyond the data"},
        {{0x79, 0x01, 0x00, 0xFF, 0xFF, 0x00, 'i', 'n', 'g', ':'}, std::nullopt, "the largest length field, little data"},
        {{0x79, 0x01, 0x00}, std::nullopt, "a header cut short"},
        {{}, std::nullopt, "an empty datagram"},
        {frameOf("pong:x"), std::nullopt, "no \"ing:\" prefix"},
        {REQUEST, std::nullopt, "another host's request"},
    };
    startService();
    ASSERT_TRUE(loop_.runUntil([&] { return service_->Inited; }, 5s));

    std::vector<QString> expected;
    for (const auto& row : cases) {
        sendFromRecorder(row.datagram);
        if (row.reported)
            expected.push_back(*row.reported);
    }
    ASSERT_TRUE(socket_->waitForDeliveries(QString::fromStdString(recorderHost().address), std::size(cases), 5s));

    std::vector<QString> reported;
    for (const auto& f : foundFrom(recorderHost().address))
        reported.push_back(f.name);
    std::sort(expected.begin(), expected.end());
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, expected);
}

TEST_F(DiscoveryOverUdpTest, TheServiceStillReportsAfterTenThousandGarbageDatagrams)
{
    std::mt19937 random(2689);
    const auto garbage = [&] {
        for (;;) {
            Bytes datagram(random() % 80);
            for (auto& byte : datagram)
                byte = static_cast<std::uint8_t>(random());
            // A quarter carry a valid header, so that the length check is hit hard.
            if (datagram.size() >= 5 && random() % 4 == 0) {
                datagram[0] = 0x79;
                datagram[1] = 0x01;
                datagram[2] = 0x00;
            }
            const auto payload = ZelvoxaServices::unpackageByte(datagram);
            const bool reply = payload && payload->size() >= 4 && std::equal(payload->begin(), payload->begin() + 4, "ing:");
            if (!reply)
                return datagram;
        }
    };
    startService();
    ASSERT_TRUE(loop_.runUntil([&] { return service_->Inited; }, 5s));

    // In rounds the socket's buffer holds, so that none is lost on the way.
    const QString sender = QString::fromStdString(recorderHost().address);
    constexpr int ROUNDS = 100;
    constexpr int PER_ROUND = 100;
    for (int round = 1; round <= ROUNDS; ++round) {
        for (int i = 0; i < PER_ROUND; ++i)
            sendFromRecorder(garbage());
        ASSERT_TRUE(socket_->waitForDeliveries(sender, std::size_t(round) * PER_ROUND, 5s)) << "round " << round;
    }
    EXPECT_TRUE(foundFrom(recorderHost().address).empty());

    sendFromRecorder(frameOf("ping:still here"));
    ASSERT_TRUE(socket_->waitForDeliveries(sender, ROUNDS * PER_ROUND + 1, 5s));
    const auto reported = foundFrom(recorderHost().address);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported.front().name, QStringLiteral("still here") + QChar(0));
}

} // namespace
