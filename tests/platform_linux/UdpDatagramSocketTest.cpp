#include "platform/linux/UdpDatagramSocket.h"

#include "Outcome.h"
#include "platform/EventLoopDispatcher.h"
#include "platform/PortInUseError.h"
#include "platform/linux/ProcUdpPortOwners.h"
#include "support/testbed/NamespaceThread.h"
#include "tests/support/TestBedTest.h"
#include "support/testbed/UdpProbe.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <semaphore>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

using namespace korvane::platform;
using namespace korvane::testbed;
using namespace std::chrono_literals;

namespace {

const QString PORT = QStringLiteral("2689");
constexpr std::uint16_t PORT_NUMBER = 2689;

std::vector<std::uint8_t> pattern(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + size);
    return bytes;
}

struct Received {
    QString from;
    std::optional<std::vector<std::uint8_t>> bytes;
    QString interfaceName;
};

// Collects what a handler saw, so the test can wait for it with a bound.
class Inbox {
public:
    void add(Received received)
    {
        {
            std::lock_guard lock(mutex_);
            received_.push_back(std::move(received));
        }
        changed_.notify_all();
    }

    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return received_.size() >= count; });
    }

    std::vector<Received> all()
    {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Received> received_;
};

DatagramSocket::MessageReceivedHandler into(Inbox& inbox)
{
    return [&inbox](DatagramSocket&, DatagramMessage& message) {
        const auto data = message.ReadBytes();
        Received received{message.RemoteAddress(), std::nullopt, message.InterfaceName()};
        if (data)
            received.bytes.emplace(data->begin(), data->end());
        inbox.add(std::move(received));
    };
}

// Flags the end of the thread it was first touched on.
struct ThreadEndFlag {
    std::atomic<bool>* ended = nullptr;
    ~ThreadEndFlag()
    {
        if (ended)
            ended->store(true);
    }
};
thread_local ThreadEndFlag threadEnd;

// The app host's test code runs inside its namespace; the device host sends.
class UdpDatagramSocketTest : public TestBedTest {
protected:
    UdpDatagramSocketTest() : TestBedTest(Thread::InApp) {}

    void SetUp() override
    {
        TestBedTest::SetUp();
        if (bed_)
            device_ = std::make_unique<NamespaceThread>(bed_->device(0).netns);
    }

    void TearDown() override
    {
        device_.reset();
        inApp_.reset();
    }

    std::unique_ptr<UdpProbe> deviceProbe(std::uint16_t port = 0)
    {
        return device_->call([port] { return std::make_unique<UdpProbe>("0.0.0.0", port); });
    }

    void bind(UdpDatagramSocket& socket)
    {
        const auto bound = settle(loop_, socket.BindServiceNameAsync(PORT));
        ASSERT_TRUE(bound.done);
        ASSERT_FALSE(bound.error) << "bind failed";
    }

    std::unique_ptr<NamespaceThread> device_;
    EventLoopDispatcher loop_;
};

TEST_F(UdpDatagramSocketTest, DeliversEveryDatagramWholeWithItsSender)
{
    const struct {
        std::size_t size;
        const char* reason;
    } cases[] = {
        {0, "an empty datagram is readable and empty"},
        {13, "a discovery request"},
        {1472, "the most one Ethernet frame carries"},
        {1473, "the first size that is fragmented"},
        {65507, "the largest UDP payload over IPv4"},
    };
    Inbox inbox;
    UdpDatagramSocket socket;
    socket.SetMessageReceived(into(inbox));
    bind(socket);
    auto sender = deviceProbe();
    for (const auto& row : cases)
        sender->sendTo(bed_->app().address, PORT_NUMBER, pattern(row.size));

    ASSERT_TRUE(inbox.waitFor(std::size(cases)));
    const auto received = inbox.all();
    ASSERT_EQ(received.size(), std::size(cases));
    for (const auto& row : cases) {
        SCOPED_TRACE(row.reason);
        const auto match = std::find_if(received.begin(), received.end(), [&](const Received& r) {
            return r.bytes && r.bytes->size() == row.size;
        });
        ASSERT_NE(match, received.end()) << "no datagram of " << row.size << " bytes arrived whole";
        EXPECT_EQ(*match->bytes, pattern(row.size));
        EXPECT_EQ(match->from.toStdString(), bed_->device(0).address);
    }
}

