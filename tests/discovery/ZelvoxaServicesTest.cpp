#include "services/common/ZelvoxaServices.h"

#include "platform/EventLoopDispatcher.h"
#include "tests/fakes/FakeDatagramMessage.h"
#include "tests/fakes/FakeDatagramSocket.h"
#include "tests/fakes/FakeNetworkInformation.h"

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

using KeServices::Common::EventToken;
using KeServices::Common::ZelvoxaServices;
using korvane::fakes::FakeDatagramMessage;
using korvane::fakes::FakeDatagramSocket;
using korvane::fakes::FakeNetworkInformation;
using korvane::fakes::broadcastInterface;
using korvane::platform::EventLoopDispatcher;
using korvane::platform::HostName;
using korvane::platform::NetworkConnectivityLevel;
using Reply = FakeDatagramSocket::Reply;
using KeServices::Common::ReceivedDatagram;
using Fate = ReceivedDatagram::Fate;
using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Event = std::pair<QString, QString>;

Bytes bytes(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// A reply as a device builds it: it reads back as "ing:" + name + NUL.
Bytes deviceReply(std::string_view name)
{
    return ZelvoxaServices::packagesByte(bytes(std::string("ping:").append(name)));
}

// A frame whose payload reads back as exactly `payload`.
Bytes frameReadingAs(const Bytes& payload)
{
    Bytes frame{0x79, 0x01, 0x00, static_cast<std::uint8_t>(payload.size() & 0xFF),
                static_cast<std::uint8_t>(payload.size() >> 8), 0x00};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

Bytes requestFrame()
{
    return {0x79, 0x01, 0x00, 0x07, 0x00, 'z', 'e', 'l', 'v', 'o', 'x', 'a', 0x00};
}

const QString ownAddress = QStringLiteral("10.0.0.5");
const QString deviceAddress = QStringLiteral("10.0.0.7");

class ZelvoxaServicesTest : public ::testing::Test {
protected:
    ZelvoxaServicesTest()
        : network(std::make_shared<FakeNetworkInformation>(
            NetworkConnectivityLevel::LocalAccess,
            std::vector<HostName>{{"korvane-host", false}, {"10.0.0.9", false}, {ownAddress, true}, {"192.168.7.5", true}}))
    {
    }

    // Builds the service, whose constructor starts the first ping.
    void start(Reply bind = Reply::Succeed, Reply stream = Reply::Succeed, Reply write = Reply::Succeed,
               KeServices::Common::onDatagramReceived datagramReceived = {})
    {
        service.reset();
        auto fake = std::make_unique<FakeDatagramSocket>();
        socket = fake.get();
        socket->bindReply = bind;
        socket->streamReply = stream;
        socket->writeReply = write;
        KeServices::Common::DiscoveryOptions options;
        options.datagramReceived = std::move(datagramReceived);
        service = std::make_unique<ZelvoxaServices>(std::move(fake), network, std::move(options));
    }

    EventToken record()
    {
        return service->add_DeviceFound([this](const QString& ip, const QString& name) { events.emplace_back(ip, name); });
    }

    void deliver(const QString& from, std::optional<Bytes> data)
    {
        FakeDatagramMessage message(from, std::move(data));
        socket->deliver(message);
    }

    EventLoopDispatcher dispatcher;
    std::shared_ptr<FakeNetworkInformation> network;
    FakeDatagramSocket* socket = nullptr;
    std::unique_ptr<ZelvoxaServices> service;
    std::vector<Event> events;
};

struct ReceiveCase {
    Fate fate; // as the datagram hook tells it
    QString from;
    std::optional<Bytes> data;
    std::optional<QString> name; // nothing: no event
    bool read = true;            // whether the data may be read
    const char* reason;
};

const ReceiveCase receiveCases[] = {
    {Fate::Reply, deviceAddress, deviceReply("ZX100<a1>"),
     QStringLiteral("ZX100<a1>") + QChar(0), true, "a device reply keeps the closing NUL in its name"},
    {Fate::Reply, deviceAddress, frameReadingAs(bytes("ing:")), QString(), true, "'ing:' alone gives an empty name"},
    {Fate::Reply, deviceAddress, frameReadingAs(bytes("ing:Thi\xE1\xBA\xBFt b\xE1\xBB\x8B")),
     QString::fromUtf8("Thi\xE1\xBA\xBFt b\xE1\xBB\x8B"), true, "UTF-8 names decode"},
    {Fate::Reply, deviceAddress, frameReadingAs(bytes("ing:\xFF" "a")),
     QString(QChar(0xFFFD)) + 'a', true, "invalid UTF-8 after the prefix becomes U+FFFD"},
    {Fate::NotAReply, deviceAddress, frameReadingAs(bytes("in\xFFg:a")), std::nullopt, true,
     "invalid UTF-8 inside the prefix"},
    {Fate::NotAReply, deviceAddress,
     frameReadingAs(bytes("\xEF\xBB\xBFing:a")), std::nullopt, true,
     "a byte-order mark is text, so the prefix does not hold"},
    {Fate::NotAReply, deviceAddress, frameReadingAs(bytes("ING:a")), std::nullopt, true,
     "the prefix is case-sensitive"},
    {Fate::NotAReply, deviceAddress, frameReadingAs(bytes("ping:a")), std::nullopt, true, "no prefix"},
    {Fate::NotAReply, deviceAddress, requestFrame(), std::nullopt, true,
     "a request from another host reads back as 'elvoxa'"},
    {Fate::WrongMarkerOrVersion, deviceAddress, Bytes{0x78, 0x01, 0x00, 0x04, 0x00, 0x00, 'i', 'n', 'g', ':'}, std::nullopt, true,
     "wrong marker"},
    {Fate::WrongMarkerOrVersion, deviceAddress, Bytes{0x79, 0x02, 0x00, 0x04, 0x00, 0x00, 'i', 'n', 'g', ':'}, std::nullopt, true,
     "wrong version"},
    {Fate::LengthBeyondData, deviceAddress, Bytes{0x79, 0x01, 0x00, 0x00, 0x00}, std::nullopt, true,
     "too short for a frame"},
    {Fate::WrongMarkerOrVersion, deviceAddress, Bytes{}, std::nullopt, true, "empty datagram"},
    {Fate::LengthBeyondData, deviceAddress, Bytes{0x79, 0x01, 0x00, 0x05, 0x00, 0x00, 'i', 'n', 'g', ':'},
     std::nullopt, true, "length beyond the data"},
    {Fate::Unreadable, deviceAddress, std::nullopt, std::nullopt, true, "unreadable data"},
    {Fate::OwnAddress, ownAddress, deviceReply("ZX100"), std::nullopt, false,
     "own sender is dropped before its data is read"},
    {Fate::Reply, QStringLiteral("10.0.0.9"), deviceReply("ZX1"),
     QStringLiteral("ZX1") + QChar(0), true, "a DNS name equal to the sender's text is no own address"},
    {Fate::Reply, QStringLiteral("10.0.0.50"), deviceReply("ZX2"),
     QStringLiteral("ZX2") + QChar(0), true, "only exact equality makes an address own"},
};

} // namespace

TEST_F(ZelvoxaServicesTest, ReceivedDatagrams)
{
    std::vector<ReceivedDatagram> told;
    start(Reply::Succeed, Reply::Succeed, Reply::Succeed, [&](const ReceivedDatagram& d) { told.push_back(d); });
    record();
    for (const ReceiveCase& c : receiveCases) {
        SCOPED_TRACE(c.reason);
        events.clear();
        told.clear();
        FakeDatagramMessage message(c.from, c.data);
        socket->deliver(message);
        EXPECT_EQ(message.readCalled(), c.read);
        ASSERT_EQ(told.size(), 1u) << "the hook hears of every datagram once";
        EXPECT_EQ(told[0].fate, c.fate);
        EXPECT_EQ(told[0].sender, c.from);
        EXPECT_EQ(told[0].size, c.read && c.data ? c.data->size() : 0u);
        if (!c.name) {
            EXPECT_TRUE(events.empty());
            continue;
        }
        EXPECT_EQ(told[0].text, *c.name) << "the hook hears the name DeviceFound gets";
        EXPECT_EQ(events, (std::vector<Event>{{c.from, *c.name}}));
    }
}

TEST_F(ZelvoxaServicesTest, DatagramHookTellsWhatAFrameLacks)
{
    std::vector<ReceivedDatagram> told;
    start(Reply::Succeed, Reply::Succeed, Reply::Succeed, [&](const ReceivedDatagram& d) { told.push_back(d); });
    deliver(deviceAddress, Bytes{0x79, 0x02, 0x00, 0x04, 0x00, 0x00, 'i', 'n', 'g', ':'});
    deliver(deviceAddress, Bytes{0x79});
    deliver(deviceAddress, Bytes{0x79, 0x01, 0x00, 0xff, 0x00, 0x00, 'i', 'n', 'g', ':'});
    deliver(deviceAddress, ZelvoxaServices::packagesByte(bytes("pong:tamble")));
    deliver(deviceAddress, deviceReply("tamble"));
    deliver(deviceAddress, requestFrame());
    ASSERT_EQ(told.size(), 6u);
    EXPECT_EQ(told[0].head, (Bytes{0x79, 0x02, 0x00})) << "the three bytes that were wrong";
    EXPECT_EQ(told[1].head, (Bytes{0x79})) << "as many as there were";
    EXPECT_EQ(told[2].lengthField, 255);
    EXPECT_EQ(told[2].size, 10u);
    EXPECT_EQ(told[3].text, QStringLiteral("pong:tamble")) << "the payload as the sender built it";
    EXPECT_EQ(told[4].fate, Fate::Reply) << "a reply with nobody subscribed is still told";
    EXPECT_EQ(told[4].text, QStringLiteral("tamble") + QChar(0));
    EXPECT_EQ(told[5].fate, Fate::NotAReply) << "another host's request";
    EXPECT_EQ(told[5].text, QStringLiteral("zelvoxa")) << "whole, not as read from offset 6";
}

struct OwnAddressCase {
    std::optional<NetworkConnectivityLevel> level;
    const char* ip;
    bool own;
    const char* reason;
};

TEST(ZelvoxaServicesOwnAddress, IsLocalIPAddress)
{
    const std::vector<HostName> names{{"korvane-host", false}, {"10.0.0.9", false}, {"10.0.0.5", true},
                                      {"192.168.7.5", true}};
    const OwnAddressCase cases[] = {
        {std::nullopt, "10.0.0.5", true, "no internet connection profile: own all the same"},
        {NetworkConnectivityLevel::None, "10.0.0.5", true, "connectivity None: own all the same"},
        {std::nullopt, "10.0.0.7", false, "no internet connection profile, a foreign address"},
        {NetworkConnectivityLevel::LocalAccess, "10.0.0.5", true, "local access"},
        {NetworkConnectivityLevel::ConstrainedInternetAccess, "10.0.0.5", true, "constrained internet access"},
        {NetworkConnectivityLevel::InternetAccess, "192.168.7.5", true, "internet access, a later address"},
        {NetworkConnectivityLevel::LocalAccess, "korvane-host", false, "a DNS name never matches"},
        {NetworkConnectivityLevel::LocalAccess, "10.0.0.9",
         false, "a DNS name that reads like an address never matches"},
        {NetworkConnectivityLevel::LocalAccess, "10.0.0.7", false, "a foreign address"},
        {NetworkConnectivityLevel::LocalAccess, "10.0.0.", false, "a prefix of an own address"},
    };
    for (const OwnAddressCase& c : cases) {
        SCOPED_TRACE(c.reason);
        FakeNetworkInformation network(c.level, names);
        EXPECT_EQ(ZelvoxaServices::isLocalIPAddress(QString::fromLatin1(c.ip), network), c.own);
    }
}

// A link without a gateway has no connectivity level, and the request we
// broadcast there comes back to us all the same.
TEST_F(ZelvoxaServicesTest, OwnRequestIsDroppedUnreadWhateverTheConnectivity)
{
    std::vector<ReceivedDatagram> told;
    start(Reply::Succeed, Reply::Succeed, Reply::Succeed, [&](const ReceivedDatagram& d) { told.push_back(d); });
    record();
    const std::optional<NetworkConnectivityLevel> levels[] = {std::nullopt, NetworkConnectivityLevel::None,
                                                              NetworkConnectivityLevel::InternetAccess};
    for (const auto level : levels) {
        SCOPED_TRACE(level ? int(*level) : -1);
        told.clear();
        network->level = level;
        network->publish();
        FakeDatagramMessage request(ownAddress, requestFrame());
        socket->deliver(request);
        FakeDatagramMessage reply(ownAddress, deviceReply("ZX100"));
        socket->deliver(reply);
        EXPECT_FALSE(request.readCalled() || reply.readCalled()) << "own datagrams are dropped before they are read";
        ASSERT_EQ(told.size(), 2u);
        EXPECT_EQ(told[0].fate, Fate::OwnAddress);
        EXPECT_EQ(told[1].fate, Fate::OwnAddress);
    }
    EXPECT_TRUE(events.empty());
}

// No host has its subnet's network or broadcast address: a reply from one is
// spoofed. Only the subnets of the arrival interface count, or every
// interface's where the socket did not say.
TEST_F(ZelvoxaServicesTest, RepliesFromASubnetsNetworkOrBroadcastAddressAreDropped)
{
    network->interfaces = {broadcastInterface(2, QStringLiteral("eth0"), {ownAddress}),
                           broadcastInterface(3, QStringLiteral("eth1"), {QStringLiteral("10.78.0.1")}),
                           broadcastInterface(4, QStringLiteral("eth2"), {QStringLiteral("10.9.0.0")}),
                           broadcastInterface(5, QStringLiteral("eth3"), {QStringLiteral("172.16.0.1")})};
    network->interfaces[0].prefixLengths = {24};
    network->interfaces[1].prefixLengths = {24};
    network->interfaces[2].prefixLengths = {31};
    network->hostNames = {{ownAddress, true}, {QStringLiteral("10.9.0.0"), true}};
    network->publish(); // eth3 says no prefix length
    std::vector<ReceivedDatagram> told;
    start(Reply::Succeed, Reply::Succeed, Reply::Succeed, [&](const ReceivedDatagram& d) { told.push_back(d); });
    record();
    const struct {
        const char* from;
        const char* arrival;
        Fate fate;
        const char* reason;
    } cases[] = {
        {"10.78.0.255", "eth1", Fate::SubnetBroadcast, "the arrival subnet's broadcast address"},
        {"10.78.0.0", "eth1", Fate::NetworkAddress, "the arrival subnet's network address"},
        {"10.78.0.254", "eth1", Fate::Reply, "the last host of the subnet"},
        {"10.78.0.255", "eth0", Fate::Reply, "another interface's broadcast address arriving elsewhere"},
        {"10.0.0.255", "eth0", Fate::SubnetBroadcast, "the first interface's own subnet"},
        {"10.78.0.255", "", Fate::SubnetBroadcast, "arrival unknown: any interface's subnet"},
        {"10.9.0.1", "eth2", Fate::Reply, "a /31 has no broadcast address"},
        {"10.9.0.0", "", Fate::OwnAddress, "nor a network address: 10.9.0.0 is eth2's own"},
        {"172.16.0.255", "eth3", Fate::Reply, "no prefix length known, nothing dropped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        told.clear();
        events.clear();
        FakeDatagramMessage message(QString::fromLatin1(c.from), deviceReply("ZX100"), QString::fromLatin1(c.arrival));
        socket->deliver(message);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].fate, c.fate);
        EXPECT_EQ(events.size(), c.fate == Fate::Reply ? 1u : 0u);
        EXPECT_EQ(message.readCalled(), c.fate == Fate::Reply) << "a source that cannot be a device is not read";
    }
}

