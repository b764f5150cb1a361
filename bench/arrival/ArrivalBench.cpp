// CPU of the whole process per device answer: the real window under Xvfb in
// the namespace test bed (root), accessibility off, while one simulator plays
// 1,000 devices on one host, their answers to the first ping spread over 5 s
// and their consoles answering the window's checks; less the CPU of a start
// that nobody answers, over the same span. Next to it the same for the least
// window doing that work (reference/), and for a plain socket that sends the
// same ping and only receives (PlainReceiver.cpp). CPU is user plus system
// time of the process (all its threads) from /proc, read at the same moment
// after each start. Every start has state and settings folders of its own,
// history on and empty unless the case turns it off. The windows run on the
// cores KORVANE_BENCH_CORES names (11-14), the simulator on those of
// KORVANE_BENCH_SIMULATOR_CORES (8-10), so neither takes the other's CPU.
// Each case runs KORVANE_BENCH_ROUNDS repetitions (5, at least 3).
// An answered start counts only where the simulator served every console
// once, the sign that each device was listed (the programs that check
// consoles), and where a program that tells its count (the reference its
// rows, the plain socket its answers) counted every device.
//
//   arrival/korvane_vs_reference  each repetition one round of korvane's pair
//                         and the reference's, answered and silent starts,
//                         whose turn comes first alternating: counters
//                         korvane_us and reference_us, (answered - silent) /
//                         devices; korvane_ui_us and reference_ui_us the UI
//                         thread's alone from 1.5 s after the start on (its
//                         start-up left out); and k:NAME_us, r:NAME_us for
//                         each thread by its name
//   arrival/plain_socket  us_per_device of the plain socket
//   arrival/plain_checks  and of the plain socket that checks each console
//   arrival/history       the window with history on and with it off in its
//                         settings, the first of them taking turns: counters
//                         on_ui_us and off_ui_us, the UI thread's alone, and
//                         on_us and off_us, the whole process's, each
//                         divided by the devices

#include "bench/support/RatioReporter.h"
#include "bench/support/RunBenchmarks.h"
#include "support/testbed/Desktop.h"
#include "support/testbed/Process.h"
#include "support/testbed/TestBed.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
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
// The UI thread is read from this point of the span on, once its start-up,
// whose CPU varies more from start to start than a thousand answers cost it,
// is done; the answers still to come then are the same share in every start.
constexpr auto UiFrom = 1500ms;

// A round's figures per device, for the medians and the ratios of each round.
struct Round {
    double korvane = 0;
    double reference = 0;
    double korvaneUi = 0;
    double referenceUi = 0;
    std::map<std::string, double> korvaneThreads = {};
    std::map<std::string, double> referenceThreads = {};
};

struct Bed {
    std::unique_ptr<TestBed> bed;
    std::string cores;          // of the windows
    std::string simulatorCores; // of the simulator
    std::vector<Round> rounds;
    std::vector<std::string> simulator; // argv of the devices
    std::string runtime;
    int runs = 0;
    int pairs = 0; // which of a pair goes first takes turns
};

// User plus system CPU of the process so far (all its threads, those that
// ended too), in microseconds.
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

// CPU of one thread so far in microseconds, from the scheduler's count in
// nanoseconds: one clock tick of /proc/PID/stat (10 ms) would be 10 us of
// each of the thousand devices.
std::optional<double> taskCpuMicroseconds(const std::filesystem::path& task)
{
    std::ifstream file(task / "schedstat");
    double nanoseconds = 0;
    if (!(file >> nanoseconds))
        return std::nullopt;
    return nanoseconds / 1e3;
}