TEST_F(UdpDatagramSocketTest, CloseEndsBothThreadsAndReleasesThePort)
{
    std::atomic<bool> receiverEnded{false};
    std::atomic<bool> operationsEnded{false};
    Inbox inbox;
    auto socket = std::make_unique<UdpDatagramSocket>();
    socket->SetMessageReceived([&](DatagramSocket& sender, DatagramMessage& message) {
        threadEnd.ended = &receiverEnded;
        into(inbox)(sender, message);
    });

    // Started where no dispatcher is, the step goes on on the operations thread.
    std::binary_semaphore bound{0};
    std::thread([&] {
        [](UdpDatagramSocket& s, std::binary_semaphore& done, std::atomic<bool>& ended) -> Task {
            co_await s.BindServiceNameAsync(PORT);
            threadEnd.ended = &ended;
            done.release();
        }(*socket, bound, operationsEnded);
    }).join();
    auto sender = deviceProbe();
    ASSERT_TRUE(bound.try_acquire_for(5s));
    sender->sendTo(bed_->app().address, PORT_NUMBER, pattern(5));
    ASSERT_TRUE(inbox.waitFor(1));

    socket->Close();
    EXPECT_TRUE(receiverEnded) << "the receiver thread must have ended when Close returns";
    EXPECT_TRUE(operationsEnded) << "the operations thread must have ended when Close returns";
    socket->Close();

    // The port is free again: what is sent now reaches a new socket, not the closed one.
    UdpProbe successor("0.0.0.0", PORT_NUMBER);
    sender->sendTo(bed_->app().address, PORT_NUMBER, pattern(9));
    const auto next = successor.receive(5s);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->bytes, pattern(9));
    socket.reset();
    EXPECT_EQ(inbox.all().size(), 1u);
}

TEST_F(UdpDatagramSocketTest, CloseWaitsForAHandlerThatIsRunning)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool closing = false;
    bool returned = false;
    UdpDatagramSocket socket;
    socket.SetMessageReceived([&](DatagramSocket&, DatagramMessage&) {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait_for(lock, 5s, [&] { return closing; });
        returned = true;
    });
    bind(socket);
    deviceProbe()->sendTo(bed_->app().address, PORT_NUMBER, pattern(3));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return entered; }));
        closing = true;
        changed.notify_all();
    }
    socket.Close();
    std::lock_guard lock(mutex);
    EXPECT_TRUE(returned);
}

TEST_F(UdpDatagramSocketTest, CloseFromInsideTheHandlerStopsDeliveryWithoutDeadlock)
{
    std::atomic<int> calls{0};
    std::counting_semaphore<64> called{0};
    std::mutex mutex;
    std::condition_variable changed;
    bool sentAll = false;
    auto socket = std::make_unique<UdpDatagramSocket>();
    socket->SetMessageReceived([&](DatagramSocket& sender, DatagramMessage&) {
        ++calls;
        called.release();
        std::unique_lock lock(mutex);
        // The next datagrams are on their way before the handler closes.
        changed.wait_for(lock, 5s, [&] { return sentAll; });
        sender.Close();
    });
    bind(*socket);
    auto sender = deviceProbe();
    for (int i = 0; i < 3; ++i)
        sender->sendTo(bed_->app().address, PORT_NUMBER, pattern(4));
    {
        std::lock_guard lock(mutex);
        sentAll = true;
    }
    changed.notify_all();
    ASSERT_TRUE(called.try_acquire_for(5s));
    socket.reset();
    EXPECT_EQ(calls, 1);
}