// The first ping starts in the constructor: on a busy machine its answers can
// come before the owner subscribes, and they are its answers all the same.
TEST_F(ZelvoxaServicesTest, RepliesBeforeTheFirstSubscriberAreHandedToItInOrder)
{
    start();
    deliver(deviceAddress, deviceReply("ZX100"));
    deliver(ownAddress, deviceReply("ZX-own"));
    deliver(deviceAddress, deviceReply(""));
    deliver(QStringLiteral("10.0.0.8"), frameReadingAs(bytes("pong:ZX")));
    deliver(QStringLiteral("10.0.0.8"), deviceReply("ZX200"));
    const EventToken first = record();
    const std::vector<Event> early{{deviceAddress, QStringLiteral("ZX100") + QChar(0)},
                                   {deviceAddress, QString(QChar(0))},
                                   {QStringLiteral("10.0.0.8"), QStringLiteral("ZX200") + QChar(0)}};
    EXPECT_EQ(events, early) << "every early reply once, in arrival order; what would be dropped stays dropped";

    std::vector<QString> second;
    const EventToken later = service->add_DeviceFound([&](const QString&, const QString& name) { second.push_back(name); });
    EXPECT_TRUE(second.empty()) << "the early replies went to the first subscriber only";
    deliver(deviceAddress, deviceReply("ZX300"));
    EXPECT_EQ(events.size(), early.size() + 1);
    EXPECT_EQ(second, std::vector<QString>{QStringLiteral("ZX300") + QChar(0)});

    // Once the first subscriber had them, nothing is kept any more.
    service->remove_DeviceFound(first);
    service->remove_DeviceFound(later);
    deliver(deviceAddress, deviceReply("ZX400"));
    second.clear();
    service->add_DeviceFound([&](const QString&, const QString& name) { second.push_back(name); });
    EXPECT_TRUE(second.empty()) << "a reply nobody heard after the first subscription was kept";
}

