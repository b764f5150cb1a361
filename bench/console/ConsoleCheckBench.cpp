// Ten thousand devices whose consoles accept and never answer, checked through
// the real queue and probe. Figures:
//   checks   from the first request until the last answer
//   ratio    that over the bound of the checks: (10,000 / 16) x the probe's bound
//   maxStallMs  the longest the owner's loop (the UI thread's part) kept a
//               heartbeat waiting, posted every 4 ms from another thread
//   peakRssKiB / rssGrowthKiB  the process's peak resident set, and its growth over the run
// --bound_ms=N shortens the probe's 2 s bound for a quick look; the figure of
// record is the default, which runs (10,000 / 16) x 2 s = 21 minutes.
// Runs in a network namespace of its own (root): the listener binds every
// loopback address of it, and nothing leaves it.

#include "bench/support/RunBenchmarks.h"
#include "platform/Async.h"
#include "platform/ConsoleProbe.h"
#include "platform/EventLoopDispatcher.h"
#include "platform/linux/LinuxConsoleProbe.h"
#include "platform/linux/UniqueFd.h"
#include "services/console/ConsoleCheckQueue.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>
#include <string>
#include <thread>

using namespace korvane::platform;
using KeServices::Console::ConsoleCheckQueue;
using KeServices::Console::ConsoleChecksAtOnce;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int DEVICES = 10000;
std::chrono::milliseconds bound = ConsoleProbe::Bound;

std::string enterOwnNamespace()
{
    if (::unshare(CLONE_NEWNET) != 0)
        return std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
    const UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    if (::ioctl(fd.get(), SIOCGIFFLAGS, &request) != 0)
        return std::string("SIOCGIFFLAGS: ") + std::strerror(errno);
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (::ioctl(fd.get(), SIOCSIFFLAGS, &request) != 0)
        return std::string("SIOCSIFFLAGS: ") + std::strerror(errno);
    return {};
}

long peakRssKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long currentRssKiB()
{
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Accepts on every address of the namespace, reads what comes and never
// answers; closes a connection when its peer does.
class StallingListener {
public:
    StallingListener()
    {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        local.sin_port = htons(KeServices::Console::ConsolePort);
        const int on = 1;
        if (::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
            || ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
            || ::listen(listener_.get(), 4096) != 0)
            throw std::runtime_error(std::string("stalling listener: ") + std::strerror(errno));
        watch(listener_.get());
        watch(stop_.get());
        thread_ = std::thread([this] { serve(); });
    }
    ~StallingListener()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(stop_.get(), &one, sizeof one);
        thread_.join();
    }

private:
    void watch(int fd)
    {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        ::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &event);
    }

    void serve()
    {
        epoll_event events[64];
        char buffer[4096];
        for (;;) {
            const int ready = ::epoll_wait(epoll_.get(), events, 64, -1);
            for (int i = 0; i < ready; ++i) {
                const int fd = events[i].data.fd;
                if (fd == stop_.get())
                    return;
                if (fd == listener_.get()) {
                    const int connection = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (connection >= 0)
                        watch(connection);
                    continue;
                }
                if (::recv(fd, buffer, sizeof buffer, 0) == 0)
                    ::close(fd);
            }
        }
    }

    UniqueFd listener_{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    UniqueFd epoll_{::epoll_create1(EPOLL_CLOEXEC)};
    UniqueFd stop_{::eventfd(0, EFD_CLOEXEC)};
    std::thread thread_;
};

QString deviceAddress(int n)
{
    return QStringLiteral("127.1.%1.%2").arg(n / 250).arg(n % 250 + 1);
}

void consoleChecksNeverAnswered(benchmark::State& state)
{
    StallingListener listener;
    for (auto _ : state) {
        const long rssBefore = currentRssKiB();
        EventLoopDispatcher owner;
        auto probe = std::make_shared<LinuxConsoleProbe>("korvane-bench/1.0", bound);
        int answered = 0;
        int timeouts = 0;
        ConsoleCheckQueue queue(probe, owner, [&](const QString&, const ConsoleAnswer& answer) {
            ++answered;
            timeouts += answer.kind == ConsoleAnswer::Kind::Timeout ? 1 : 0;
        });

        // The heartbeat: how long a posted item waits for the owner's loop.
        std::atomic<bool> beating{true};
        std::atomic<std::int64_t> maxStallUs{0};
        std::thread heart([&] {
            while (beating) {
                const auto posted = Clock::now();
                owner.RunAsync(DispatchPriority::Normal, [&, posted] {
                    const auto waited =
                        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - posted).count();
                    std::int64_t seen = maxStallUs;
                    while (waited > seen && !maxStallUs.compare_exchange_weak(seen, waited)) {
                    }
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
            }
        });

        const auto started = Clock::now();
        for (int i = 0; i < DEVICES; ++i)
            queue.request(deviceAddress(i));
        const auto limit = bound * (DEVICES / static_cast<int>(ConsoleChecksAtOnce) + 2) * 2;
        owner.runUntil([&] { return answered == DEVICES; }, std::chrono::duration_cast<std::chrono::milliseconds>(limit));
        const std::chrono::duration<double> took = Clock::now() - started;
        beating = false;
        heart.join();
        owner.drain();

        state.SetIterationTime(took.count());
        const double boundSeconds =
            std::chrono::duration<double>(bound).count() * DEVICES / static_cast<double>(ConsoleChecksAtOnce);
        state.counters["answered"] = answered;
        state.counters["timeouts"] = timeouts;
        state.counters["boundS"] = boundSeconds;
        state.counters["ratio"] = took.count() / boundSeconds;
        state.counters["maxStallMs"] = static_cast<double>(maxStallUs.load()) / 1000;
        state.counters["peakRssKiB"] = static_cast<double>(peakRssKiB());
        state.counters["rssGrowthKiB"] = static_cast<double>(currentRssKiB() - rssBefore);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread: every later thread is born inside.
    if (const std::string error = enterOwnNamespace(); !error.empty()) {
        std::fprintf(stderr, "console check bench: %s\n", error.c_str());
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--bound_ms=", 11) == 0)
            bound = std::chrono::milliseconds(std::atoi(argv[i] + 11));
    }
    benchmark::RegisterBenchmark("console_checks_never_answered", consoleChecksNeverAnswered)
        ->UseManualTime()
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--bound_ms=", 11) != 0)
            rest.push_back(argv[i]);
    }
    int restCount = static_cast<int>(rest.size());
    return korvane::bench::runBenchmarks(restCount, rest.data()) ? 0 : 1;
}