TEST_F(UdpDatagramSocketTest, CloseFromAStepGoingOnOnTheOperationsThreadDoesNotDeadlock)
{
    auto socket = std::make_unique<UdpDatagramSocket>();
    std::binary_semaphore closed{0};
    // Without a dispatcher the step goes on on the thread that completed the bind.
    std::thread([&] {
        [](UdpDatagramSocket& s, std::binary_semaphore& done) -> Task {
            co_await s.BindServiceNameAsync(PORT);
            s.Close();
            done.release();
        }(*socket, closed);
    }).join();
    ASSERT_TRUE(closed.try_acquire_for(5s));

    const auto afterClose = settle(loop_, socket->GetOutputStreamAsync(QStringLiteral("10.1.0.1"), PORT));
    ASSERT_TRUE(afterClose.done);
    EXPECT_TRUE(afterClose.error) << "a closed socket takes no more operations";
    socket.reset();
    EXPECT_NO_THROW(UdpProbe("0.0.0.0", PORT_NUMBER)) << "the port is released";
}

TEST_F(UdpDatagramSocketTest, BindFailsTheAsyncForBadOrTakenPorts)
{
    const struct {
        const char* port;
        const char* reason;
    } badTexts[] = {
        {"", "no text"},
        {"http", "a service name, not a number"},
        {"-1", "a sign"},
        {" 2689", "a leading space"},
        {"2689x", "trailing text"},
        {"65536", "beyond the last port"},
        {"999999", "far beyond"},
        {"\xef\xbc\x92\xef\xbc\x96", "full-width digits"},
    };
    for (const auto& row : badTexts) {
        SCOPED_TRACE(row.reason);
        UdpDatagramSocket socket;
        const auto bound = settle(loop_, socket.BindServiceNameAsync(QString::fromUtf8(row.port)));
        ASSERT_TRUE(bound.done);
        EXPECT_TRUE(bound.error);
    }

    UdpDatagramSocket socket;
    std::exception_ptr takenError;
    {
        UdpProbe holder("0.0.0.0", PORT_NUMBER);
        const auto taken = settle(loop_, socket.BindServiceNameAsync(PORT));
        ASSERT_TRUE(taken.done);
        takenError = taken.error;
    }
    const auto again = settle(loop_, socket.BindServiceNameAsync(PORT));
    ASSERT_TRUE(again.done);
    EXPECT_FALSE(again.error) << "a failed bind leaves the socket free to bind again";

    // Looked at only after the next operation, once the worker has let go of it.
    ASSERT_TRUE(takenError) << "binding a taken port fails";
    try {
        std::rethrow_exception(takenError);
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::address_in_use);
    }
}

TEST_F(UdpDatagramSocketTest, EveryWriteLeavesAsOneDatagramFromTheBoundPort)
{
    const struct {
        const char* host;
        const char* expectedTo;
        const char* reason;
    } cases[] = {
        {"255.255.255.255", "255.255.255.255", "limited broadcast over the default route"},
        {"10.1.0.1", "10.1.0.1", "a numeric address"},
    };
    UdpDatagramSocket socket;
    bind(socket);
    auto receiver = deviceProbe(PORT_NUMBER);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.reason);
        auto stream = settle(loop_, socket.GetOutputStreamAsync(QString::fromLatin1(row.host), PORT));
        ASSERT_TRUE(stream.done);
        ASSERT_FALSE(stream.error);
        for (std::size_t size : {13u, 100u, 1u}) {
            const auto written = settle(loop_, (*stream.value)->WriteAsync(pattern(size)));
            ASSERT_TRUE(written.value);
            EXPECT_EQ(*written.value, size);
        }
        for (std::size_t size : {13u, 100u, 1u}) {
            const auto datagram = receiver->receive(5s);
            ASSERT_TRUE(datagram);
            EXPECT_EQ(datagram->bytes, pattern(size));
            EXPECT_EQ(datagram->to, row.expectedTo);
            EXPECT_EQ(datagram->from, bed_->app().address);
            EXPECT_EQ(datagram->fromPort, PORT_NUMBER);
        }
    }
}

