// The cost of one discovery ping on a host with 1, 4 and 16 interfaces that
// carry a broadcast, from sendPingPackages until its report, next to one
// plain sendto() of the same frame and to the bare sendmsg() calls of one
// ping on one thread. Runs in a network namespace of its own with 16 veth
// links, made at start (root), so nothing reaches a real network.

#include "bench/support/RatioReporter.h"
#include "bench/support/RunBenchmarks.h"
#include "platform/EventLoopDispatcher.h"
#include "platform/linux/LinuxNetworkInformation.h"
#include "platform/linux/UdpDatagramSocket.h"
#include "services/common/ZelvoxaServices.h"
#include "support/datagram/PacketInfoSend.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using KeServices::Common::PingReport;
using KeServices::Common::ZelvoxaServices;
using korvane::platform::EventLoopDispatcher;
using korvane::platform::LinuxNetworkInformation;
using korvane::platform::NetworkInterface;
using korvane::platform::UdpDatagramSocket;
using namespace std::chrono_literals;

namespace {

constexpr int MOST_INTERFACES = 16;
constexpr std::uint16_t PORT = 2689;
const std::vector<std::uint8_t> request
    = ZelvoxaServices::packagesByte(std::vector<std::uint8_t>{'z', 'e', 'l', 'v', 'o', 'x', 'a'});

bool runIp(const std::string& commands)
{
    FILE* ip = ::popen("ip -batch -", "w");
    if (!ip)
        return false;
    std::fputs(commands.c_str(), ip);
    return ::pclose(ip) == 0;
}

std::string linkName(int i)
{
    return "k" + std::to_string(i) + "a";
}

// A namespace of its own with veth links k0a..k15a (10.100+i.0.1/16), the
// default route on k0a. Call it before any thread starts.
std::string enterNetworkWithLinks()
{
    if (::unshare(CLONE_NEWNET) != 0)
        return std::string("unshare(CLONE_NEWNET), which needs root: ") + std::strerror(errno);
    std::string commands = "link set lo up\n";
    for (int i = 0; i < MOST_INTERFACES; ++i) {
        const std::string a = linkName(i);
        const std::string b = "k" + std::to_string(i) + "b";
        commands += "link add " + a + " type veth peer name " + b + "\n";
        commands += "addr add 10." + std::to_string(100 + i) + ".0.1/16 dev " + a + "\n";
        commands += "link set " + b + " up\n";
        commands += "link set " + a + " up\n";
    }
    commands += "route add default dev k0a\n";
    if (!runIp(commands))
        return "cannot make the veth links (ip from iproute2)";
    return {};
}

// Takes links up or down so that exactly `count` carry a broadcast, then
// waits for the network information to say so.
bool useInterfaces(int count, LinuxNetworkInformation& network)
{
    std::string commands;
    for (int i = 1; i < MOST_INTERFACES; ++i)
        commands += "link set " + linkName(i) + (i < count ? " up\n" : " down\n");
    if (!runIp(commands))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        network.GetHostNames(); // reads what is queued
        int carrying = 0;
        for (const NetworkInterface& entry : network.GetSnapshot()->interfaces)
            carrying += korvane::platform::carriesBroadcast(entry) ? 1 : 0;
        if (carrying == count)
            return true;
        std::this_thread::sleep_for(10ms); // carrier settles in the kernel's own time
    }
    return false;
}

sockaddr_in broadcastDestination()
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(PORT);
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    return to;
}

int broadcastSocket()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    return fd;
}

void plainSendto(benchmark::State& state)
{
    const int fd = broadcastSocket();
    const sockaddr_in to = broadcastDestination();
    for (auto _ : state) {
        if (::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
            state.SkipWithError(std::strerror(errno));
            break;
        }
    }
    ::close(fd);
}

// What one ping asks of the kernel, on one thread: one sendmsg per interface.
void bareSendmsgPerInterface(benchmark::State& state, int count, LinuxNetworkInformation& network)
{
    if (!useInterfaces(count, network)) {
        state.SkipWithError("the links did not settle");
        return;
    }
    std::vector<int> indices;
    for (int i = 0; i < count; ++i)
        indices.push_back(static_cast<int>(::if_nametoindex(linkName(i).c_str())));
    const int fd = broadcastSocket();
    const sockaddr_in to = broadcastDestination();
    for (auto _ : state) {
        for (const int index : indices)
            benchmark::DoNotOptimize(korvane::support::sendWithPacketInfo(fd, request, to, index));
    }
    ::close(fd);
}

// One ping of the real service, from the call until its report.
void ping(benchmark::State& state, int count, EventLoopDispatcher& dispatcher,
          std::shared_ptr<LinuxNetworkInformation> network)
{
    if (!useInterfaces(count, *network)) {
        state.SkipWithError("the links did not settle");
        return;
    }
    int finished = 0;
    PingReport last;
    ZelvoxaServices service(std::make_unique<UdpDatagramSocket>(), network);
    service.SetPingFinished([&](const PingReport& report) {
        ++finished;
        last = report;
    });
    if (!dispatcher.runUntil([&] { return finished == 1; }, 5s) || last.interfacesSent != count) {
        state.SkipWithError("the first ping did not leave on every link");
        return;
    }
    for (auto _ : state) {
        const int before = finished;
        service.sendPingPackages();
        if (!dispatcher.runUntil([&] { return finished > before; }, 5s)) {
            state.SkipWithError("a ping did not end");
            break;
        }
    }
    if (last.interfacesSent != count)
        state.SkipWithError("a ping did not leave on every link");
    dispatcher.drain();
}

} // namespace

int main(int argc, char** argv)
{
    // First of all, before any thread exists: nothing may leave the namespace.
    if (const std::string error = enterNetworkWithLinks(); !error.empty()) {
        std::fprintf(stderr, "ping bench: %s\n", error.c_str());
        return 1;
    }
    EventLoopDispatcher dispatcher;
    auto network = std::make_shared<LinuxNetworkInformation>();

    benchmark::RegisterBenchmark("plain_sendto", plainSendto)->UseRealTime();
    for (const int count : {1, 4, 16}) {
        benchmark::RegisterBenchmark(("ping/" + std::to_string(count)).c_str(), [&, count](benchmark::State& s) {
            ping(s, count, dispatcher, network);
        })->UseRealTime();
        benchmark::RegisterBenchmark(("bare_sendmsg/" + std::to_string(count)).c_str(), [&, count](benchmark::State& s) {
            bareSendmsgPerInterface(s, count, *network);
        })->UseRealTime();
    }

    korvane::bench::RatioReporter reporter;
    if (!korvane::bench::runBenchmarks(argc, argv, &reporter))
        return 1;

    std::printf("\nper ping (slow / fast = ratio):\n");
    for (const int count : {1, 4, 16}) {
        const std::string n = std::to_string(count);
        reporter.printRatio(("one ping on " + n + " interfaces / one plain sendto").c_str(), "ping/" + n,
                            "plain_sendto");
        reporter.printRatio(("one ping on " + n + " interfaces / its sendmsg calls alone").c_str(),
                            "ping/" + n, "bare_sendmsg/" + n);
    }
    return 0;
}
