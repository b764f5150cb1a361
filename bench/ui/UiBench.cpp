// UI cost of device reports through the real page, its list model and the
// QListView, offscreen.
//
//   Burst/N            N distinct reports queued at once (raised on a worker
//                      thread beforehand), until all are listed and painted;
//                      the list holds at most 65,536 rows, so 100,000 lists that many
//   OneMore/N/U/F/O    one more report with N devices listed and the UI idle
//                      past the list's update interval; U: uniform item sizes,
//                      F: a filter that keeps about a third of the rows, O: the
//                      sort choice (0 the order found, 2 by address: the new
//                      row goes to its place among the sorted ones)
//   Spread/window/N/S  N replies one at a time through the discovery service,
//                      one every S microseconds, with the event loop running
//                      between them, until all are listed and painted
//   Spread/receive/N/S the same replies into the discovery service alone, no
//                      window: the baseline of the same run
//
// Burst and OneMore report wall time of the UI thread (and its CPU time as
// ui_cpu_us); Spread reports CPU time per reply: ui_cpu_us on the UI thread,
// cpu_us of the whole process. The ratios against the baseline are printed
// after the table.

#include "app/desktop/MainPageElement.h"
#include "bench/support/RunBenchmarks.h"
#include "libs/INet.h"
#include "platform/Clipboard.h"
#include "platform/HttpClient.h"
#include "platform/Launcher.h"
#include "platform/MessageDialog.h"
#include "platform/Package.h"
#include "platform/WorkerPool.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/QtListView.h"
#include "services/common/ZelvoxaServices.h"
#include "tests/fakes/FakeDatagramMessage.h"
#include "tests/fakes/FakeDatagramSocket.h"
#include "tests/fakes/FakeNetworkInformation.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QUrl>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <stdexcept>
#include <thread>

using namespace korvane;

namespace {

struct NoLauncher final : platform::Launcher {
    platform::Async<bool> LaunchUriAsync(const QUrl&) override { return platform::Async<bool>::completed(false); }
};
struct NoClipboard final : platform::Clipboard {
    void SetText(const QString&) override {}
};
struct NoDialogs final : platform::MessageDialogs {
    platform::Async<platform::UICommand> ShowAsync(platform::MessageDialog) override
    {
        return platform::Async<platform::UICommand>::completed({});
    }
};
struct Package final : platform::Package {
    QString Name() const override { return QStringLiteral("korvane"); }
    platform::PackageVersion Version() const override { return {1, 0, 0, 0}; }
};
struct NoPool final : platform::WorkerPool {
    void post(std::function<void()>) override {}
};
struct NoHttp final : platform::HttpClientFactory {
    std::unique_ptr<platform::HttpClient> create() const override { throw std::logic_error("no fetch here"); }
};

QString addressOf(int index)
{
    return QStringLiteral("10.%1.%2.%3").arg(index >> 16 & 0xFF).arg(index >> 8 & 0xFF).arg(index & 0xFF);
}

std::vector<std::uint8_t> frameOf(const QString& name)
{
    // A device's reply: the service reads it back as "ing:" + name + NUL.
    const QByteArray payload = (QStringLiteral("ping:") + name).toUtf8();
    return KeServices::Common::ZelvoxaServices::packagesByte(
        std::span(reinterpret_cast<const std::uint8_t*>(payload.constData()), static_cast<std::size_t>(payload.size())));
}

std::chrono::duration<double> cpuTime(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Wall and CPU time of the calling (UI) thread, and CPU time of the process.
struct Stopwatch {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    std::chrono::duration<double> thread = cpuTime(CLOCK_THREAD_CPUTIME_ID);
    std::chrono::duration<double> process = cpuTime(CLOCK_PROCESS_CPUTIME_ID);

    double wallSeconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(); }
    double threadSeconds() const { return (cpuTime(CLOCK_THREAD_CPUTIME_ID) - thread).count(); }
    double processSeconds() const { return (cpuTime(CLOCK_PROCESS_CPUTIME_ID) - process).count(); }
};

// Replies delivered through a socket's receive path on a thread of their own,
// one every `spacing`, as devices that answer over a few seconds.
class Feeder {
public:
    Feeder(fakes::FakeDatagramSocket& socket, int count, std::chrono::microseconds spacing)
        : thread_([&socket, count, spacing, this] {
              const auto start = std::chrono::steady_clock::now();
              for (int index = 0; index < count; ++index) {
                  std::this_thread::sleep_until(start + index * spacing);
                  fakes::FakeDatagramMessage message(addressOf(index), frameOf(QStringLiteral("tamble-%1").arg(index)));
                  socket.deliver(message);
              }
              done_ = true;
          })
    {
    }
    ~Feeder() { thread_.join(); }

