// The device history's costs, each next to a baseline of the same run.
//
//   flood/queue       65,536 new devices handed to the history one at a time,
//                     as the UI thread would, while its thread writes them
//   flood/vector      the same handed to a locked std::vector: the least a
//                     hand-over between threads costs
//   open/empty        open the file, read the site's devices, close: no devices
//   open/10000        the same with 10,000 devices of the site in the file
//   record/aliases/N  N sightings of one run, one MAC address at N addresses
//                     (a host's aliases), each handed over alone, until written
//   record/macs/N     the same with N MAC addresses, one at each address
//
// max_enqueue_us: the longest one hand-over took (the UI thread's stall);
// rss_growth_MiB: how much the peak resident size grew during the case;
// peak_rss_MiB: the process's peak resident size during the case.

#include "bench/support/RatioReporter.h"
#include "bench/support/RunBenchmarks.h"
#include "platform/sqlite/SqliteDeviceHistory.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <mutex>
#include <string>

namespace {

using namespace korvane::platform;
using Clock = std::chrono::steady_clock;

constexpr int FLOOD = 65536;

SiteKey site()
{
    MacAddress gateway;
    gateway.octets = {0x02, 0, 0, 0, 0, 1};
    return {QStringLiteral("10.0.0.0/16"), gateway};
}

DeviceSighting sighting(int n, int macOf)
{
    DeviceSighting s;
    s.site = site();
    s.mac = MacAddress{{0x02, 0x10, std::uint8_t(macOf >> 24), std::uint8_t(macOf >> 16),
                                std::uint8_t(macOf >> 8), std::uint8_t(macOf)}};
    s.address = QStringLiteral("10.%1.%2.%3").arg(n >> 16).arg((n >> 8) & 0xff).arg(n & 0xff);
    s.interfaceName = QStringLiteral("eth0");
    s.deviceName = QStringLiteral("W10A<device %1>").arg(n);
    s.shownName = QStringLiteral("device %1").arg(n);
    s.model = QStringLiteral("W10A");
    s.vendor = QStringLiteral("Maker");
    s.seenAt = 1000 + n;
    s.runStartedAt = 1000;
    return s;
}

DeviceSighting sighting(int n)
{
    return sighting(n, n);
}

long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return 0;
}

// Sets the peak resident size back to the current one, after handing what
// earlier cases freed back to the system, so it cannot hide this one's growth.
void resetPeakRss()
{
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

void waitUntil(std::mutex& mutex, std::condition_variable& changed, const bool& done)
{
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return done; });
}

void whenWritten(DeviceHistory& history)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    history.whenWritten([&] {
        std::lock_guard lock(mutex);
        done = true;
        changed.notify_all();
    });
    waitUntil(mutex, changed, done);
}

// The UI thread's side of a flood: only the hand-overs are timed.
template <class HandOver>
void flood(benchmark::State& state, HandOver handOver)
{
    std::vector<DeviceSighting> sightings;
    for (int n = 0; n < FLOOD; ++n)
        sightings.push_back(sighting(n));
    double longest = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto previous = start;
        for (DeviceSighting& s : sightings) {
            handOver(s);
            const auto now = Clock::now();
            longest = std::max(longest, std::chrono::duration<double, std::micro>(now - previous).count());
            previous = now;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * FLOOD);
    state.counters["max_enqueue_us"] = longest;
}

void floodQueue(benchmark::State& state)
{
    QTemporaryDir dir;
    sqlite::SqliteDeviceHistory history(dir.path());
    flood(state, [&](const DeviceSighting& s) { history.record(s); });
    whenWritten(history);
}

void floodVector(benchmark::State& state)
{
    std::mutex mutex;
    std::vector<DeviceSighting> queue;
    queue.reserve(FLOOD);
    flood(state, [&](const DeviceSighting& s) {
        std::lock_guard lock(mutex);
        queue.push_back(s);
    });
}

// A history file holding `devices` devices of the site.
void fill(const QString& folder, int devices)
{
    sqlite::SqliteDeviceHistory history(folder);
    std::vector<DeviceSighting> sightings;
    for (int n = 0; n < devices; ++n)
        sightings.push_back(sighting(n));
    history.record(std::move(sightings));
    whenWritten(history);
}

void openAndLoad(benchmark::State& state, const QString& folder)
{
    resetPeakRss();
    const long before = statusKiB("VmRSS");
    std::size_t loaded = 0;
    for (auto _ : state) {
        sqlite::SqliteDeviceHistory history(folder);
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        history.devicesOf(site(), 0, [&](SiteDevices devices) {
            std::lock_guard lock(mutex);
            loaded = devices.devices.size();
            done = true;
            changed.notify_all();
        });
        waitUntil(mutex, changed, done);
    }
    state.counters["devices"] = double(loaded);
    state.counters["rss_growth_MiB"] = double(statusKiB("VmHWM") - before) / 1024.0;
    state.counters["peak_rss_MiB"] = double(statusKiB("VmHWM")) / 1024.0;
}

// From the first hand-over until all of them are on disk, so the history
// thread's work is what is timed.
void recordRun(benchmark::State& state, int devices, bool oneMac)
{
    std::vector<DeviceSighting> sightings;
    for (int n = 0; n < devices; ++n)
        sightings.push_back(sighting(n, oneMac ? 0 : n));
    for (auto _ : state) {
        QTemporaryDir dir;
        sqlite::SqliteDeviceHistory history(dir.path());
        const auto start = Clock::now();
        for (const DeviceSighting& s : sightings)
            history.record(s);
        whenWritten(history);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * devices);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir empty, full;
    fill(empty.path(), 0);
    fill(full.path(), 10000);

    benchmark::RegisterBenchmark("open/empty", [&](benchmark::State& s) { openAndLoad(s, empty.path()); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("open/10000", [&](benchmark::State& s) { openAndLoad(s, full.path()); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("flood/queue", floodQueue)->UseManualTime()->Iterations(1);
    benchmark::RegisterBenchmark("flood/vector", floodVector)->UseManualTime()->Iterations(1);

    for (const int devices : {1000, 10000}) {
        const std::string n = std::to_string(devices);
        benchmark::RegisterBenchmark(("record/aliases/" + n).c_str(), [=](benchmark::State& s) { recordRun(s, devices, true); })
            ->UseManualTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark(("record/macs/" + n).c_str(), [=](benchmark::State& s) { recordRun(s, devices, false); })
            ->UseManualTime()
            ->Iterations(1);
    }

    korvane::bench::RatioReporter reporter;
    if (!korvane::bench::runBenchmarks(argc, argv, &reporter))
        return 1;

    std::printf("\n");
    reporter.printRatio("hand-over to the history / to a locked vector, per device", "flood/queue", "flood/vector");
    reporter.printRatio("open and load 10,000 devices / an empty history", "open/10000", "open/empty");
    reporter.printRatio("record one MAC at 1,000 addresses / 1,000 MACs, per device", "record/aliases/1000",
                        "record/macs/1000");
    reporter.printRatio("record one MAC at 10,000 addresses / 10,000 MACs, per device", "record/aliases/10000",
                        "record/macs/10000");
    reporter.printCounterRatio("peak RSS of the process, 10,000 devices / empty", "peak_rss_MiB", "MiB", "open/10000",
                               "open/empty");
    return 0;
}
