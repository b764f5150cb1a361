// Start-up of the real executable: from its start to its first discovery ping
// arriving on another host, and its peak memory at that moment, next to a bare
// Qt Widgets window (BareWindow.cpp) that shows and quits, timed from its start
// to its end, and next to a window with the same kinds of widgets that
// broadcasts the same ping on its first turn of the event loop
// (PingWindow.cpp), in the same run. Both start through the same `ip netns exec` and
// `env` inside the namespace test bed (root), offscreen, so no packet leaves
// the machine and no display is needed. Medians of 15 starts each.
//
//   first_ping/korvane   start to the first ping; counter peak_mib = VmHWM then
//   first_ping/pair      korvane and the window of the same widgets, one start
//                        each per repetition, the first of them taking turns:
//                        counters korvane_ms, window_ms, korvane_mib, window_mib
//   show_quit/bare_qt    start to the end;        counter peak_mib = VmHWM as it quits
//   show_quit/qt_label   the same with one label: what text costs any window
//   history/first_ping   korvane with a history of 10,000 devices of the bed's
//                        site and with an empty one, one start each per
//                        repetition, the first of them taking turns: counters
//                        full_ms, empty_ms, full_mib, empty_mib
//   history/settled      the same, the peak memory read once the search has
//                        ended and the devices that did not answer are listed
//                        (Settle after the first ping): full_mib, empty_mib
//
// Every start has state and settings folders of its own (XDG_STATE_HOME,
// XDG_CONFIG_HOME), empty unless it starts with a history, which is copied
// in before the clock starts.

#include "bench/startup/PrefilledHistory.h"
#include "bench/support/RatioReporter.h"
#include "bench/support/RunBenchmarks.h"
#include "support/testbed/NamespaceThread.h"
#include "support/testbed/Process.h"
#include "support/testbed/TestBed.h"
#include "support/testbed/UdpProbe.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using korvane::testbed::NamespaceThread;
using korvane::testbed::Process;
using korvane::testbed::TestBed;
using korvane::testbed::UdpProbe;

namespace {

constexpr int HistoryDevices = 10000;
// From the first ping to the reading of the settled memory: the search's 3 s,
// the history's opening and its rows, and a margin for a loaded machine.
constexpr auto Settle = 6s;

// The peak resident memory so far of a running process, in MiB.
double peakMebibytes(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

struct Bed {
    std::unique_ptr<TestBed> bed;
    std::unique_ptr<NamespaceThread> device;
    std::unique_ptr<UdpProbe> pings;
    std::string runtime; // the runs' folders, one each
    std::string fullHistory;  // a state folder whose korvane/ holds 10,000 devices
    std::string emptyHistory; // the same with a history of no device
    int runs = 0;
    int pairs = 0;
};

// A start's own runtime, state and settings folders; `history`, when given,
// is a state folder copied in as its state.
std::vector<std::string> offscreen(Bed& bed, std::vector<std::string> command, const std::string& history = {})
{
    const std::string folder = bed.runtime + "/" + std::to_string(++bed.runs);
    korvane::testbed::runCommand({"mkdir", "-m", "700", "-p", folder + "/runtime", folder + "/config"}, 10s);
    if (history.empty())
        korvane::testbed::runCommand({"mkdir", "-m", "700", "-p", folder + "/state"}, 10s);
    else
        korvane::testbed::runCommand({"cp", "-a", history, folder + "/state"}, 60s);
    command.insert(command.begin(), {"env", "QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + folder + "/runtime",
                                     "XDG_STATE_HOME=" + folder + "/state", "XDG_CONFIG_HOME=" + folder + "/config"});
    return command;
}

struct Started {
    double seconds = 0;
    double peakMib = 0;
    std::string error; // when the event did not come
};

// `until` waits for the event that ends the start-up and gives the peak
// memory then in MiB, or 0 when the event did not come.
template <class Until>
Started startOnce(Bed& bed, const std::vector<std::string>& command, Until until, const std::string& history = {})
{
    const auto argv = offscreen(bed, command, history);
    const auto start = std::chrono::steady_clock::now();
    auto& process = bed.bed->spawn(bed.bed->app().netns, argv);
    Started started;
    started.peakMib = until(process);
    started.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (started.peakMib <= 0)
        started.error = "no start-up event: " + process.standardError();
    process.kill();
    return started;
}

template <class Until>
void startUp(benchmark::State& state, Bed& bed, const std::vector<std::string>& command, Until until)
{
    double peak = 0;
    for (auto _ : state) {
        const Started started = startOnce(bed, command, until);
        if (!started.error.empty()) {
            state.SkipWithError(started.error.c_str());
            return;
        }
        state.SetIterationTime(started.seconds);
        peak += started.peakMib;
    }
    state.counters["peak_mib"] = peak / static_cast<double>(state.iterations());
}

// Waits for the process's first ping on the device host: its peak memory
// then, or 0 when none came.
double untilFirstPing(Bed& bed, Process& process)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (const auto ping = bed.pings->receive(std::chrono::duration_cast<std::chrono::milliseconds>(
               std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration{})))) {
        if (ping->from == bed.bed->app().address)
            return peakMebibytes(process.pid());
    }
    return 0.0;
}