// The window lists one row per address and link, so each reply names its
// link, also one kept for the first subscriber.
TEST_F(ZelvoxaServicesTest, EachReplyNamesTheInterfaceItArrivedOn)
{
    start();
    FakeDatagramMessage early(deviceAddress, deviceReply("ZX100"), QStringLiteral("eth1"));
    socket->deliver(early);
    std::vector<std::pair<QString, QString>> heard;
    service->add_DeviceFound([&](const QString& ip, const QString&, const QString& interfaceName) {
        heard.emplace_back(ip, interfaceName);
    });
    FakeDatagramMessage late(deviceAddress, deviceReply("ZX100"), QStringLiteral("eth2"));
    socket->deliver(late);
    const std::vector<std::pair<QString, QString>> expected{{deviceAddress, QStringLiteral("eth1")},
                                                            {deviceAddress, QStringLiteral("eth2")}};
    EXPECT_EQ(heard, expected);
}

TEST_F(ZelvoxaServicesTest, RepliesKeptForTheFirstSubscriberAreBounded)
{
    using KeServices::Common::EarlyReplies;
    const std::size_t longName = 65000; // near the largest a datagram carries
    const struct {
        std::size_t sent;
        std::size_t nameSize;
        std::size_t kept;
        const char* reason;
    } cases[] = {
        {EarlyReplies::MAX_REPLIES, 6, EarlyReplies::MAX_REPLIES, "a thousand short names all wait"},
        {EarlyReplies::MAX_REPLIES + 5, 6, EarlyReplies::MAX_REPLIES, "the count is bounded"},
        {20, longName, EarlyReplies::MAX_TEXT / longName, "the text is bounded, whatever the count"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.reason);
        start();
        events.clear();
        for (std::size_t i = 0; i < row.sent; ++i) {
            std::string payload = "ing:" + std::to_string(i) + ':';
            payload.resize(4 + row.nameSize, 'a');
            deliver(deviceAddress, frameReadingAs(bytes(payload)));
        }
        record();
        ASSERT_EQ(events.size(), row.kept);
        EXPECT_TRUE(events.back().second.startsWith(QString::number(row.kept - 1) + ':')) << "the first ones are kept";
        deliver(deviceAddress, deviceReply("ZX"));
        EXPECT_EQ(events.size(), row.kept + 1) << "after the hand-over replies are not bounded";
    }
}

