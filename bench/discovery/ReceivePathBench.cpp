// The cost of one discovery reply on its way in: own-address test, read,
// frame check, decode and event, through the real socket and next to a bare
// recvfrom() loop of the same datagrams. Both have the same threads and
// hand-offs: the benchmark's thread sends a batch and waits until a receiver
// thread has counted it, so the ratio is korvane's receive path alone. Run
// with --benchmark_repetitions=N to see the ratio's spread. Everything runs
// in a network namespace made at start, so nothing reaches a real network.

#include "bench/discovery/GetifaddrsNetworkInformation.h"
#include "bench/discovery/PrivateNetwork.h"
#include "bench/support/RatioReporter.h"
#include "bench/support/RunBenchmarks.h"
#include "platform/EventLoopDispatcher.h"
#include "platform/linux/LinuxNetworkInformation.h"
#include "platform/linux/UdpDatagramSocket.h"
#include "libs/VendorLookup.h"
#include "platform/linux/LocalFileReader.h"
#include "services/common/ZelvoxaServices.h"
#include "services/models/DeviceFactsReader.h"
#include "tests/fakes/FakeDatagramMessage.h"
#include "tests/fakes/FakeDatagramSocket.h"
#include "tests/fakes/FakeNeighbourTable.h"
#include "tests/fakes/FakeNetworkInformation.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using KeServices::Common::DiscoveryOptions;
using KeServices::Common::ReceivedDatagram;
using KeServices::Common::ZelvoxaServices;
using KeServices::Models::DeviceFactsReader;
using korvane::fakes::FakeNeighbourTable;
using korvane::platform::LocalFileReader;
using korvane::platform::MacAddress;
using korvane::bench::GetifaddrsNetworkInformation;
using korvane::fakes::FakeDatagramMessage;
using korvane::fakes::FakeDatagramSocket;
using korvane::fakes::FakeNetworkInformation;
using korvane::platform::EventLoopDispatcher;
using korvane::platform::HostName;
using korvane::platform::LinuxNetworkInformation;
using korvane::platform::NetworkConnectivityLevel;
using korvane::platform::NetworkInformation;
using korvane::platform::UdpDatagramSocket;
using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Datagrams sent before they are read back: few enough to fit any receive buffer.
constexpr int BATCH = 32;
constexpr int EXTRA_ADDRESSES = 8;
constexpr std::uint16_t BARE_PORT = 2690;
// Inside 127.0.0.0/8 but on no interface: the host's names never list it,
// so the own-address test goes through every name, as for a real device.
constexpr const char* DEVICE_ADDRESS = "127.0.0.2";

const Bytes reply = ZelvoxaServices::packagesByte(std::vector<std::uint8_t>{
    'p', 'i', 'n', 'g', ':', 'Z', 'X', '1', '0', '0', '<', 'b', 'e', 'n', 'c', 'h', '>'});

sockaddr_in ipv4(const char* text, std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, text, &address.sin_addr);
    return address;
}

class UdpEndpoint {
public:
    UdpEndpoint(const char* address, std::uint16_t port) : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        const sockaddr_in local = ipv4(address, port);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
            std::perror("bench endpoint");
    }
    ~UdpEndpoint() { ::close(fd_); }
    UdpEndpoint(const UdpEndpoint&) = delete;
    UdpEndpoint& operator=(const UdpEndpoint&) = delete;

    bool sendTo(const Bytes& datagram, std::uint16_t port) const
    {
        const sockaddr_in to = ipv4("127.0.0.1", port);
        return ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to)
            == static_cast<ssize_t>(datagram.size());
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

struct Context {
    EventLoopDispatcher& dispatcher;
    std::shared_ptr<LinuxNetworkInformation> netlink;
    std::shared_ptr<GetifaddrsNetworkInformation> getifaddrs;
};

// Sends one batch and waits, spinning, until `counted` has seen it.
bool sendBatchAndWait(const UdpEndpoint& sender, std::uint16_t port, const std::atomic<std::uint64_t>& counted,
                      std::uint64_t& expected)
{
    for (int i = 0; i < BATCH; ++i)
        sender.sendTo(reply, port);
    expected += BATCH;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (counted.load(std::memory_order_acquire) < expected) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
    }
    return true;
}

// A receiver thread as UdpDatagramSocket has one (poll, then recvfrom until
// the queue is empty), that only counts what it reads.
class BareReceiver {
public:
    explicit BareReceiver(std::uint16_t port) : socket_("127.0.0.1", port), wake_(::eventfd(0, EFD_CLOEXEC))
    {
        thread_ = std::thread([this] { run(); });
    }
    ~BareReceiver()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
        thread_.join();
        ::close(wake_);
    }
    BareReceiver(const BareReceiver&) = delete;
    BareReceiver& operator=(const BareReceiver&) = delete;

    const std::atomic<std::uint64_t>& counted() const { return counted_; }