// Pings still on their way from the start before are not the next one's.
void dropPendingPings(Bed& bed)
{
    while (bed.pings->receive(0ms)) {
    }
}

// The peak memory once the search after the first ping has ended, or 0
// when no ping came.
double settledAfterFirstPing(Bed& bed, Process& process)
{
    if (untilFirstPing(bed, process) <= 0)
        return 0.0;
    std::this_thread::sleep_for(Settle); // the span measured, not a wait for an event
    return peakMebibytes(process.pid());
}

// korvane with the full and with the empty history, one start each, the
// first of them taking turns; `until` gives the peak memory.
template <class Until>
void historyPairs(benchmark::State& state, Bed& bed, Until until)
{
    for (auto _ : state) {
        const bool fullFirst = bed.pairs++ % 2 == 0;
        Started both[2]; // full, empty
        for (int turn = 0; turn < 2; ++turn) {
            const bool full = (turn == 0) == fullFirst;
            dropPendingPings(bed);
            both[full ? 0 : 1] = startOnce(bed, {KORVANE_EXECUTABLE}, until, full ? bed.fullHistory : bed.emptyHistory);
        }
        for (const Started& started : both)
            if (!started.error.empty()) {
                state.SkipWithError(started.error.c_str());
                return;
            }
        state.SetIterationTime(both[0].seconds);
        state.counters["full_ms"] = both[0].seconds * 1e3;
        state.counters["empty_ms"] = both[1].seconds * 1e3;
        state.counters["full_mib"] = both[0].peakMib;
        state.counters["empty_mib"] = both[1].peakMib;
    }
}


} // namespace