    bool done() const { return done_; }

private:
    std::atomic<bool> done_ = false;
    std::thread thread_;
};

// One window with the real page; the list grows only, so each run makes its own.
class Bench {
public:
    explicit Bench(bool uniformSizes)
    {
        auto ownedSocket = std::make_unique<fakes::FakeDatagramSocket>();
        socket = ownedSocket.get();
        window.resize(480, 720);
        new QVBoxLayout(&window);
        element = std::make_unique<MainPageElement>(MainPageElement::Services{
            dispatcher, window, std::move(ownedSocket),
            std::make_shared<fakes::FakeNetworkInformation>(), ui::ConsoleDesktop{launcher, clipboard, dialogs},
            ui::UpdateCheckContext{package, net, dispatcher, QStringLiteral("http://127.0.0.1:9/w10/")}});
        window.layout()->addWidget(element->visualWidget());
        list = window.findChild<QListView*>(QStringLiteral("listViewDevices"));
        filter = window.findChild<QLineEdit*>(QStringLiteral("textFilter"));
        list->setUniformItemSizes(uniformSizes);
        window.show();
        settle();
    }

    ~Bench()
    {
        element.reset();
        QCoreApplication::processEvents();
    }

    // Raised as the discovery worker raises them, off the UI thread.
    void queueReports(int first, int count)
    {
        std::thread([&] {
            for (int index = first; index < first + count; ++index)
                element->page().Zelvoxa_DeviceFound(addressOf(index), QStringLiteral("tamble-%1").arg(index) + QChar(0));
        }).join();
    }

    // Rows the view has been told of, shown or filtered out.
    int rowsKnown() const { return static_cast<const QSortFilterProxyModel*>(list->model())->sourceModel()->rowCount(); }

    // Runs the UI thread until `rows` are listed, laid out and painted.
    void listUntil(int rows)
    {
        while (rowsKnown() < rows)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        settle();
    }

    // Runs the event loop as the application does, until the feeder is done
    // and every reply it sent is shown.
    void runUntilShown(const Feeder& feeder, int rows)
    {
        while (!feeder.done() || rowsKnown() < rows)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        settle();
    }

    void settle()
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        window.repaint();
    }

    platform::QtDispatcher dispatcher;
    NoLauncher launcher;
    NoClipboard clipboard;
    NoDialogs dialogs;
    Package package;
    NoPool pool;
    NoHttp http;
    KeLibs::INet net{pool, http};
    fakes::FakeDatagramSocket* socket = nullptr;
    QWidget window;
    std::unique_ptr<MainPageElement> element;
    QListView* list = nullptr;
    QLineEdit* filter = nullptr;
};

void perReport(benchmark::State& state, const char* name, double seconds, double reports)
{
    state.counters[name] = benchmark::Counter(seconds * 1e6 / (reports * static_cast<double>(state.iterations())));
}