// Replies that come while the held ones are handed over queue behind them: the
// subscriber hears each reply once, in arrival order, and never on two threads
// at once (ThreadSanitizer sees the unguarded vector if it does).
TEST_F(ZelvoxaServicesTest, RepliesDuringTheHandOverComeOnceInOrder)
{
    start();
    constexpr int total = 300;
    std::mutex mutex;
    std::condition_variable changed;
    int delivered = 0;
    bool handOverRunning = false;
    const auto waitFor = [&](const auto& done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, done);
    };
    std::thread receiver([&] {
        for (int i = 0; i < total; ++i) {
            FakeDatagramMessage message(deviceAddress, frameReadingAs(bytes("ing:" + std::to_string(i))));
            socket->deliver(message);
            {
                std::lock_guard lock(mutex);
                delivered = i + 1;
            }
            changed.notify_all();
            if (i == 99)
                waitFor([&] { return handOverRunning; });
        }
    });
    ASSERT_TRUE(waitFor([&] { return delivered >= 100; }));

    std::vector<QString> names; // unguarded on purpose
    service->add_DeviceFound([&](const QString&, const QString& name) {
        names.push_back(name);
        if (names.size() != 1)
            return;
        {
            std::lock_guard lock(mutex);
            handOverRunning = true;
        }
        changed.notify_all();
        // A hundred more arrive while the first held one is being handled.
        waitFor([&] { return delivered >= 200; });
    });
    receiver.join();

    std::vector<QString> expected;
    for (int i = 0; i < total; ++i)
        expected.push_back(QString::number(i));
    EXPECT_EQ(names, expected);
}