private:
    void run()
    {
        std::vector<std::uint8_t> buffer(65536);
        pollfd watched[2] = {{socket_.fd(), POLLIN, 0}, {wake_, POLLIN, 0}};
        for (;;) {
            if (::poll(watched, 2, -1) < 0)
                continue;
            if (watched[1].revents != 0)
                return;
            for (;;) {
                sockaddr_in from{};
                socklen_t fromLength = sizeof from;
                const ssize_t got = ::recvfrom(socket_.fd(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                                               reinterpret_cast<sockaddr*>(&from), &fromLength);
                if (got < 0)
                    break;
                counted_.fetch_add(1, std::memory_order_release);
            }
        }
    }

    UdpEndpoint socket_;
    int wake_;
    std::atomic<std::uint64_t> counted_{0};
    std::thread thread_;
};

void bareRecvfrom(benchmark::State& state)
{
    BareReceiver receiver(BARE_PORT);
    const UdpEndpoint sender(DEVICE_ADDRESS, 0);
    std::uint64_t expected = 0;
    for (auto _ : state) {
        if (!sendBatchAndWait(sender, BARE_PORT, receiver.counted(), expected)) {
            state.SkipWithError("datagrams went missing");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}

// The whole path through UdpDatagramSocket, timed as bareRecvfrom is.
void receivePathThroughSocket(benchmark::State& state, Context& context, std::shared_ptr<NetworkInformation> network)
{
    std::atomic<std::uint64_t> events = 0;
    auto service = std::make_unique<ZelvoxaServices>(std::make_unique<UdpDatagramSocket>(), network);
    if (!context.dispatcher.runUntil([&] { return service->Inited; }, 5s)) {
        state.SkipWithError("the service did not bind");
        return;
    }
    service->add_DeviceFound([&](const QString&, const QString&) { events.fetch_add(1, std::memory_order_release); });
    const UdpEndpoint sender(DEVICE_ADDRESS, 0);
    const auto port = static_cast<std::uint16_t>(ZelvoxaServices::ZELVOXA_PORT.toUInt());

    std::uint64_t expected = 0;
    for (auto _ : state) {
        if (!sendBatchAndWait(sender, port, events, expected)) {
            state.SkipWithError("replies went missing");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
    service.reset();
    context.dispatcher.drain();
}

// Both paths in turn within each iteration, so that both meet the same load
// of the machine; the counters give each one's time per datagram and their
// ratio, whose spread the repetitions show.
void receivePathsInTurn(benchmark::State& state, Context& context)
{
    BareReceiver bare(BARE_PORT);
    std::atomic<std::uint64_t> events = 0;
    auto service = std::make_unique<ZelvoxaServices>(std::make_unique<UdpDatagramSocket>(), context.netlink);
    if (!context.dispatcher.runUntil([&] { return service->Inited; }, 5s)) {
        state.SkipWithError("the service did not bind");
        return;
    }
    service->add_DeviceFound([&](const QString&, const QString&) { events.fetch_add(1, std::memory_order_release); });
    const UdpEndpoint sender(DEVICE_ADDRESS, 0);
    const auto port = static_cast<std::uint16_t>(ZelvoxaServices::ZELVOXA_PORT.toUInt());

    using Clock = std::chrono::steady_clock;
    Clock::duration bareTime{}, socketTime{};
    std::uint64_t bareExpected = 0, socketExpected = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool bareOk = sendBatchAndWait(sender, BARE_PORT, bare.counted(), bareExpected);
        const auto middle = Clock::now();
        const bool socketOk = sendBatchAndWait(sender, port, events, socketExpected);
        const auto end = Clock::now();
        if (!bareOk || !socketOk) {
            state.SkipWithError("datagrams went missing");
            break;
        }
        bareTime += middle - start;
        socketTime += end - middle;
    }
    const double datagrams = static_cast<double>(state.iterations()) * BATCH;
    const auto perDatagram = [&](Clock::duration total) {
        return std::chrono::duration<double, std::nano>(total).count() / std::max(datagrams, 1.0);
    };
    state.counters["bare_ns"] = perDatagram(bareTime);
    state.counters["socket_ns"] = perDatagram(socketTime);
    state.counters["ratio"] = perDatagram(socketTime) / std::max(perDatagram(bareTime), 1e-9);
    service.reset();
    context.dispatcher.drain();
}

// The receive path as korvane-scan runs it, with the device's facts read on
// the socket's thread for every reply or not, in turn within each iteration
// on one service: plain, then with a neighbour table that has no entry for
// the sender (the real cache, which then reads its queued notifications),
// then with one that has it, and a registered maker (a table as cheap as the
// cache's hit: the kernel keys every neighbour of lo as 0.0.0.0, so the real
// one cannot hold the sender here).
void receivePathWithFacts(benchmark::State& state, Context& context)
{
    const auto vendors = std::make_shared<KeLibs::VendorLookup>(std::make_shared<LocalFileReader>());
    const auto knownNeighbour = std::make_shared<FakeNeighbourTable>();
    knownNeighbour->set(QString::fromLatin1(DEVICE_ADDRESS), static_cast<int>(::if_nametoindex("lo")),
                        MacAddress{{0x00, 0x1a, 0x2b, 0x00, 0x00, 0x01}});
    const DeviceFactsReader missing(context.netlink, context.netlink, vendors);
    const DeviceFactsReader known(context.netlink, knownNeighbour, vendors);
    // Read before timing: the registry is read once, at the first MAC address.
    if (known.read(QString::fromLatin1(DEVICE_ADDRESS), QStringLiteral("lo")).vendor.kind
        != KeLibs::Vendor::Kind::Registered)
        std::fprintf(stderr, "discovery bench: no maker for the known neighbour (is ieee-data installed?)\n");

    enum Facts { None, Missing, Known };
    std::atomic<int> facts = None;
    std::atomic<std::uint64_t> replies = 0;
    DiscoveryOptions options;
    options.datagramReceived = [&](const ReceivedDatagram& datagram) {
        if (datagram.fate != ReceivedDatagram::Fate::Reply)
            return;
        switch (facts.load(std::memory_order_acquire)) {
        case Missing: benchmark::DoNotOptimize(missing.read(datagram.sender, datagram.interface)); break;
        case Known: benchmark::DoNotOptimize(known.read(datagram.sender, datagram.interface)); break;
        default: break;
        }
        replies.fetch_add(1, std::memory_order_release);
    };
    auto service = std::make_unique<ZelvoxaServices>(std::make_unique<UdpDatagramSocket>(), context.netlink, options);
    if (!context.dispatcher.runUntil([&] { return service->Inited; }, 5s)) {
        state.SkipWithError("the service did not bind");
        return;
    }
    const UdpEndpoint sender(DEVICE_ADDRESS, 0);
    const auto port = static_cast<std::uint16_t>(ZelvoxaServices::ZELVOXA_PORT.toUInt());

    using Clock = std::chrono::steady_clock;
    std::array<Clock::duration, 3> spent{};
    std::uint64_t expected = 0;
    int first = 0;
    for (auto _ : state) {
        // Each takes its turn first, so that none alone meets a receiver woken from sleep.
        first = (first + 1) % 3;
        for (int step = 0; step < 3; ++step) {
            const int mode = (first + step) % 3;
            facts.store(mode, std::memory_order_release);
            const auto start = Clock::now();
            if (!sendBatchAndWait(sender, port, replies, expected)) {
                state.SkipWithError("replies went missing");
                break;
            }
            spent[static_cast<std::size_t>(mode)] += Clock::now() - start;
        }
    }
    const double datagrams = std::max(static_cast<double>(state.iterations()) * BATCH, 1.0);
    const auto perDatagram = [&](int mode) {
        return std::chrono::duration<double, std::nano>(spent[static_cast<std::size_t>(mode)]).count() / datagrams;
    };
    state.counters["plain_ns"] = perDatagram(None);
    state.counters["no_entry_ns"] = perDatagram(Missing);
    state.counters["entry_ns"] = perDatagram(Known);
    service.reset();
    context.dispatcher.drain();
}

// The same logic behind a fake socket: no system call but the network's.
void receivePathBehindFake(benchmark::State& state, std::shared_ptr<NetworkInformation> network)
{
    auto socket = std::make_unique<FakeDatagramSocket>();
    FakeDatagramSocket& fake = *socket;
    ZelvoxaServices service(std::move(socket), network);
    std::uint64_t events = 0;
    service.add_DeviceFound([&](const QString&, const QString& name) { events += name.size(); });
    FakeDatagramMessage message(QString::fromLatin1(DEVICE_ADDRESS), reply);
    for (auto _ : state)
        fake.deliver(message);
    benchmark::DoNotOptimize(events);
    state.SetItemsProcessed(state.iterations());
}

// One reading of a device's facts, as the receive path does it per reply.
void factsRead(benchmark::State& state, Context& context, bool entry)
{
    const auto vendors = std::make_shared<KeLibs::VendorLookup>(std::make_shared<LocalFileReader>());
    const auto knownNeighbour = std::make_shared<FakeNeighbourTable>();
    knownNeighbour->set(QString::fromLatin1(DEVICE_ADDRESS), static_cast<int>(::if_nametoindex("lo")),
                        MacAddress{{0x00, 0x1a, 0x2b, 0x00, 0x00, 0x01}});
    const DeviceFactsReader reader = entry ? DeviceFactsReader(context.netlink, knownNeighbour, vendors)
                                           : DeviceFactsReader(context.netlink, context.netlink, vendors);
    const QString address = QString::fromLatin1(DEVICE_ADDRESS);
    const QString interface = QStringLiteral("lo");
    reader.read(address, interface);
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.read(address, interface));
}

void isLocalIPAddress(benchmark::State& state, std::shared_ptr<NetworkInformation> network)
{
    const QString sender = QString::fromLatin1(DEVICE_ADDRESS);
    for (auto _ : state)
        benchmark::DoNotOptimize(ZelvoxaServices::isLocalIPAddress(sender, *network));
}

} // namespace

int main(int argc, char** argv)
{
    // First of all, before any thread exists: nothing may leave the namespace.
    if (const std::string error = korvane::bench::enterPrivateNetwork(EXTRA_ADDRESSES); !error.empty()) {
        std::fprintf(stderr, "discovery bench: %s\n", error.c_str());
        return 1;
    }

    EventLoopDispatcher dispatcher;
    Context context{dispatcher, std::make_shared<LinuxNetworkInformation>(),
                    std::make_shared<GetifaddrsNetworkInformation>()};
    if (context.netlink->GetInternetConnectionProfileLevel() != NetworkConnectivityLevel::LocalAccess) {
        std::fprintf(stderr, "discovery bench: the namespace has no connection profile; the path would be cut short\n");
        return 1;
    }
    auto fakeNetwork = std::make_shared<FakeNetworkInformation>(NetworkConnectivityLevel::LocalAccess,
                                                                context.getifaddrs->GetHostNames());

    benchmark::RegisterBenchmark("bare_recvfrom_thread", bareRecvfrom)->UseRealTime();
    benchmark::RegisterBenchmark("socket_path/netlink", [&](benchmark::State& s) {
        receivePathThroughSocket(s, context, context.netlink);
    })->UseRealTime();
    benchmark::RegisterBenchmark("socket_path_and_bare_in_turn",
                                 [&](benchmark::State& s) { receivePathsInTurn(s, context); })
        ->UseRealTime();
    benchmark::RegisterBenchmark("socket_path_with_and_without_facts",
                                 [&](benchmark::State& s) { receivePathWithFacts(s, context); })
        ->UseRealTime();
    benchmark::RegisterBenchmark("socket_path/getifaddrs", [&](benchmark::State& s) {
        receivePathThroughSocket(s, context, context.getifaddrs);
    })->UseRealTime();
    benchmark::RegisterBenchmark("fake_socket_path/fake_network",
                                 [&](benchmark::State& s) { receivePathBehindFake(s, fakeNetwork); });
    benchmark::RegisterBenchmark("fake_socket_path/netlink",
                                 [&](benchmark::State& s) { receivePathBehindFake(s, context.netlink); });
    benchmark::RegisterBenchmark("facts_read/no_neighbour_entry",
                                 [&](benchmark::State& s) { factsRead(s, context, false); });
    benchmark::RegisterBenchmark("facts_read/neighbour_and_maker_known",
                                 [&](benchmark::State& s) { factsRead(s, context, true); });
    benchmark::RegisterBenchmark("isLocalIPAddress/netlink",
                                 [&](benchmark::State& s) { isLocalIPAddress(s, context.netlink); });
    benchmark::RegisterBenchmark("isLocalIPAddress/getifaddrs",
                                 [&](benchmark::State& s) { isLocalIPAddress(s, context.getifaddrs); });

    korvane::bench::RatioReporter reporter;
    if (!korvane::bench::runBenchmarks(argc, argv, &reporter))
        return 1;

    std::printf("\nper datagram (slow / fast = ratio):\n");
    reporter.printRatio("whole receive path through the socket / bare recvfrom", "socket_path/netlink",
                        "bare_recvfrom_thread");
    reporter.printCountersOfOneRun("receive path, facts read (no neighbour entry) / not read",
                                   "socket_path_with_and_without_facts", "no_entry_ns", "plain_ns", "ns");
    reporter.printCountersOfOneRun("receive path, facts read (neighbour and maker known) / not read",
                                   "socket_path_with_and_without_facts", "entry_ns", "plain_ns", "ns");
    reporter.printRatio("same path, host names by getifaddrs / by netlink cache", "socket_path/getifaddrs",
                        "socket_path/netlink");
    reporter.printRatio("logic alone, netlink cache / fake network", "fake_socket_path/netlink",
                        "fake_socket_path/fake_network");
    reporter.printRatio("isLocalIPAddress, getifaddrs per call / netlink cache", "isLocalIPAddress/getifaddrs",
                        "isLocalIPAddress/netlink");
    return 0;
}