// The process's main thread: the UI thread.
std::optional<double> mainThreadCpuMicroseconds(int pid)
{
    return taskCpuMicroseconds("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid));
}

// CPU so far of each live thread of the process by its name, in
// microseconds; the main thread is "ui".
std::map<std::string, double> threadCpuMicroseconds(int pid)
{
    std::map<std::string, double> byName;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::string name;
        const auto microseconds = taskCpuMicroseconds(task.path());
        if (task.path().filename() == std::to_string(pid))
            name = "ui";
        else if (!std::getline(std::ifstream(task.path() / "comm"), name))
            continue;
        if (microseconds)
            byName[name] += *microseconds;
    }
    return byName;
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

// The env arguments of a start's own runtime, state and settings folders;
// without history, settings that turn it off.
std::vector<std::string> freshFolders(Bed& bed, bool history)
{
    const std::string folder = bed.runtime + "/" + std::to_string(++bed.runs);
    korvane::testbed::runCommand(
        {"mkdir", "-m", "700", "-p", folder + "/runtime", folder + "/state", folder + "/config/korvane"}, 10s);
    if (!history)
        std::ofstream(folder + "/config/korvane/korvane.conf") << "[history]\nenabled=false\n";
    return {"XDG_RUNTIME_DIR=" + folder + "/runtime", "XDG_STATE_HOME=" + folder + "/state",
            "XDG_CONFIG_HOME=" + folder + "/config"};
}

struct Cpu {
    double process = 0;  // all its threads, over the span
    double uiThread = 0; // the main thread's alone, from UiFrom on
    std::map<std::string, double> byThread = {}; // over the span, of the threads still running at its end
};

// The number after `label` in `text`, or -1.
int toldNumber(const std::string& text, const std::string& label)
{
    const auto at = text.rfind(label);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
}

// What ran where: a start failed to run, or its devices were not all listed.
struct StartFailed {
    std::string why;
};

// A program started, and the signs that an answered start of it saw every
// device.
struct Program {
    std::vector<std::string> argv;
    std::string executable;
    bool history = true;
    bool checksConsoles = true; // the simulator then serves each console once
    std::string told = {};      // the label of the count it prints when ended, if it tells one
};

// One start, answered or not: the CPU of the program over the span.
// Throws StartFailed when it did not run, or, answered, when the simulator
// did not serve every device's console once where the program checks them,
// or the count the program tells is not every device.
Cpu oneStart(Bed& bed, bool answered, const Program& program)
{
    Process* devices = nullptr;
    if (answered) {
        korvane::testbed::ProcessOptions ready;
        ready.readyPipe = true;
        std::vector<std::string> simulator{"taskset", "-c", bed.simulatorCores};
        simulator.insert(simulator.end(), bed.simulator.begin(), bed.simulator.end());
        devices = &bed.bed->spawn(bed.bed->device(0).netns, simulator, ready);
        if (!devices->waitReady(10s))
            throw StartFailed{"the simulator did not start: " + devices->standardError()};
    }
    std::vector<std::string> command{"taskset", "-c", bed.cores, "env", "QT_ACCESSIBILITY=0", "NO_AT_BRIDGE=1"};
    const auto folders = freshFolders(bed, program.history);
    command.insert(command.end(), folders.begin(), folders.end());
    command.insert(command.end(), program.argv.begin(), program.argv.end());
    Process& process = bed.bed->spawn(bed.bed->app().netns, command);
    const int pid = descendantRunning(process.pid(), program.executable, 10s);
    std::optional<Cpu> cpu;
    if (pid != 0) {
        // The span measured, not a wait for an event.
        std::this_thread::sleep_for(UiFrom);
        const auto uiFrom = mainThreadCpuMicroseconds(pid);
        std::this_thread::sleep_for(Span - UiFrom);
        const auto all = cpuMicroseconds(pid);
        const auto ui = mainThreadCpuMicroseconds(pid);
        const auto byThread = threadCpuMicroseconds(pid);
        if (all && ui && uiFrom)
            cpu = Cpu{*all, *ui - *uiFrom, byThread};
        ::kill(pid, SIGTERM);
    }
    // The desktop's wrappers end with their child.
    if (!process.wait(10s))
        process.kill();
    if (!cpu)
        throw StartFailed{program.executable + " did not run: " + process.standardError()};
    if (!answered)
        return *cpu;
    ::kill(devices->pid(), SIGTERM);
    if (!devices->wait(10s))
        devices->kill();
    const int served = toldNumber(devices->standardOutput(), "consoles answered: ");
    if (program.checksConsoles && served != Devices)
        throw StartFailed{program.executable + ": " + std::to_string(served) + " consoles checked of " +
                          std::to_string(Devices) + " devices"};
    const int counted = program.told.empty() ? Devices : toldNumber(process.standardOutput(), program.told);
    if (counted != Devices)
        throw StartFailed{program.executable + ": told \"" + program.told + std::to_string(counted) + "\" of " +
                          std::to_string(Devices) + " devices"};
    return *cpu;
}

// An answered and a silent start, the first of them taking turns: the CPU
// per device answer, or nothing when a start did not run.
Cpu answeredLessSilent(Bed& bed, bool& answeredFirst, const Program& program)
{
    Cpu answered;
    Cpu silent;
    if (answeredFirst) {
        answered = oneStart(bed, true, program);
        silent = oneStart(bed, false, program);
    } else {
        silent = oneStart(bed, false, program);
        answered = oneStart(bed, true, program);
    }
    answeredFirst = !answeredFirst;
    Cpu perDevice{(answered.process - silent.process) / Devices, (answered.uiThread - silent.uiThread) / Devices};
    for (const auto& [name, microseconds] : answered.byThread)
        perDevice.byThread[name] = (microseconds - silent.byThread[name]) / Devices;
    return perDevice;
}

// One round each repetition: korvane's pair and the reference's, whose turn
// comes first alternating from round to round, as do the answered and the
// silent start within the pairs.
void korvaneAndReference(benchmark::State& state, Bed& bed, const Program& korvane, const Program& reference)
{
    bool answeredFirst = bed.pairs % 2 == 0;
    for (auto _ : state) {
        const bool korvaneFirst = bed.pairs++ % 2 == 0;
        Cpu ours;
        Cpu theirs;
        try {
            if (korvaneFirst) {
                ours = answeredLessSilent(bed, answeredFirst, korvane);
                theirs = answeredLessSilent(bed, answeredFirst, reference);
            } else {
                theirs = answeredLessSilent(bed, answeredFirst, reference);
                ours = answeredLessSilent(bed, answeredFirst, korvane);
            }
        } catch (const StartFailed& failed) {
            state.SkipWithError(failed.why.c_str());
            return;
        }
        state.SetIterationTime(ours.process / 1e6);
        bed.rounds.push_back({ours.process, theirs.process, ours.uiThread, theirs.uiThread, ours.byThread,
                              theirs.byThread});
        state.counters["korvane_us"] = ours.process;
        state.counters["reference_us"] = theirs.process;
        state.counters["korvane_ui_us"] = ours.uiThread;
        state.counters["reference_ui_us"] = theirs.uiThread;
        for (const auto& [name, microseconds] : ours.byThread)
            state.counters["k:" + name + "_us"] = microseconds;
        for (const auto& [name, microseconds] : theirs.byThread)
            state.counters["r:" + name + "_us"] = microseconds;
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Each thread's median per device over the rounds, korvane's beside the
// reference's under the same name.
void printThreads(const std::vector<Round>& rounds)
{
    std::map<std::string, std::vector<double>> ours;
    std::map<std::string, std::vector<double>> theirs;
    for (const Round& round : rounds) {
        for (const auto& [name, microseconds] : round.korvaneThreads)
            ours[name].push_back(microseconds);
        for (const auto& [name, microseconds] : round.referenceThreads)
            theirs[name].push_back(microseconds);
    }
    std::printf("%-20s %12s %12s\n", "thread (us/device)", "korvane", "reference");
    std::map<std::string, bool> names;
    for (const auto& [name, values] : ours)
        names[name] = true;
    for (const auto& [name, values] : theirs)
        names[name] = true;
    for (const auto& [name, unused] : names) {
        const auto a = ours.find(name);
        const auto b = theirs.find(name);
        std::printf("%-20s %12s %12s\n", name.c_str(),
                    a == ours.end() ? "-" : std::to_string(median(a->second)).substr(0, 6).c_str(),
                    b == theirs.end() ? "-" : std::to_string(median(b->second)).substr(0, 6).c_str());
    }
}

// "what  korvane us / reference us = ratio (goal)" of the rounds' medians, and
// the lowest and highest ratio of one round.
void printGoal(const std::vector<Round>& rounds, const char* what, double Round::*ours, double Round::*theirs,
               double goal)
{
    std::vector<double> a;
    std::vector<double> b;
    std::vector<double> ratios;
    for (const Round& round : rounds) {
        a.push_back(round.*ours);
        b.push_back(round.*theirs);
        ratios.push_back(round.*ours / round.*theirs);
    }
    const double ratio = median(a) / median(b);
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::string each;
    for (std::size_t i = 0; i < rounds.size(); ++i)
        each += (i == 0 ? "" : ", ") + std::to_string(static_cast<int>(a[i] + 0.5)) + "/" +
                std::to_string(static_cast<int>(b[i] + 0.5));
    std::printf("%-40s %7.1f us / %6.1f us = %5.2f  (goal at most %.2f: %s; %.2f to %.2f over %zu rounds)\n", what,
                median(a), median(b), ratio, goal, ratio <= goal ? "met" : "NOT met", *low, *high, rounds.size());
    std::printf("%-40s us per round, korvane/reference: %s\n", "", each.c_str());
}

void perDevice(benchmark::State& state, Bed& bed, const Program& program)
{
    double sum = 0;
    bool answeredFirst = bed.pairs++ % 2 == 0;
    for (auto _ : state) {
        Cpu cpu;
        try {
            cpu = answeredLessSilent(bed, answeredFirst, program);
        } catch (const StartFailed& failed) {
            state.SkipWithError(failed.why.c_str());
            return;
        }
        state.SetIterationTime(cpu.process / 1e6);
        sum += cpu.process;
        for (const auto& [name, microseconds] : cpu.byThread)
            state.counters[name + "_us"] = microseconds;
    }
    state.counters["us_per_device"] = sum / static_cast<double>(state.iterations());
}

// The window with history on and off, the first of them taking turns.
void historyOnAndOff(benchmark::State& state, Bed& bed, const Program& korvane)
{
    bool answeredFirst = true;
    for (auto _ : state) {
        const bool onFirst = bed.pairs++ % 2 == 0;
        Cpu on;
        Cpu off;
        try {
            Program withoutHistory = korvane;
            withoutHistory.history = false;
            if (onFirst) {
                on = answeredLessSilent(bed, answeredFirst, korvane);
                off = answeredLessSilent(bed, answeredFirst, withoutHistory);
            } else {
                off = answeredLessSilent(bed, answeredFirst, withoutHistory);
                on = answeredLessSilent(bed, answeredFirst, korvane);
            }
        } catch (const StartFailed& failed) {
            state.SkipWithError(failed.why.c_str());
            return;
        }
        state.SetIterationTime(on.uiThread / 1e6);
        state.counters["on_ui_us"] = on.uiThread;
        state.counters["off_ui_us"] = off.uiThread;
        state.counters["on_us"] = on.process;
        state.counters["off_us"] = off.process;
    }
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
    bed.simulator = {ZELVOXA_DEVICE, "--spread", std::to_string(SpreadMs), "--ready-fd", "3", "--count-consoles"};
    // Names the window lists: a model code, then the display name.
    for (std::size_t i = 0; i < addresses.size(); ++i)
        bed.simulator.insert(bed.simulator.end(),
                             {"--device", addresses[i] + "=tamble-" + std::to_string(i) + "<Thiết bị " +
                                              std::to_string(i) + ">"});
    // On a memory file system, as a session's runtime folder is: the
    // single-instance lock is synced to its disk.
    const auto made = korvane::testbed::runCommand({"mktemp", "-d", "/dev/shm/korvane-arrival.XXXXXX"}, 10s);
    bed.runtime = made.output.substr(0, made.output.find('\n'));
    const char* cores = std::getenv("KORVANE_BENCH_CORES");
    const char* simulatorCores = std::getenv("KORVANE_BENCH_SIMULATOR_CORES");
    bed.cores = cores && *cores ? cores : "11-14";
    bed.simulatorCores = simulatorCores && *simulatorCores ? simulatorCores : "8-10";
    std::printf("windows pinned to cores %s, the simulator to cores %s; load before: %s", bed.cores.c_str(),
                bed.simulatorCores.c_str(), korvane::testbed::runCommand({"cat", "/proc/loadavg"}, 10s).output.c_str());

    const char* roundsAsked = std::getenv("KORVANE_BENCH_ROUNDS");
    const int rounds = std::max(3, roundsAsked && *roundsAsked ? std::atoi(roundsAsked) : 5);
    const Program korvane{korvane::testbed::onOwnDesktop({KORVANE_EXECUTABLE}), KORVANE_EXECUTABLE};
    const Program reference{korvane::testbed::onOwnDesktop({ARRIVAL_REFERENCE}), ARRIVAL_REFERENCE, true, true,
                            "rows: "};
    // The plain socket checks no console: the answers it counted tell that
    // every device reached it.
    const Program plainSocket{{PLAIN_RECEIVER}, PLAIN_RECEIVER, true, false, "answers: "};
    const Program plainChecks{{PLAIN_RECEIVER, "--check-consoles"}, PLAIN_RECEIVER, true, true, "answers: "};
    benchmark::RegisterBenchmark("arrival/korvane_vs_reference", [&](benchmark::State& state) {
        korvaneAndReference(state, bed, korvane, reference);
    })->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1)->Repetitions(rounds)->DisplayAggregatesOnly(true);

    benchmark::RegisterBenchmark("arrival/plain_socket", [&](benchmark::State& state) {
        perDevice(state, bed, plainSocket);
    })->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1)->Repetitions(rounds)->DisplayAggregatesOnly(true);
    benchmark::RegisterBenchmark("arrival/plain_checks", [&](benchmark::State& state) {
        perDevice(state, bed, plainChecks);
    })->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1)->Repetitions(rounds)->DisplayAggregatesOnly(true);
    benchmark::RegisterBenchmark("arrival/history", [&](benchmark::State& state) {
        historyOnAndOff(state, bed, korvane);
    })->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1)->Repetitions(rounds)->DisplayAggregatesOnly(true);

    korvane::bench::RatioReporter reporter;
    if (!korvane::bench::runBenchmarks(argc, argv, &reporter))
        return 1;
    korvane::testbed::runCommand({"rm", "-rf", bed.runtime}, 10s);

    std::printf("\nload after: %s", korvane::testbed::runCommand({"cat", "/proc/loadavg"}, 10s).output.c_str());
    if (!bed.rounds.empty()) {
        std::printf("\nCPU per device answer, less a start nobody answers, korvane next to the least window doing "
                    "the same (medians of alternated rounds):\n");
        printGoal(bed.rounds, "the whole process's, korvane / reference", &Round::korvane, &Round::reference, 1.25);
        printGoal(bed.rounds, "the UI thread's, korvane / reference", &Round::korvaneUi, &Round::referenceUi, 1.10);
        std::printf("\n");
        printThreads(bed.rounds);
    }
    std::printf("\nthe same with history on, every device new to it, next to history off (goal: the UI thread at "
                "most 1.1; medians of alternated pairs):\n");
    reporter.printCountersOfOneRun("the UI thread's, history on / off", "arrival/history", "on_ui_us", "off_ui_us",
                                   "us");
    reporter.printCountersOfOneRun("the whole process's, history on / off", "arrival/history", "on_us", "off_us",
                                   "us");
    return 0;
}
