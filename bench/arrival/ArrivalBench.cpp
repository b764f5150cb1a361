// CPU of the whole process per device answer: the real window under Xvfb in
// the namespace test bed (root), accessibility off, while one simulator plays
// 1,000 devices on one host, their answers to the first ping spread over 5 s
// and their consoles answering the window's checks; less the CPU of a start
// that nobody answers, over the same span. Next to it the same for a plain
// socket that sends the same ping and only receives (PlainReceiver.cpp).
// Each iteration runs the answered and the silent start back to back, the
// first of them taking turns; CPU is user plus system time of the process
// (all its threads) from /proc, read at the same moment after each start.
//
//   arrival/korvane       counter us_per_device: (answered - silent) / devices
//   arrival/plain_socket  the same for the plain socket

#include "bench/support/RatioReporter.h"
#include "support/testbed/Desktop.h"
#include "support/testbed/Process.h"
#include "support/testbed/TestBed.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using korvane::testbed::Process;
using korvane::testbed::TestBed;

namespace {

constexpr int Devices = 1000;
constexpr int SpreadMs = 5000;
// From the process found running to the reading: its start, the spread, the
// last console checks (2 s at most) and a margin for a loaded machine.
constexpr auto Span = 10s;

struct Bed {
    std::unique_ptr<TestBed> bed;
    std::vector<std::string> simulator; // argv of the devices
    std::string runtime;
    int runs = 0;
    int pairs = 0; // which of a pair goes first takes turns
};

// User plus system CPU of the process so far, in microseconds.
std::optional<double> cpuMicroseconds(int pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(file, stat))
        return std::nullopt;
    // Fields after the command, which may hold spaces, in parentheses.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number)
        if (number == 14 || number == 15)
            ticks += std::stol(field);
    return static_cast<double>(ticks) * 1e6 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

int parentOf(int pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(file, stat))
        return 0;
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    int parent = 0;
    fields >> state >> parent;
    return parent;
}

// The process running `executable` below `root`, found within the bound.
int descendantRunning(int root, const std::string& executable, std::chrono::steady_clock::duration bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const auto wanted = std::filesystem::weakly_canonical(executable);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::error_code error;
            if (std::filesystem::read_symlink(entry.path() / "exe", error) != wanted)
                continue;
            for (int pid = std::stoi(name); pid > 1; pid = parentOf(pid))
                if (pid == root)
                    return std::stoi(name);
        }
        std::this_thread::sleep_for(2ms);
    }
    return 0;
}

std::string freshRuntime(Bed& bed)
{
    const std::string folder = bed.runtime + "/" + std::to_string(++bed.runs);
    korvane::testbed::runCommand({"mkdir", "-m", "700", "-p", folder}, 10s);
    return folder;
}

// One start, answered or not: the CPU of `executable` over the span.
std::optional<double> oneStart(Bed& bed, bool answered, const std::vector<std::string>& argv,
                               const std::string& executable)
{
    Process* devices = nullptr;
    if (answered) {
        korvane::testbed::ProcessOptions ready;
        ready.readyPipe = true;
        devices = &bed.bed->spawn(bed.bed->device(0).netns, bed.simulator, ready);
        if (!devices->waitReady(10s))
            return std::nullopt;
    }
    std::vector<std::string> command{"env", "QT_ACCESSIBILITY=0", "NO_AT_BRIDGE=1",
                                     "XDG_RUNTIME_DIR=" + freshRuntime(bed)};
    command.insert(command.end(), argv.begin(), argv.end());
    Process& process = bed.bed->spawn(bed.bed->app().netns, command);
    const int pid = descendantRunning(process.pid(), executable, 10s);
    std::optional<double> cpu;
    if (pid != 0) {
        std::this_thread::sleep_for(Span); // the span measured, not a wait for an event
        cpu = cpuMicroseconds(pid);
        ::kill(pid, SIGTERM);
    }
    // The desktop's wrappers end with their child.
    if (!process.wait(10s))
        process.kill();
    if (devices)
        devices->kill();
    return cpu;
}

void perDevice(benchmark::State& state, Bed& bed, const std::vector<std::string>& argv, const std::string& executable)
{
    double sum = 0;
    bool answeredFirst = bed.pairs++ % 2 == 0;
    for (auto _ : state) {
        std::optional<double> answered;
        std::optional<double> silent;
        if (answeredFirst) {
            answered = oneStart(bed, true, argv, executable);
            silent = oneStart(bed, false, argv, executable);
        } else {
            silent = oneStart(bed, false, argv, executable);
            answered = oneStart(bed, true, argv, executable);
        }
        answeredFirst = !answeredFirst;
        if (!answered || !silent) {
            state.SkipWithError("a start did not run");
            return;
        }
        const double perDevice = (*answered - *silent) / Devices;
        state.SetIterationTime(perDevice / 1e6);
        sum += perDevice;
    }
    state.counters["us_per_device"] = sum / static_cast<double>(state.iterations());
}

} // namespace

int main(int argc, char** argv)
{
    korvane::testbed::TestBedOptions options;
    options.deviceHosts = 1;
    options.aliasesPerDevice = Devices - 1;
    std::string error;
    Bed bed;
    bed.bed = TestBed::create(options, error);
    if (!bed.bed) {
        std::fprintf(stderr, "arrival bench: needs the namespace test bed (root): %s\n", error.c_str());
        return 1;
    }
    const auto& host = bed.bed->device(0);
    std::vector<std::string> addresses{host.address};
    addresses.insert(addresses.end(), host.aliases.begin(), host.aliases.end());
    bed.simulator = {ZELVOXA_DEVICE, "--spread", std::to_string(SpreadMs), "--ready-fd", "3"};
    for (std::size_t i = 0; i < addresses.size(); ++i)
        bed.simulator.insert(bed.simulator.end(),
                             {"--device", addresses[i] + "=ZVX-" + std::to_string(i) + "<Thiết bị " +
                                              std::to_string(i) + ">"});
    // On a memory file system, as a session's runtime folder is: the
    // single-instance lock is synced to its disk.
    const auto made = korvane::testbed::runCommand({"mktemp", "-d", "/dev/shm/korvane-arrival.XXXXXX"}, 10s);
    bed.runtime = made.output.substr(0, made.output.find('\n'));

    benchmark::RegisterBenchmark("arrival/korvane", [&](benchmark::State& state) {
        perDevice(state, bed, korvane::testbed::onOwnDesktop({KORVANE_EXECUTABLE}), KORVANE_EXECUTABLE);
    })->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1)->Repetitions(5)->DisplayAggregatesOnly(true);
    benchmark::RegisterBenchmark("arrival/plain_socket", [&](benchmark::State& state) {
        perDevice(state, bed, {PLAIN_RECEIVER}, PLAIN_RECEIVER);
    })->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1)->Repetitions(5)->DisplayAggregatesOnly(true);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    korvane::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    korvane::testbed::runCommand({"rm", "-rf", bed.runtime}, 10s);

    std::printf("\nCPU per device answer, less a start nobody answers (goal: the window at most 100 us):\n");
    reporter.printRatio("the window's / a plain socket's", "arrival/korvane", "arrival/plain_socket");
    return 0;
}