TEST_F(UdpDatagramSocketTest, NamesResolveAndBadDestinationsFail)
{
    UdpDatagramSocket socket;
    bind(socket);
    UdpProbe local("127.0.0.1", 0);
    auto stream = settle(loop_, socket.GetOutputStreamAsync(QStringLiteral("localhost"), QString::number(local.port())));
    ASSERT_TRUE(stream.value) << "localhost resolves";
    ASSERT_TRUE(settle(loop_, (*stream.value)->WriteAsync(pattern(8))).value);
    const auto datagram = local.receive(5s);
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->bytes, pattern(8));

    const struct {
        const char* host;
        const char* port;
        const char* reason;
    } bad[] = {
        {"", "2689", "no host"},
        {"10.1.0.1", "port", "a port that is no number"},
        {"10.1.0.1", "70000", "a port beyond the last"},
    };
    for (const auto& row : bad) {
        SCOPED_TRACE(row.reason);
        const auto failed = settle(loop_, socket.GetOutputStreamAsync(QString::fromLatin1(row.host), QString::fromLatin1(row.port)));
        ASSERT_TRUE(failed.done);
        EXPECT_TRUE(failed.error);
    }

    auto toDevice = settle(loop_, socket.GetOutputStreamAsync(QStringLiteral("10.1.0.1"), PORT));
    ASSERT_TRUE(toDevice.value);
    const auto tooLong = settle(loop_, (*toDevice.value)->WriteAsync(pattern(65508)));
    ASSERT_TRUE(tooLong.done);
    EXPECT_TRUE(tooLong.error) << "a datagram beyond the IPv4 limit is refused, not cut";

    auto orphan = std::move(*toDevice.value);
    socket.Close();
    const auto afterClose = settle(loop_, orphan->WriteAsync(pattern(3)));
    ASSERT_TRUE(afterClose.done);
    EXPECT_TRUE(afterClose.error) << "a stream of a closed socket fails its writes";
}

QString ownCommandName()
{
    std::ifstream in("/proc/self/comm");
    std::string name;
    std::getline(in, name);
    return QString::fromStdString(name);
}

std::optional<PortOwner> failedBindOwner(const std::exception_ptr& error, bool& inUse)
{
    inUse = false;
    try {
        std::rethrow_exception(error);
    } catch (const PortInUseError& e) {
        inUse = e.code() == std::errc::address_in_use;
        return e.owner();
    } catch (...) {
    }
    return std::nullopt;
}

TEST_F(UdpDatagramSocketTest, ATakenPortNamesItsHolderWhereItCanBeSeen)
{
    const PortOwner self{ownCommandName(), ::getpid()};
    const struct {
        const char* holderAddress;
        bool lookUp;
        std::optional<PortOwner> expected;
        const char* reason;
    } cases[] = {
        {"0.0.0.0", true, self, "held on every address"},
        {"10.0.0.1", true, self, "held on the host's own address only"},
        {"0.0.0.0", false, std::nullopt, "no lookup given: taken, holder unknown"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.reason);
        UdpProbe holder(row.holderAddress, PORT_NUMBER);
        UdpDatagramSocket socket(row.lookUp ? std::make_shared<ProcUdpPortOwners>() : nullptr);
        const auto taken = settle(loop_, socket.BindServiceNameAsync(PORT));
        ASSERT_TRUE(taken.done);
        ASSERT_TRUE(taken.error);
        bool inUse = false;
        EXPECT_EQ(failedBindOwner(taken.error, inUse), row.expected);
        EXPECT_TRUE(inUse) << "a taken port fails with PortInUseError";
    }
}

TEST_F(UdpDatagramSocketTest, HoldersAreLookedUpInTheCallersNetworkOnly)
{
    auto inDevice = deviceProbe(PORT_NUMBER);
    // This thread is in the app's namespace, the process's first thread too:
    // a lookup from the device's thread must read the device's table.
    const auto fromDevice = device_->call([] { return ProcUdpPortOwners().FindUdpPortOwner(PORT_NUMBER); });
    ASSERT_TRUE(fromDevice);
    EXPECT_EQ(fromDevice->pid, ::getpid());
    EXPECT_EQ(ProcUdpPortOwners().FindUdpPortOwner(PORT_NUMBER), std::nullopt) << "nobody holds it in the app's network";
}

