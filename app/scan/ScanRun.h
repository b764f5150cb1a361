#pragma once

#include "app/scan/DeviceCollector.h"
#include "app/scan/ScanOptions.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>

namespace KeServices::Common {
struct InterfacePing;
struct PingReport;
struct ReceivedDatagram;
class ZelvoxaServices;
} // namespace KeServices::Common

namespace KeServices::Console {
class ConsoleCheckQueue;
}
namespace KeServices::Models {
class DeviceFactsReader;
struct DeviceFacts;
} // namespace KeServices::Models

namespace korvane::platform {
class ConsoleProbe;
class DatagramSocket;
class EventLoopDispatcher;
class HistoryReader;
class NetworkInformation;
} // namespace korvane::platform

namespace korvane::scan {

struct ScanStreams {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool terminal = false; // whether `out` is a terminal that shows bold text
};

// One run of korvane-scan on the thread of `dispatcher`: pings, listens,
// prints and gives the exit status (an ExitStatus). Replies are handled on
// that thread, in the order they arrived. A failed write to `out` ends the
// run: what follows would be lost too.
//
// With --check-console each listed device's console is checked through the
// probe (sixteen at a time) from the moment it is listed; a streamed device is
// printed once its check has ended, and the run waits for the checks still
// under way when the listening ends.
class ScanRun {
public:
    ScanRun(ScanOptions options, platform::EventLoopDispatcher& dispatcher, ScanStreams streams);
    ~ScanRun();

    ScanRun(const ScanRun&) = delete;
    ScanRun& operator=(const ScanRun&) = delete;

    // `consoles` checks the consoles of --check-console; without it none is checked.
    // `facts`, when given, is asked on the socket's thread about each reply as it arrives.
    // `history` is asked about each device as it is printed, with --history.
    int exec(std::unique_ptr<platform::DatagramSocket> socket, std::shared_ptr<platform::NetworkInformation> network,
             std::shared_ptr<platform::ConsoleProbe> consoles = nullptr,
             std::shared_ptr<const KeServices::Models::DeviceFactsReader> facts = nullptr,
             std::shared_ptr<platform::HistoryReader> history = nullptr);

    // From any thread: ends the listening as a timeout would.
    void stop();

private:
    void ping();
    void onDatagram(const KeServices::Common::ReceivedDatagram& datagram, qint64 elapsed,
                    const KeServices::Models::DeviceFacts& facts);
    void onInterfacePinged(const KeServices::Common::InterfacePing& ping);
    void onPingFinished(const KeServices::Common::PingReport& report);
    void onConsoleAnswered(const QString& address, const platform::ConsoleAnswer& answer);
    void waitForConsoleChecks();
    void printStreamed(const ScannedDevice& device);
    // The device with what the history remembers of it, with --history.
    ScannedDevice recalled(ScannedDevice device) const;
    void printResult(std::chrono::steady_clock::duration listened);
    void write(const QByteArray& bytes);
    void diagnostic(const QString& line);
    qint64 elapsedMs() const;
    bool streaming() const;

    ScanOptions options_;
    platform::EventLoopDispatcher& dispatcher_;
    ScanStreams streams_;
    DeviceCollector collector_;
    std::atomic<bool> stopped_{false};
    std::atomic<std::chrono::steady_clock::rep> pingStart_{0};
    bool unableToPing_ = false; // the first ping left on no interface
    bool pinged_ = false;       // a ping left at least once
    bool headerPrinted_ = false;
    bool listFullSaid_ = false;
    int outputError_ = 0; // errno of the write to `out` that failed
    bool listening_ = true;
    std::unique_ptr<KeServices::Common::ZelvoxaServices> service_;
    std::unique_ptr<KeServices::Console::ConsoleCheckQueue> consoleChecks_;
    QHash<QString, platform::ConsoleAnswer> consoleAnswers_;
    // Streamed devices waiting for their console check, by address: their place in the list.
    QMultiHash<QString, std::size_t> unprinted_; // one address may be listed on two links
    std::shared_ptr<platform::HistoryReader> history_;
};

} // namespace korvane::scan