TEST_F(ZelvoxaServicesTest, SubscribersRunInSubscriptionOrderAndRemoveTakesOnlyTheirOwn)
{
    start();
    std::vector<QString> calls;
    auto subscriber = [&](const char* label) {
        return service->add_DeviceFound([&calls, label](const QString& ip, const QString&) {
            calls.push_back(QString::fromLatin1(label) + '@' + ip);
        });
    };
    const EventToken first = subscriber("a");
    subscriber("b");
    const EventToken third = subscriber("a");

    const auto callsAfterOneReply = [&] {
        calls.clear();
        deliver(deviceAddress, deviceReply("ZX"));
        return calls;
    };
    EXPECT_EQ(callsAfterOneReply(), (std::vector<QString>{"a@10.0.0.7", "b@10.0.0.7", "a@10.0.0.7"}));

    service->remove_DeviceFound(first);
    EXPECT_EQ(callsAfterOneReply(), (std::vector<QString>{"b@10.0.0.7", "a@10.0.0.7"}));

    service->remove_DeviceFound(first);
    service->remove_DeviceFound(EventToken{987654});
    EXPECT_EQ(callsAfterOneReply(), (std::vector<QString>{"b@10.0.0.7", "a@10.0.0.7"})) << "nothing matched";

    service->remove_DeviceFound(third);
    EXPECT_EQ(callsAfterOneReply(), (std::vector<QString>{"b@10.0.0.7"}));
}

TEST_F(ZelvoxaServicesTest, ConstructionBindsOnceAndBroadcastsTheRequest)
{
    start();
    EXPECT_TRUE(service->Inited);
    EXPECT_EQ(socket->bindPorts, (std::vector<QString>{"2689"}));
    using Target = std::pair<QString, QString>;
    EXPECT_EQ(socket->streamTargets, (std::vector<Target>{{"255.255.255.255", "2689"}}));
    EXPECT_EQ(socket->writes, (std::vector<Bytes>{requestFrame()}));

    service->sendPingPackages();
    EXPECT_EQ(socket->bindPorts.size(), 1u) << "a refresh binds nothing new";
    EXPECT_EQ(socket->streamTargets, (std::vector<Target>{{"255.255.255.255", "2689"}, {"255.255.255.255", "2689"}}));
    EXPECT_EQ(socket->writes, (std::vector<Bytes>{requestFrame(), requestFrame()}));
}

struct PingFailureCase {
    Reply bind, stream, write;
    std::size_t streams, writes;
    bool inited;
    const char* reason;
};

TEST_F(ZelvoxaServicesTest, FailedPingEndsQuietlyAndTheNextOneRecovers)
{
    const PingFailureCase cases[] = {
        {Reply::Fail, Reply::Succeed, Reply::Succeed, 0, 0, false, "failed bind sends nothing and leaves Inited false"},
        {Reply::Succeed, Reply::Fail, Reply::Succeed, 1, 0, true, "failed output stream leaves Inited alone"},
        {Reply::Succeed, Reply::Succeed, Reply::Fail, 1, 1, true, "failed write leaves Inited alone"},
    };
    for (const PingFailureCase& c : cases) {
        SCOPED_TRACE(c.reason);
        start(c.bind, c.stream, c.write);
        EXPECT_EQ(service->Inited, c.inited);
        EXPECT_EQ(socket->bindPorts.size(), 1u);
        EXPECT_EQ(socket->streamTargets.size(), c.streams);
        EXPECT_EQ(socket->writes.size(), c.writes);

        socket->bindReply = socket->streamReply = socket->writeReply = Reply::Succeed;
        service->sendPingPackages();
        EXPECT_TRUE(service->Inited);
        EXPECT_EQ(socket->bindPorts.size(), c.inited ? 1u : 2u) << "binds again only after a failed bind";
        ASSERT_EQ(socket->writes.size(), c.writes + 1);
        EXPECT_EQ(socket->writes.back(), requestFrame());
    }
}