// The app host with a second link and no default route anywhere.
class UdpDatagramSocketTwoLinksTest : public TestBedTest {
protected:
    UdpDatagramSocketTwoLinksTest() : TestBedTest(Thread::InApp)
    {
        options_.secondLinkDevices = 1;
        options_.defaultRoute = false;
    }

    void SetUp() override
    {
        TestBedTest::SetUp();
        if (!bed_)
            return;
        for (int d = 0; d < 2; ++d) {
            devices_.push_back(std::make_unique<NamespaceThread>(bed_->device(d).netns));
            probes_.push_back(devices_.back()->call([] { return std::make_unique<UdpProbe>("0.0.0.0", PORT_NUMBER); }));
        }
    }

    void TearDown() override
    {
        probes_.clear();
        devices_.clear();
        inApp_.reset();
    }

    std::vector<std::unique_ptr<NamespaceThread>> devices_;
    std::vector<std::unique_ptr<UdpProbe>> probes_;
    EventLoopDispatcher loop_;
};

TEST_F(UdpDatagramSocketTwoLinksTest, ABroadcastLeavesOnTheChosenInterfaceFromItsAddress)
{
    UdpDatagramSocket socket;
    ASSERT_FALSE(settle(loop_, socket.BindServiceNameAsync(PORT)).error);
    const struct {
        const char* interface;
        int reached;
        std::string from;
        const char* reason;
    } cases[] = {
        {"eth0", 0, bed_->app().address, "the first link, without a default route"},
        {"eth1", 1, bed_->app().secondAddress, "the second link, from its own address"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.reason);
        const int index = static_cast<int>(::if_nametoindex(row.interface));
        ASSERT_GT(index, 0);
        auto stream = settle(loop_, socket.GetOutputStreamAsync(QStringLiteral("255.255.255.255"), PORT, index));
        ASSERT_TRUE(stream.value);
        const auto written = settle(loop_, (*stream.value)->WriteAsync(pattern(13)));
        ASSERT_TRUE(written.value) << "sent with the interface named";
        const auto datagram = probes_[row.reached]->receive(5s);
        ASSERT_TRUE(datagram);
        EXPECT_EQ(datagram->bytes, pattern(13));
        EXPECT_EQ(datagram->from, row.from);
        EXPECT_EQ(datagram->to, "255.255.255.255");
        EXPECT_EQ(datagram->fromPort, PORT_NUMBER);
        EXPECT_FALSE(probes_[1 - row.reached]->receive(100ms)) << "nothing on the other link";
    }

    // Without an interface the kernel has no route for the broadcast.
    auto plain = settle(loop_, socket.GetOutputStreamAsync(QStringLiteral("255.255.255.255"), PORT));
    ASSERT_TRUE(plain.value);
    const auto unrouted = settle(loop_, (*plain.value)->WriteAsync(pattern(13)));
    ASSERT_TRUE(unrouted.error);
    try {
        std::rethrow_exception(unrouted.error);
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::network_unreachable);
    }
}

TEST_F(UdpDatagramSocketTwoLinksTest, EveryDatagramSaysWhichInterfaceItArrivedOn)
{
    Inbox inbox;
    UdpDatagramSocket socket;
    socket.SetMessageReceived(into(inbox));
    ASSERT_FALSE(settle(loop_, socket.BindServiceNameAsync(PORT)).error);
    probes_[0]->sendTo(bed_->app().address, PORT_NUMBER, pattern(5));
    ASSERT_TRUE(inbox.waitFor(1));
    probes_[1]->sendTo(bed_->app().secondAddress, PORT_NUMBER, pattern(6));
    ASSERT_TRUE(inbox.waitFor(2));
    const auto received = inbox.all();
    EXPECT_EQ(received[0].interfaceName, QStringLiteral("eth0")) << "the first link";
    EXPECT_EQ(received[1].interfaceName, QStringLiteral("eth1")) << "the second link";
    EXPECT_EQ(received[1].from.toStdString(), bed_->device(1).address);
}

} // namespace