int main(int argc, char** argv)
{
    korvane::testbed::TestBedOptions options;
    options.deviceHosts = 1;
    std::string error;
    Bed bed;
    bed.bed = TestBed::create(options, error);
    if (!bed.bed) {
        std::fprintf(stderr, "startup bench: needs the namespace test bed (root): %s\n", error.c_str());
        return 1;
    }
    bed.device = std::make_unique<NamespaceThread>(bed.bed->device(0).netns);
    bed.pings = bed.device->call([] { return std::make_unique<UdpProbe>("0.0.0.0", 2689); });
    // On a memory file system, as a session's runtime folder is: the
    // single-instance lock is synced to its disk.
    const auto made = korvane::testbed::runCommand({"mktemp", "-d", "/dev/shm/korvane-startup.XXXXXX"}, 10s);
    bed.runtime = made.output.substr(0, made.output.find('\n'));
    // Made once, before any start; each start copies one of them.
    bed.fullHistory = bed.runtime + "/full";
    bed.emptyHistory = bed.runtime + "/empty";
    QString failure;
    if (!korvane::bench::writePrefilledHistory(QString::fromStdString(bed.fullHistory + "/korvane"), HistoryDevices,
                                               failure) ||
        !korvane::bench::writePrefilledHistory(QString::fromStdString(bed.emptyHistory + "/korvane"), 0, failure)) {
        std::fprintf(stderr, "startup bench: could not write the histories: %s\n", qPrintable(failure));
        korvane::testbed::runCommand({"rm", "-rf", bed.runtime}, 10s);
        return 1;
    }

    benchmark::RegisterBenchmark("first_ping/korvane", [&](benchmark::State& state) {
        dropPendingPings(bed);
        startUp(state, bed, {KORVANE_EXECUTABLE}, [&](Process& process) { return untilFirstPing(bed, process); });
    })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15)->DisplayAggregatesOnly(true);
    benchmark::RegisterBenchmark("first_ping/pair", [&](benchmark::State& state) {
        for (auto _ : state) {
            const bool korvaneFirst = bed.pairs++ % 2 == 0;
            Started both[2];
            for (int turn = 0; turn < 2; ++turn) {
                const bool korvane = (turn == 0) == korvaneFirst;
                dropPendingPings(bed);
                both[korvane ? 0 : 1] = startOnce(bed, {korvane ? KORVANE_EXECUTABLE : PING_WINDOW},
                                                  [&](Process& process) { return untilFirstPing(bed, process); });
            }
            for (const Started& started : both)
                if (!started.error.empty()) {
                    state.SkipWithError(started.error.c_str());
                    return;
                }
            state.SetIterationTime(both[0].seconds);
            state.counters["korvane_ms"] = both[0].seconds * 1e3;
            state.counters["window_ms"] = both[1].seconds * 1e3;
            state.counters["korvane_mib"] = both[0].peakMib;
            state.counters["window_mib"] = both[1].peakMib;
        }
    })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15)->DisplayAggregatesOnly(true);
    const auto showAndQuit = [&](const std::vector<std::string>& command) {
        return [&bed, command](benchmark::State& state) {
            startUp(state, bed, command, [](Process& process) {
                if (process.wait(10s) != std::optional<int>(0))
                    return 0.0;
                const std::string& line = process.standardOutput(); // "VmHWM:   NNNN kB"
                const auto digits = line.find_first_of("0123456789");
                return digits == std::string::npos ? 0.0 : std::stod(line.substr(digits)) / 1024.0;
            });
        };
    };
    benchmark::RegisterBenchmark("show_quit/bare_qt", showAndQuit({BARE_WINDOW}))
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15)->DisplayAggregatesOnly(true);
    benchmark::RegisterBenchmark("show_quit/qt_label", showAndQuit({BARE_WINDOW, "--label"}))
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15)->DisplayAggregatesOnly(true);
    benchmark::RegisterBenchmark("history/first_ping", [&](benchmark::State& state) {
        historyPairs(state, bed, [&](Process& process) { return untilFirstPing(bed, process); });
    })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15)->DisplayAggregatesOnly(true);
    benchmark::RegisterBenchmark("history/settled", [&](benchmark::State& state) {
        historyPairs(state, bed, [&](Process& process) { return settledAfterFirstPing(bed, process); });
    })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->DisplayAggregatesOnly(true);

    korvane::bench::RatioReporter reporter;
    if (!korvane::bench::runBenchmarks(argc, argv, &reporter))
        return 1;
    korvane::testbed::runCommand({"rm", "-rf", bed.runtime}, 10s);

    std::printf("\nstart-up (korvane / bare Qt window = ratio; goal at most 1.3 each):\n");
    reporter.printRatio("time to the first ping / a bare window's show and quit", "first_ping/korvane",
                        "show_quit/bare_qt");
    reporter.printCounterRatio("peak memory at the first ping / of the bare window", "peak_mib", "MiB",
                               "first_ping/korvane", "show_quit/bare_qt");
    std::printf("\nnext to a window of the same kinds of widgets that pings on its first turn (goal at most 1.1 "
                "each; medians of alternated pairs):\n");
    reporter.printCountersOfOneRun("time to the first ping / the window's", "first_ping/pair", "korvane_ms",
                                   "window_ms", "ms");
    reporter.printCountersOfOneRun("peak memory at the first ping / the window's", "first_ping/pair", "korvane_mib",
                                   "window_mib", "MiB");
    std::printf("\nthe same next to a window with one label (what any window with text pays):\n");
    reporter.printRatio("time to the first ping / a labelled window's show and quit", "first_ping/korvane",
                        "show_quit/qt_label");
    reporter.printCounterRatio("peak memory at the first ping / of the labelled window", "peak_mib", "MiB",
                               "first_ping/korvane", "show_quit/qt_label");
    std::printf("\nwith a history of %d devices of the site next to an empty one (goal at most 1.05 each; medians "
                "of alternated pairs):\n",
                HistoryDevices);
    reporter.printCountersOfOneRun("time to the first ping / with an empty history", "history/first_ping", "full_ms",
                                   "empty_ms", "ms");
    reporter.printCountersOfOneRun("peak memory at the first ping / with an empty history", "history/first_ping",
                                   "full_mib", "empty_mib", "MiB");
    reporter.printCountersOfOneRun("peak memory after the search / with an empty history", "history/settled",
                                   "full_mib", "empty_mib", "MiB");
    return 0;
}