void Burst(benchmark::State& state)
{
    const int reports = static_cast<int>(state.range(0));
    const int listed = std::min(reports, static_cast<int>(MainPage::MaxDevices));
    double cpu = 0;
    for (auto _ : state) {
        Bench bench(true);
        bench.queueReports(0, reports);
        const Stopwatch clock;
        bench.listUntil(listed);
        state.SetIterationTime(clock.wallSeconds());
        cpu += clock.threadSeconds();
    }
    state.counters["per_report_us"] =
        benchmark::Counter(static_cast<double>(reports) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    perReport(state, "ui_cpu_us", cpu, reports);
    state.counters["rows"] = listed;
}
BENCHMARK(Burst)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

void OneMore(benchmark::State& state)
{
    const int listed = static_cast<int>(state.range(0));
    Bench bench(state.range(1) != 0);
    bench.queueReports(0, listed);
    bench.listUntil(listed);
    if (state.range(2) != 0) {
        // Names "tamble-N" with a 7 in them: about a third of the rows stay shown.
        bench.filter->setText(QStringLiteral("7"));
        bench.settle();
    }
    if (state.range(3) != 0) {
        bench.window.findChild<QComboBox*>(QStringLiteral("sortOrder"))->setCurrentIndex(static_cast<int>(state.range(3)));
        bench.settle();
    }
    int next = listed;
    double cpu = 0;
    for (auto _ : state) {
        // The view takes a change at once only after a quiet interval.
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(platform::QtListView::UpdateIntervalMs + 5));
        state.ResumeTiming();
        bench.queueReports(next, 1);
        ++next;
        const Stopwatch clock;
        bench.listUntil(next);
        state.SetIterationTime(clock.wallSeconds());
        cpu += clock.threadSeconds();
    }
    perReport(state, "ui_cpu_us", cpu, 1);
    state.counters["shown"] = bench.list->model()->rowCount();
}
BENCHMARK(OneMore)
    ->ArgNames({"rows", "uniform", "filter", "order"})
    ->Args({10000, 1, 0, 0})
    ->Args({10000, 1, 1, 0})
    ->Args({10000, 0, 0, 0})
    ->Args({65490, 1, 0, 0})
    ->Args({65490, 1, 0, 2})
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void SpreadWindow(benchmark::State& state)
{
    const int replies = static_cast<int>(state.range(0));
    const std::chrono::microseconds spacing(state.range(1));
    double ui = 0;
    double process = 0;
    for (auto _ : state) {
        Bench bench(true);
        const Stopwatch clock;
        {
            Feeder feeder(*bench.socket, replies, spacing);
            bench.runUntilShown(feeder, replies);
        }
        state.SetIterationTime(clock.wallSeconds());
        ui += clock.threadSeconds();
        process += clock.processSeconds();
    }
    perReport(state, "ui_cpu_us", ui, replies);
    perReport(state, "cpu_us", process, replies);
}
// 1,000 replies over 5 s; then 1,000 and 10,000 at the same pace (one a
// millisecond), which shows whether the cost grows with the list.
void spreadCases(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"replies", "spacing_us"})->Args({1000, 5000})->Args({1000, 1000})->Args({10000, 1000});
    bench->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(SpreadWindow)->Name("Spread/window")->Apply(spreadCases);

void SpreadReceive(benchmark::State& state)
{
    const int replies = static_cast<int>(state.range(0));
    const std::chrono::microseconds spacing(state.range(1));
    double process = 0;
    for (auto _ : state) {
        auto ownedSocket = std::make_unique<fakes::FakeDatagramSocket>();
        auto& socket = *ownedSocket;
        KeServices::Common::ZelvoxaServices service(std::move(ownedSocket), std::make_shared<fakes::FakeNetworkInformation>());
        std::atomic<int> received = 0;
        service.add_DeviceFound([&](const QString&, const QString&) { ++received; });
        const Stopwatch clock;
        {
            Feeder feeder(socket, replies, spacing);
        }
        state.SetIterationTime(clock.wallSeconds());
        process += clock.processSeconds();
        if (received != replies)
            state.SkipWithError("replies were lost");
    }
    perReport(state, "cpu_us", process, replies);
}
BENCHMARK(SpreadReceive)->Name("Spread/receive")->Apply(spreadCases);

// Prints the table as usual, then each window figure against its baseline.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            for (const char* counter : {"ui_cpu_us", "cpu_us"}) {
                if (const auto found = run.counters.find(counter); found != run.counters.end())
                    figures_[name + " " + counter] = found->second.value;
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto unsorted = figures_.find("OneMore/rows:65490/uniform:1/filter:0/order:0/iterations:40/manual_time ui_cpu_us");
        const auto sorted = figures_.find("OneMore/rows:65490/uniform:1/filter:0/order:2/iterations:40/manual_time ui_cpu_us");
        if (unsorted != figures_.end() && sorted != figures_.end())
            std::printf("\none more row into 65,490 (the list holds 65,536 at most), UI thread CPU: sorted by address %.1f us / in the order found %.1f us "
                        "= %.2fx (a frame is 16,667 us)\n",
                        sorted->second, unsorted->second, sorted->second / unsorted->second);
        std::printf("\nspread replies, CPU per reply (window / receive alone = ratio):\n");
        for (const char* args : {"replies:1000/spacing_us:5000", "replies:1000/spacing_us:1000",
                                 "replies:10000/spacing_us:1000"}) {
            const std::string tail = std::string(args) + "/iterations:1/manual_time";
            const auto window = figures_.find("Spread/window/" + tail + " cpu_us");
            const auto ui = figures_.find("Spread/window/" + tail + " ui_cpu_us");
            const auto receive = figures_.find("Spread/receive/" + tail + " cpu_us");
            if (window == figures_.end() || receive == figures_.end() || ui == figures_.end())
                continue;
            std::printf("  %s: process %.1f us / %.1f us = %.1fx; UI thread %.1f us per addition\n", args,
                        window->second, receive->second, window->second / receive->second, ui->second);
        }
    }

private:
    std::map<std::string, double> figures_;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    RatioReporter reporter;
    if (!korvane::bench::runBenchmarks(argc, argv, &reporter))
        return 1;
    return 0;
}
