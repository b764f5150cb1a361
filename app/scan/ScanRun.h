#pragma once

#include "app/scan/DeviceCollector.h"
#include "app/scan/ScanOptions.h"

#include <QByteArray>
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

namespace korvane::platform {
class DatagramSocket;
class EventLoopDispatcher;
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
class ScanRun {
public:
    ScanRun(ScanOptions options, platform::EventLoopDispatcher& dispatcher, ScanStreams streams);
    ~ScanRun();

    ScanRun(const ScanRun&) = delete;
    ScanRun& operator=(const ScanRun&) = delete;

    int exec(std::unique_ptr<platform::DatagramSocket> socket, std::shared_ptr<platform::NetworkInformation> network);

    // From any thread: ends the listening as a timeout would.
    void stop();

private:
    void ping();
    void onDatagram(const KeServices::Common::ReceivedDatagram& datagram, qint64 elapsed);
    void onInterfacePinged(const KeServices::Common::InterfacePing& ping);
    void onPingFinished(const KeServices::Common::PingReport& report);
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
    std::unique_ptr<KeServices::Common::ZelvoxaServices> service_;
};

} // namespace korvane::scan