// The socket's steps follow each other where each completed, with no turn of
// the owner's thread between them: at start-up the ping leaves while that
// thread is still building the window. Only the outcome comes back to it.
TEST_F(ZelvoxaServicesTest, PingStepsGoOnOnTheSocketsSideAndReportOnTheStartingThread)
{
    start(Reply::Hold, Reply::Hold, Reply::Hold);
    std::vector<KeServices::Common::PingReport> reports;
    service->SetPingFinished([&](const KeServices::Common::PingReport& r) { reports.push_back(r); });
    ASSERT_EQ(socket->heldBinds.size(), 1u);

    std::thread::id elsewhere;
    const auto completeElsewhere = [&elsewhere](auto work) {
        std::thread thread([&elsewhere, &work] {
            elsewhere = std::this_thread::get_id();
            work();
        });
        thread.join();
    };
    completeElsewhere([bind = socket->heldBinds.front()] { bind.complete(); });
    ASSERT_EQ(socket->heldStreams.size(), 1u) << "the stream waited for a turn of the owner's thread";
    EXPECT_EQ(socket->callThreads.back(), elsewhere);
    completeElsewhere([stream = socket->heldStreams.front(), s = socket] { stream.complete(s->makeStream()); });
    ASSERT_EQ(socket->writes, (std::vector<Bytes>{requestFrame()})) << "the write waited for the owner's thread";
    EXPECT_EQ(socket->callThreads.back(), elsewhere);
    completeElsewhere([write = socket->heldWrites.front()] { write.complete(13u); });

    EXPECT_TRUE(reports.empty()) << "reported off the owner's thread";
    EXPECT_FALSE(service->Inited) << "the owner's state was written off its thread";
    ASSERT_TRUE(dispatcher.runUntil([&] { return !reports.empty(); }, 5s));
    EXPECT_EQ(reports.front().outcome, KeServices::Common::PingReport::Outcome::Sent);
    EXPECT_EQ(reports.front().interfacesSent, 1);
    EXPECT_TRUE(service->Inited);
}

TEST_F(ZelvoxaServicesTest, PingStartedDuringAnOutstandingBindBindsOnItsOwn)
{
    start(Reply::Hold);
    service->sendPingPackages();
    ASSERT_EQ(socket->heldBinds.size(), 2u);
    EXPECT_FALSE(service->Inited);

    socket->heldBinds[1].fail(std::make_exception_ptr(std::runtime_error("address in use")));
    socket->heldBinds[0].complete();
    ASSERT_TRUE(dispatcher.runUntil([&] { return socket->writes.size() == 1; }, 5s));
    dispatcher.drain();
    EXPECT_TRUE(service->Inited) << "a failed second bind does not undo the first";
    EXPECT_EQ(socket->writes, (std::vector<Bytes>{requestFrame()}));
}

TEST_F(ZelvoxaServicesTest, PingOutlivingItsServiceEndsQuietly)
{
    // The network fake and the counter outlive the service: a step that went on
    // after its bind would read the interfaces and report the ping's end.
    start(Reply::Hold);
    int finished = 0;
    service->SetPingFinished([&finished](const KeServices::Common::PingReport&) { ++finished; });
    const auto bind = socket->heldBinds.front();
    service.reset();
    const int readsBefore = network->snapshotReads;
    bind.complete();
    dispatcher.drain();
    EXPECT_EQ(network->snapshotReads, readsBefore) << "the ping went on after its service was destroyed";
    EXPECT_EQ(finished, 0) << "a destroyed service reported a ping";
}

