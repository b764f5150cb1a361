// korvane-scan --check-console over fakes: when a streamed device is printed,
// and what a scan stopped in the middle of its checks prints.

#include "app/scan/ScanRun.h"

#include "platform/Async.h"
#include "platform/EventLoopDispatcher.h"
#include "services/common/ZelvoxaServices.h"
#include "tests/fakes/FakeConsoleProbe.h"
#include "tests/fakes/FakeDatagramMessage.h"
#include "tests/fakes/FakeDatagramSocket.h"
#include "tests/fakes/FakeNetworkInformation.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using namespace korvane;
using platform::ConsoleAnswer;
using namespace std::chrono_literals;

namespace {

const QString FIRST = QStringLiteral("10.0.0.2");
const QString SECOND = QStringLiteral("10.0.0.3");

std::vector<std::uint8_t> reply(const std::string& name)
{
    const std::string payload = "ping:" + name;
    return KeServices::Common::ZelvoxaServices::packagesByte(
        std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
}

ConsoleAnswer answer(ConsoleAnswer::Kind kind, int httpStatus = 0)
{
    ConsoleAnswer answer;
    answer.kind = kind;
    answer.httpStatus = httpStatus;
    return answer;
}

// Each ndjson line as "address console", the console object compact or null.
std::string consolesOf(const std::string& ndjson)
{
    std::string consoles;
    for (const QByteArray& line : QByteArray::fromStdString(ndjson).split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        const QJsonValue console = object.value(QStringLiteral("console"));
        consoles += object.value(QStringLiteral("address")).toString().toStdString() + ' '
            + (console.isObject() ? QJsonDocument(console.toObject()).toJson(QJsonDocument::Compact).toStdString()
                                  : console.isNull() ? "null" : "missing")
            + '\n';
    }
    return consoles;
}

std::string contentOf(std::FILE* file)
{
    std::string text(1 << 16, '\0');
    std::rewind(file);
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    return text;
}

// Waits for `done` with a bound, for events a fake shows only as a state.
bool waitFor(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// The test's fake behind a socket that says when the scan drops it, which
// ends the listening.
class ObservedSocket final : public platform::DatagramSocket {
public:
    ObservedSocket(fakes::FakeDatagramSocket& fake, std::atomic<bool>& dropped) : fake_(fake), dropped_(dropped) {}
    ~ObservedSocket() override { dropped_ = true; }

    void SetMessageReceived(MessageReceivedHandler handler) override { fake_.SetMessageReceived(std::move(handler)); }
    platform::Async<void> BindServiceNameAsync(const QString& port) override { return fake_.BindServiceNameAsync(port); }
    platform::Async<std::unique_ptr<platform::OutputStream>> GetOutputStreamAsync(const QString& host,
                                                                                  const QString& port) override
    {
        return fake_.GetOutputStreamAsync(host, port);
    }
    platform::Async<std::unique_ptr<platform::OutputStream>> GetOutputStreamAsync(const QString& host,
                                                                                  const QString& port,
                                                                                  int interfaceIndex) override
    {
        return fake_.GetOutputStreamAsync(host, port, interfaceIndex);
    }
    void Close() override { fake_.Close(); }

private:
    fakes::FakeDatagramSocket& fake_;
    std::atomic<bool>& dropped_;
};

// A scan with --check-console that two devices answer at once, as ndjson.
class ScanRunConsoleTest : public ::testing::Test {
protected:
    struct Ended {
        int status = -1;
        std::string out;
        std::string err;
    };

    // `meanwhile` runs on a thread of its own while the scan runs, and is joined after.
    Ended scan(double timeoutSeconds, const std::function<void(scan::ScanRun&)>& meanwhile,
               const std::function<void()>& onceListed = {})
    {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        scan::ScanOptions options;
        options.timeoutSeconds = timeoutSeconds;
        options.format = scan::OutputFormat::Ndjson;
        options.checkConsole = true;
        Ended ended;
        {
            platform::EventLoopDispatcher dispatcher;
            scan::ScanRun run(options, dispatcher, {out, err, false});
            auto network = std::make_shared<fakes::FakeNetworkInformation>();
            network->publish();
            fakes::FakeDatagramSocket fake;
            auto socket = std::make_unique<ObservedSocket>(fake, listeningEnded);
            // Runs once the scan listens: its replies are handled in turn, then `onceListed`.
            dispatcher.RunAsync(platform::DispatchPriority::Normal, [&] {
                fakes::FakeDatagramMessage first(FIRST, reply("tamble<A>"));
                fakes::FakeDatagramMessage second(SECOND, reply("ruskel<B>"));
                fake.deliver(first);
                fake.deliver(second);
                if (onceListed)
                    dispatcher.RunAsync(platform::DispatchPriority::Normal, onceListed);
            });
            std::thread side([&] { meanwhile(run); });
            ended.status = run.exec(std::move(socket), network, probe);
            side.join();
        }
        ended.out = contentOf(out);
        ended.err = contentOf(err);
        return ended;
    }

    std::shared_ptr<fakes::FakeConsoleProbe> probe = std::make_shared<fakes::FakeConsoleProbe>();
    std::atomic<bool> listeningEnded{false};
};

TEST_F(ScanRunConsoleTest, PrintsEachDeviceOnceItsCheckEndedAndWaitsForTheLastAfterListening)
{
    const Ended ended = scan(
        0.1,
        [&](scan::ScanRun&) {
            // The second check ends only once the listening is over.
            ASSERT_TRUE(waitFor([&] { return listeningEnded.load(); }));
            ASSERT_TRUE(probe->answer(SECOND, answer(ConsoleAnswer::Kind::Refused)));
        },
        [&] { probe->answer(FIRST, answer(ConsoleAnswer::Kind::Http, 200)); });

    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(ended.err, "");
    EXPECT_EQ(consolesOf(ended.out), "10.0.0.2 {\"httpStatus\":200,\"ms\":0,\"status\":\"http\"}\n"
                                     "10.0.0.3 {\"error\":\"ECONNREFUSED\",\"status\":\"refused\"}\n");
    ASSERT_EQ(probe->started().size(), 2u);
    EXPECT_EQ(probe->started()[0].port, 8080);
}

TEST_F(ScanRunConsoleTest, AStoppedScanPrintsTheDevicesWhoseCheckHadNotEndedWithoutAnAnswer)
{
    const Ended ended = scan(60, [&](scan::ScanRun& run) {
        ASSERT_TRUE(waitFor([&] { return probe->started().size() == 2; }));
        run.stop();
    });

    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(consolesOf(ended.out), "10.0.0.2 null\n10.0.0.3 null\n");
}

} // namespace
