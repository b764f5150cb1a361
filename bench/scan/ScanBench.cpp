// Ten thousand devices of one simulator answer one ping. Figures:
//   BM_ScanToLastNdjsonLine  korvane-scan started in the app host until its
//                            last ndjson line reaches this process's pipe
//                            (`pingToLastReplyMs`: the same from the scanner's
//                            ping, by its own clock, to its last reply)
//   BM_RawReceiveLoop        the baseline: one bare socket sends the request
//                            and recvfrom()s the same replies, until the last
// Both run in one bed in the same run; compare them as a ratio. Counters:
// `lost` replies of the 10,000 that never arrived, `rcvbuf` the receive
// buffer the kernel gave (bytes), `kernelDrops` the host's UDP receive
// buffer errors during the run.

#include "services/common/ZelvoxaServices.h"
#include "support/testbed/ScopedNamespace.h"
#include "support/testbed/TestBed.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace korvane::testbed;
using namespace std::chrono_literals;
using KeServices::Common::ZelvoxaServices;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int DEVICES = 10000;
// The scanner asks for 4 MiB; the baseline asks for the same.
constexpr int RECEIVE_BUFFER = 4 << 20;
// Long enough for every reply of a burst; the figure is the last line's time.
constexpr const char* SCAN_TIMEOUT = "5";

struct Bed {
    std::unique_ptr<TestBed> bed;
    std::string error;
};

Bed& bed()
{
    static Bed shared = [] {
        Bed made;
        if (!TestBed::unavailableReason().empty()) {
            made.error = TestBed::unavailableReason();
            return made;
        }
        TestBedOptions options;
        options.deviceHosts = 1;
        options.aliasesPerDevice = DEVICES - 1;
        made.bed = TestBed::create(options, made.error);
        if (!made.bed)
            return made;
        const Host& host = made.bed->device(0);
        std::vector<std::string> argv{ZELVOXA_DEVICE, "--http-port", "0", "--ready-fd", "3"};
        argv.insert(argv.end(), {"--device", host.address + "=tamble-0<Thiết bị 0>"});
        for (std::size_t i = 0; i < host.aliases.size(); ++i)
            argv.insert(argv.end(), {"--device", host.aliases[i] + "=tamble-" + std::to_string(i + 1) + "<Thiết bị>"});
        ProcessOptions ready;
        ready.readyPipe = true;
        Process& simulator = made.bed->spawn(host.netns, argv, ready);
        if (!simulator.waitReady(60s)) {
            made.error = "the simulator did not start: " + simulator.standardError();
            made.bed.reset();
        }
        return made;
    }();
    return shared;
}

// UDP receive buffer errors of the app host so far (/proc/net/snmp).
long receiveBufferErrors()
{
    const CommandResult snmp = bed().bed->run(bed().bed->app().netns, {"cat", "/proc/net/snmp"});
    std::istringstream lines(snmp.output);
    std::string header;
    std::string values;
    while (std::getline(lines, header)) {
        if (header.rfind("Udp: InDatagrams", 0) == 0 && std::getline(lines, values))
            break;
    }
    std::istringstream names(header);
    std::istringstream numbers(values);
    std::string name;
    std::string number;
    while (names >> name && numbers >> number) {
        if (name == "RcvbufErrors")
            return std::stol(number);
    }
    return -1;
}

// What the kernel grants a socket of the app host that asks for RECEIVE_BUFFER.
int grantedReceiveBuffer(int fd)
{
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &RECEIVE_BUFFER, sizeof RECEIVE_BUFFER);
    int granted = 0;
    socklen_t size = sizeof granted;
    ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &size);
    return granted;
}

int appSocket()
{
    ScopedNamespace inApp(bed().bed->app().netns);
    return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

void BM_ScanToLastNdjsonLine(benchmark::State& state)
{
    if (!bed().bed) {
        state.SkipWithError(bed().error.c_str());
        return;
    }
    int lost = 0;
    long drops = 0;
    double lastElapsed = 0;
    for (auto _ : state) {
        const long dropsBefore = receiveBufferErrors();
        int out[2];
        if (::pipe(out) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        const auto started = Clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            const std::string netns = bed().bed->app().netns;
            ::execlp(ipCommand().c_str(), "ip", "netns", "exec", netns.c_str(), KORVANE_SCAN, "--format", "ndjson",
                     "--timeout", SCAN_TIMEOUT, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        auto last = started;
        int lines = 0;
        std::string tail; // the last complete line and what follows it
        char chunk[65536];
        for (;;) {
            const ssize_t length = ::read(out[0], chunk, sizeof chunk);
            if (length <= 0)
                break;
            for (ssize_t i = 0; i < length; ++i)
                lines += chunk[i] == '\n';
            tail.append(chunk, static_cast<std::size_t>(length));
            if (tail.size() > 4096)
                tail.erase(0, tail.size() - 4096);
            last = Clock::now();
        }
        // The scanner's own clock: from its ping to the last reply it listed.
        const auto key = tail.rfind("\"elapsedMs\":");
        if (key != std::string::npos)
            lastElapsed = std::stod(tail.substr(key + 12));
        ::close(out[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        state.SetIterationTime(std::chrono::duration<double>(last - started).count());
        lost = DEVICES - lines;
        drops = receiveBufferErrors() - dropsBefore;
    }
    state.counters["lost"] = lost;
    state.counters["kernelDrops"] = static_cast<double>(drops);
    state.counters["pingToLastReplyMs"] = lastElapsed;
    // The scanner's socket asks for the same 4 MiB.
    const int probe = appSocket();
    state.counters["rcvbuf"] = grantedReceiveBuffer(probe);
    ::close(probe);
}

void BM_RawReceiveLoop(benchmark::State& state)
{
    if (!bed().bed) {
        state.SkipWithError(bed().error.c_str());
        return;
    }
    int lost = 0;
    long drops = 0;
    int granted = 0;
    const std::uint8_t word[] = {'z', 'e', 'l', 'v', 'o', 'x', 'a'};
    const auto request = ZelvoxaServices::packagesByte(word);
    for (auto _ : state) {
        const long dropsBefore = receiveBufferErrors();
        const int fd = appSocket();
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        granted = grantedReceiveBuffer(fd);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(2689);
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        std::set<in_addr_t> senders;
        std::vector<std::uint8_t> buffer(65536);
        const auto started = Clock::now();
        auto last = started;
        ::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        const auto deadline = started + 5s;
        while (static_cast<int>(senders.size()) < DEVICES && Clock::now() < deadline) {
            pollfd ready{fd, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (::poll(&ready, 1, static_cast<int>(left) + 1) <= 0)
                break;
            sockaddr_in from{};
            socklen_t fromSize = sizeof from;
            if (::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromSize) > 0) {
                senders.insert(from.sin_addr.s_addr);
                last = Clock::now();
            }
        }
        ::close(fd);
        state.SetIterationTime(std::chrono::duration<double>(last - started).count());
        lost = DEVICES - static_cast<int>(senders.size());
        drops = receiveBufferErrors() - dropsBefore;
    }
    state.counters["lost"] = lost;
    state.counters["kernelDrops"] = static_cast<double>(drops);
    state.counters["rcvbuf"] = granted;
}

BENCHMARK(BM_RawReceiveLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScanToLastNdjsonLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
