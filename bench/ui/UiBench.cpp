// UI time of device reports through the real page, its list model and the
// QListView, offscreen. Reports are raised on a worker thread beforehand, so
// the clock runs only while the UI thread lists them.
//
//   Burst/N          N distinct reports queued at once, until all are listed and painted
//   OneMore/N        one more report with N devices listed and the UI idle
//   OneMore/N/0      the same without uniform item sizes, for comparison

#include "app/desktop/MainPageElement.h"
#include "libs/INet.h"
#include "platform/Clipboard.h"
#include "platform/HttpClient.h"
#include "platform/Launcher.h"
#include "platform/MessageDialog.h"
#include "platform/Package.h"
#include "platform/WorkerPool.h"
#include "platform/qt/QtDispatcher.h"
#include "tests/fakes/FakeDatagramSocket.h"
#include "tests/fakes/FakeNetworkInformation.h"

#include <QApplication>
#include <QListView>
#include <QUrl>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <chrono>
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

// One window with the real page; the list grows only, so each run makes its own.
class Bench {
public:
    explicit Bench(bool uniformSizes)
    {
        window.resize(480, 720);
        new QVBoxLayout(&window);
        element = std::make_unique<MainPageElement>(MainPageElement::Services{
            dispatcher, window, std::make_unique<fakes::FakeDatagramSocket>(),
            std::make_shared<fakes::FakeNetworkInformation>(), ui::ConsoleDesktop{launcher, clipboard, dialogs},
            ui::UpdateCheckContext{package, net, dispatcher, dialogs, launcher, QStringLiteral("http://127.0.0.1:9/w10/")}});
        window.layout()->addWidget(element->visualWidget());
        list = window.findChild<QListView*>(QStringLiteral("listViewDevices"));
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

    // Runs the UI thread until `rows` are listed, laid out and painted.
    void listUntil(int rows)
    {
        while (list->model()->rowCount() < rows)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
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
    QWidget window;
    std::unique_ptr<MainPageElement> element;
    QListView* list = nullptr;
};

template <class F>
double secondsOf(F&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Burst(benchmark::State& state)
{
    const int reports = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Bench bench(true);
        bench.queueReports(0, reports);
        state.SetIterationTime(secondsOf([&] { bench.listUntil(reports); }));
    }
    state.counters["per_report_us"] =
        benchmark::Counter(static_cast<double>(reports) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(Burst)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

void OneMore(benchmark::State& state)
{
    const int listed = static_cast<int>(state.range(0));
    Bench bench(state.range(1) != 0);
    bench.queueReports(0, listed);
    bench.listUntil(listed);
    int next = listed;
    for (auto _ : state) {
        bench.queueReports(next, 1);
        ++next;
        state.SetIterationTime(secondsOf([&] { bench.listUntil(next); }));
    }
}
BENCHMARK(OneMore)->Args({10000, 1})->Args({10000, 0})->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