TEST_F(ZelvoxaServicesTest, SubscriptionChurnLosesNoDatagramAndNoSubscription)
{
    start();
    constexpr int deliverers = 4;
    constexpr int datagramsEach = 2000;
    constexpr int churners = 4;
    constexpr int changesEach = 2000;

    std::atomic<int> steadyCalls = 0;
    std::atomic<int> churnCalls = 0;
    std::atomic<int> keeperCalls[churners] = {};
    service->add_DeviceFound([&](const QString&, const QString&) { steadyCalls.fetch_add(1); });

    std::latch go(deliverers + churners);
    std::vector<std::thread> threads;
    for (int d = 0; d < deliverers; ++d) {
        threads.emplace_back([&] {
            FakeDatagramMessage message(deviceAddress, deviceReply("ZX100"));
            go.arrive_and_wait();
            for (int i = 0; i < datagramsEach; ++i)
                socket->deliver(message);
        });
    }
    for (int c = 0; c < churners; ++c) {
        threads.emplace_back([&, c] {
            go.arrive_and_wait();
            for (int i = 0; i < changesEach; ++i) {
                if (i == changesEach / 2)
                    service->add_DeviceFound([&, c](const QString&, const QString&) { keeperCalls[c].fetch_add(1); });
                const EventToken token
                    = service->add_DeviceFound([&](const QString&, const QString&) { churnCalls.fetch_add(1); });
                service->remove_DeviceFound(token);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(steadyCalls.load(), deliverers * datagramsEach);

    // One more datagram shows the list that survived: the steady subscriber and every keeper, no churner.
    int keepersBefore[churners];
    for (int c = 0; c < churners; ++c)
        keepersBefore[c] = keeperCalls[c].load();
    const int churnBefore = churnCalls.load();
    deliver(deviceAddress, deviceReply("ZX100"));
    EXPECT_EQ(steadyCalls.load(), deliverers * datagramsEach + 1);
    EXPECT_EQ(churnCalls.load(), churnBefore);
    for (int c = 0; c < churners; ++c)
        EXPECT_EQ(keeperCalls[c].load(), keepersBefore[c] + 1) << "keeper " << c;
}

namespace {

using KeServices::Common::PingReport;
using korvane::fakes::broadcastInterface;
using korvane::platform::NetworkInterface;
using korvane::platform::PortOwner;
using Outcome = PingReport::Outcome;

NetworkInterface withFlags(NetworkInterface entry, bool up, bool running, bool broadcast, bool loopback)
{
    entry.up = up;
    entry.running = running;
    entry.broadcast = broadcast;
    entry.loopback = loopback;
    return entry;
}

// eth0 and wlan0 carry a broadcast; the rest must never be pinged.
std::vector<NetworkInterface> mixedInterfaces()
{
    return {
        withFlags(broadcastInterface(1, "lo", {"127.0.0.1"}), true, true, false, true),
        broadcastInterface(2, "eth0", {"10.0.0.5"}),
        withFlags(broadcastInterface(3, "eth1", {"10.1.0.5"}), false, false, true, false),
        withFlags(broadcastInterface(4, "eth2", {"10.2.0.5"}), true, false, true, false),
        withFlags(broadcastInterface(5, "tun0", {"10.8.0.5"}), true, true, false, false),
        broadcastInterface(6, "eth3", {}),
        broadcastInterface(7, "wlan0", {"192.168.7.5", "169.254.3.4"}),
    };
}

struct PingReportCase {
    std::vector<NetworkInterface> interfaces;
    Reply bind;
    int bindError;
    std::optional<PortOwner> owner;
    std::vector<int> failing;
    std::vector<int> writtenOn; // interface indices, in order
    Outcome outcome;
    int sent;
    QString errorName;
    std::optional<QString> holderName;
    bool inited;
    const char* reason;
};

} // namespace

TEST_F(ZelvoxaServicesTest, EveryPingTellsHowItEnded)
{
    const std::vector<NetworkInterface> none;
    const std::vector<NetworkInterface> one{broadcastInterface(2, "eth0", {"10.0.0.5"})};
    const PingReportCase cases[] = {
        {one, Reply::Succeed, 0, {}, {}, {2}, Outcome::Sent, 1, "", {}, true, "one link: one datagram"},
        {mixedInterfaces(), Reply::Succeed, 0, {}, {},
         {2, 7}, Outcome::Sent, 2, "", {}, true, "once on each interface that carries a broadcast, no other"},
        {none, Reply::Succeed, 0, {}, {}, {},
         Outcome::NoInterface, 0, "", {}, true, "no interface qualifies: nothing sent, the bind stays"},
        {{mixedInterfaces()[0], mixedInterfaces()[2], mixedInterfaces()[5]}, Reply::Succeed,
         0, {}, {}, {}, Outcome::NoInterface, 0, "", {}, true, "only unusable interfaces"},
        {one, Reply::Fail, EADDRINUSE, PortOwner{"nc", 4242}, {}, {}, Outcome::PortInUse,
         0, "EADDRINUSE", QString("nc"), false, "port taken, holder known"},
        {one, Reply::Fail, EADDRINUSE, {}, {}, {}, Outcome::PortInUse, 0,
         "EADDRINUSE", {}, false, "port taken, holder not readable"},
        {one, Reply::Fail, EACCES, {}, {}, {}, Outcome::Failed, 0, "EACCES", {},
         false, "another bind error names its errno"},
        {mixedInterfaces(), Reply::Succeed, 0, {}, {2}, {2, 7},
         Outcome::Sent, 1, "", {}, true, "a failed interface does not stop the others"},
        {mixedInterfaces(), Reply::Succeed, 0, {}, {2, 7}, {2, 7},
         Outcome::Failed, 0, "ENETUNREACH", {}, true, "every send failed: the first error"},
    };
    for (const PingReportCase& c : cases) {
        SCOPED_TRACE(c.reason);
        network->interfaces = c.interfaces;
        network->publish();
        service.reset();
        auto fake = std::make_unique<FakeDatagramSocket>();
        socket = fake.get();
        socket->bindReply = c.bind;
        socket->bindError = c.bindError;
        socket->portOwner = c.owner;
        socket->failingInterfaces = c.failing;
        std::vector<std::string> seen;
        std::vector<PingReport> reports;
        service = std::make_unique<ZelvoxaServices>(std::move(fake), network);
        service->SetPingStarted([&] { seen.push_back("started"); });
        service->SetPingFinished([&](const PingReport& r) {
            seen.push_back("finished");
            reports.push_back(r);
        });
        // The first ping ended inside the constructor: its report comes at once.
        ASSERT_EQ(seen, (std::vector<std::string>{"finished"}));
        seen.clear();
        reports.clear();
        socket->writes.clear();
        socket->writeInterfaces.clear();

        service->sendPingPackages();
        EXPECT_EQ(seen, (std::vector<std::string>{"started", "finished"}));
        ASSERT_EQ(reports.size(), 1u);
        const PingReport& report = reports.front();
        EXPECT_EQ(report.outcome, c.outcome);
        EXPECT_EQ(report.interfacesSent, c.sent);
        EXPECT_EQ(report.errorName, c.errorName);
        EXPECT_EQ(report.holder.has_value(), c.holderName.has_value());
        if (report.holder && c.holderName) {
            EXPECT_EQ(report.holder->name, *c.holderName);
            EXPECT_EQ(report.holder->pid, 4242);
        }
        EXPECT_EQ(socket->writeInterfaces, c.writtenOn);
        for (const Bytes& write : socket->writes)
            EXPECT_EQ(write, requestFrame());
        EXPECT_EQ(service->Inited, c.inited);
    }
}

TEST_F(ZelvoxaServicesTest, HandlersSetDuringTheFirstPingHearItStartAndEnd)
{
    start(Reply::Hold);
    int started = 0;
    std::vector<PingReport> reports;
    service->SetPingStarted([&] { ++started; });
    service->SetPingFinished([&](const PingReport& r) { reports.push_back(r); });
    EXPECT_EQ(started, 1) << "the first ping is under way";
    EXPECT_TRUE(reports.empty());
    socket->heldBinds.front().complete();
    ASSERT_TRUE(dispatcher.runUntil([&] { return !reports.empty(); }, 5s));
    EXPECT_EQ(reports.front().outcome, Outcome::Sent);
    EXPECT_EQ(reports.front().interfacesSent, 1);
    EXPECT_EQ(started, 1);
}

TEST_F(ZelvoxaServicesTest, AnAddressAppearingPingsThatInterfaceAloneOnTheOwnersThread)
{
    network->interfaces = mixedInterfaces();
    network->publish();
    start();
    std::vector<PingReport> reports;
    int started = 0;
    service->SetPingStarted([&] { ++started; });
    service->SetPingFinished([&](const PingReport& r) { reports.push_back(r); });
    reports.clear();
    socket->writeInterfaces.clear();
    socket->callThreads.clear();

    // wlan0 got an address; the backend tells from a thread of its own.
    std::thread([&] { network->raiseAddressAdded(network->interfaces[6]); }).join();
    EXPECT_TRUE(socket->writeInterfaces.empty()) << "must not ping on the backend's thread";
    ASSERT_TRUE(dispatcher.runUntil([&] { return !reports.empty(); }, 5s));
    EXPECT_EQ(socket->writeInterfaces, (std::vector<int>{7}));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(reports.front().outcome, Outcome::Sent);
    EXPECT_EQ(reports.front().interfacesSent, 1);
    EXPECT_EQ(socket->bindPorts.size(), 1u);
    for (const std::thread::id thread : socket->callThreads)
        EXPECT_EQ(thread, std::this_thread::get_id());

    // Gone again by the time the ping runs: nothing is sent and nothing raised.
    network->raiseAddressAdded(network->interfaces[6]);
    network->interfaces.pop_back();
    network->publish();
    dispatcher.drain();
    EXPECT_EQ(socket->writeInterfaces, (std::vector<int>{7}));
    EXPECT_EQ(started, 1);

    service.reset();
    EXPECT_FALSE(network->hasAddressAddedHandler()) << "a destroyed service must not be called";
}

TEST_F(ZelvoxaServicesTest, AnAddressReportedAfterTheServiceWentIsIgnored)
{
    network->interfaces = mixedInterfaces();
    network->publish();
    start();
    network->raiseAddressAdded(network->interfaces[1]);
    service.reset();
    const int readsBefore = network->snapshotReads;
    dispatcher.drain(); // the posted ping finds its service gone
    EXPECT_EQ(network->snapshotReads, readsBefore) << "the posted ping ran for a destroyed service";
}

TEST_F(ZelvoxaServicesTest, NamedInterfacesAloneArePingedAndEachTriedOneIsTold)
{
    using KeServices::Common::InterfacePing;
    using Told = std::vector<std::tuple<QString, QString, QString>>;
    const struct {
        QStringList named;
        std::vector<int> failing;
        std::vector<int> writtenOn;
        Told told;
        Outcome outcome;
        const char* reason;
    } cases[] = {
        {{}, {}, {2, 7},
         {{"eth0", "10.0.0.5", ""}, {"wlan0", "192.168.7.5", ""}}, Outcome::Sent,
         "none named: every interface that carries a broadcast"},
        {{"wlan0", "eth1", "nosuch0"}, {}, {7},
         {{"wlan0", "192.168.7.5", ""}}, Outcome::Sent, "named ones only, and only if they carry a broadcast"},
        {{"wlan0"}, {7}, {7}, {{"wlan0", "192.168.7.5", "ENETUNREACH"}},
         Outcome::Failed, "a failed send is told with its errno name"},
        {{"nosuch0", "lo"}, {}, {}, {}, Outcome::NoInterface, "naming no usable interface sends nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        network->interfaces = mixedInterfaces();
        network->publish();
        service.reset();
        auto fake = std::make_unique<FakeDatagramSocket>();
        socket = fake.get();
        socket->failingInterfaces = c.failing;
        Told told;
        KeServices::Common::DiscoveryOptions options;
        options.interfaces = c.named;
        options.interfacePinged = [&](const InterfacePing& p) { told.emplace_back(p.name, p.address, p.errorName); };
        service = std::make_unique<ZelvoxaServices>(std::move(fake), network, std::move(options));
        std::vector<PingReport> reports;
        service->SetPingFinished([&](const PingReport& r) { reports.push_back(r); });
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports.front().outcome, c.outcome);
        EXPECT_EQ(socket->writeInterfaces, c.writtenOn);
        EXPECT_EQ(told, c.told);

        // An address appearing on an interface not named pings nothing.
        if (c.named.isEmpty())
            continue;
        socket->writeInterfaces.clear();
        network->raiseAddressAdded(network->interfaces[1]);
        dispatcher.drain();
        EXPECT_TRUE(socket->writeInterfaces.empty());
    }
}
