#include "app/scan/ScanRun.h"

#include "app/scan/DropReason.h"
#include "app/scan/ExitStatus.h"
#include "app/scan/OutputFailureText.h"
#include "app/scan/PingFailureText.h"
#include "platform/ConsoleProbe.h"
#include "platform/DatagramSocket.h"
#include "platform/EventLoopDispatcher.h"
#include "platform/HistoryReader.h"
#include "platform/NetworkInformation.h"
#include "services/common/PingReport.h"
#include "services/common/ZelvoxaServices.h"
#include "services/console/ConsoleCheckQueue.h"
#include "services/formats/ScanFormats.h"
#include "services/models/DeviceFactsReader.h"

#include <cerrno>
#include <algorithm>
#include <utility>

namespace korvane::scan {

using KeServices::Common::DiscoveryOptions;
using KeServices::Common::InterfacePing;
using KeServices::Common::PingReport;
using KeServices::Common::ReceivedDatagram;
using KeServices::Common::ZelvoxaServices;
using platform::DispatchPriority;
using std::chrono::steady_clock;

namespace {

std::chrono::milliseconds milliseconds(double seconds)
{
    return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000 + 0.5));
}

} // namespace

ScanRun::ScanRun(ScanOptions options, platform::EventLoopDispatcher& dispatcher, ScanStreams streams)
    : options_(std::move(options)), dispatcher_(dispatcher), streams_(streams),
      collector_(options_.all, options_.interfaces)
{
}

ScanRun::~ScanRun() = default;

int ScanRun::exec(std::unique_ptr<platform::DatagramSocket> socket, std::shared_ptr<platform::NetworkInformation> network,
                  std::shared_ptr<platform::ConsoleProbe> consoles,
                  std::shared_ptr<const KeServices::Models::DeviceFactsReader> facts,
                  std::shared_ptr<platform::HistoryReader> history)
{
    history_ = std::move(history);
    if (options_.checkConsole && consoles)
        consoleChecks_ = std::make_unique<KeServices::Console::ConsoleCheckQueue>(
            std::move(consoles), dispatcher_,
            [this](const QString& address, const platform::ConsoleAnswer& answer) { onConsoleAnswered(address, answer); });
    const auto started = steady_clock::now();
    pingStart_ = started.time_since_epoch().count();
    // Every datagram, the replies among them, goes to this thread in the order it
    // arrived, behind the ping steps that came first (they resume at Normal too),
    // so -v tells a ping before the replies to it.
    DiscoveryOptions discovery;
    discovery.interfaces = options_.interfaces;
    discovery.datagramReceived = [this, facts](const ReceivedDatagram& datagram) {
        const qint64 elapsed = elapsedMs();
        // Asked now: the neighbour entry that the reply's sender made is there now.
        KeServices::Models::DeviceFacts known;
        if (facts && datagram.fate == ReceivedDatagram::Fate::Reply)
            known = facts->read(datagram.sender, datagram.interface);
        dispatcher_.RunAsync(DispatchPriority::Normal,
                             [this, datagram, elapsed, known] { onDatagram(datagram, elapsed, known); });
    };
    discovery.interfacePinged = [this](const InterfacePing& ping) { onInterfacePinged(ping); };
    service_ = std::make_unique<ZelvoxaServices>(std::move(socket), std::move(network), std::move(discovery));
    service_->SetPingFinished([this](const PingReport& report) { onPingFinished(report); });

    const auto ended = [this] { return stopped_.load() || unableToPing_; };
    if (options_.watch) {
        while (!dispatcher_.runUntil(ended, milliseconds(options_.intervalSeconds)))
            ping();
    } else {
        dispatcher_.runUntil(ended, milliseconds(options_.timeoutSeconds));
    }
    const auto listened = steady_clock::now() - started;
    // No reply is handled after this: the socket's thread has ended, and
    // those already queued here are dropped.
    service_.reset();
    listening_ = false;
    if (consoleChecks_ && !ended())
        waitForConsoleChecks();
    // Devices whose check was cut short are printed without its answer.
    std::vector<std::size_t> unprinted(unprinted_.begin(), unprinted_.end());
    std::sort(unprinted.begin(), unprinted.end());
    unprinted_.clear();
    for (std::size_t index : unprinted)
        printStreamed(collector_.devices()[index]);
    consoleChecks_.reset();

    if (unableToPing_)
        return NothingSent;
    if (outputError_ != 0)
        return OutputNotWritten;
    if (options_.watch)
        return DevicesFound;
    printResult(listened);
    if (outputError_ != 0)
        return OutputNotWritten;
    if (!collector_.devices().empty())
        return DevicesFound;
    diagnostic(QStringLiteral("no device answered within %1 s").arg(options_.timeoutSeconds));
    return NoDeviceAnswered;
}

void ScanRun::stop()
{
    stopped_ = true;
    // Wakes the loop, which then sees the flag.
    dispatcher_.RunAsync(DispatchPriority::High, [] {});
}

void ScanRun::waitForConsoleChecks()
{
    // Each check ends within the probe's bound; the waiting ones run sixteen at a time.
    const auto rounds = static_cast<int>(consoleChecks_->waiting() / KeServices::Console::ConsoleChecksAtOnce) + 1;
    const auto bound = platform::ConsoleProbe::Bound * rounds + std::chrono::seconds(1);
    if (!dispatcher_.runUntil([this] { return stopped_.load() || consoleChecks_->idle(); }, bound))
        diagnostic(QStringLiteral("%1 console checks did not end in time")
                       .arg(consoleChecks_->running() + consoleChecks_->waiting()));
}

void ScanRun::onConsoleAnswered(const QString& address, const platform::ConsoleAnswer& answer)
{
    consoleAnswers_.insert(address, answer);
    if (options_.verbose)
        diagnostic(QStringLiteral("%1: console: %2").arg(address, consoleSummary(answer)));
    const QList<std::size_t> found = unprinted_.values(address);
    std::vector<std::size_t> waiting(found.begin(), found.end());
    unprinted_.remove(address);
    std::sort(waiting.begin(), waiting.end());
    for (std::size_t index : waiting)
        printStreamed(collector_.devices()[index]);
}

void ScanRun::ping()
{
    pingStart_ = steady_clock::now().time_since_epoch().count();
    service_->sendPingPackages();
}

qint64 ScanRun::elapsedMs() const
{
    const auto since = steady_clock::now() - steady_clock::time_point(steady_clock::duration(pingStart_.load()));
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

bool ScanRun::streaming() const
{
    return options_.watch || options_.format == OutputFormat::Ndjson;
}

void ScanRun::onDatagram(const ReceivedDatagram& datagram, qint64 elapsed, const KeServices::Models::DeviceFacts& facts)
{
    if (stopped_ || !listening_)
        return;
    if (datagram.fate != ReceivedDatagram::Fate::Reply) {
        if (options_.verbose)
            diagnostic(QStringLiteral("%1: dropped: %2")
                           .arg(datagramOrigin(datagram.sender, datagram.interface), dropReason(datagram)));
        return;
    }
    const Reply reply{datagram.sender, datagram.text, datagram.interface, elapsed, facts};
    const Verdict verdict = collector_.accept(reply);
    if (verdict == Verdict::ListFull && !listFullSaid_) {
        // Said once, with or without -v: the output is no longer complete.
        listFullSaid_ = true;
        diagnostic(QStringLiteral("the list is full at %1 devices; further devices are not listed")
                       .arg(KeServices::Models::DeviceListLimit));
    }
    if (verdict != Verdict::Listed) {
        if (options_.verbose)
            diagnostic(QStringLiteral("%1: dropped: %2: \"%3\"")
                           .arg(datagramOrigin(reply.address, reply.interface),
                                QString::fromLatin1(verdictReason(verdict)), printable(reply.name)));
        return;
    }
    if (consoleChecks_) {
        consoleChecks_->request(reply.address);
        if (streaming())
            unprinted_.insert(reply.address, collector_.devices().size() - 1);
        return;
    }
    if (streaming())
        printStreamed(collector_.devices().back());
}

ScannedDevice ScanRun::recalled(ScannedDevice device) const
{
    if (!options_.history)
        return device;
    RememberedDevice remembered;
    const std::optional<platform::MacAddress> mac =
        device.mac ? platform::MacAddress::fromText(*device.mac) : std::nullopt;
    if (const auto known = history_ ? history_->find(mac, device.address, device.interface) : std::nullopt)
        remembered = RememberedDevice{true, false, known->firstSeen, known->lastSeen, known->note};
    device.history = remembered;
    return device;
}

void ScanRun::printStreamed(const ScannedDevice& listed)
{
    ScannedDevice device = recalled(listed);
    if (const auto answer = consoleAnswers_.constFind(device.address); answer != consoleAnswers_.constEnd())
        device.console = answer.value();
    const bool console = options_.checkConsole;
    if (options_.format == OutputFormat::Ndjson) {
        write(ndjsonLine(device, console));
        return;
    }
    if (!headerPrinted_) {
        write(textHeader(streams_.terminal, console, options_.history));
        headerPrinted_ = true;
    }
    write(textRow(device, console, options_.history));
}

void ScanRun::onInterfacePinged(const InterfacePing& ping)
{
    // A link that could not be pinged is said even without -v: its devices are missing.
    if (!options_.verbose && ping.errorName.isEmpty())
        return;
    const QString outcome = ping.errorName.isEmpty() ? QStringLiteral("sent") : QStringLiteral("not sent: ") + ping.errorName;
    diagnostic(QStringLiteral("ping on %1 (%2): %3").arg(printable(ping.name), ping.address, outcome));
}

void ScanRun::onPingFinished(const PingReport& report)
{
    const QString failure = pingFailureText(report, options_.interfaces);
    if (failure.isEmpty()) {
        pinged_ = true;
        return;
    }
    diagnostic(failure);
    // Later pings of --watch may fail for a while (a link going down) and recover.
    if (!pinged_)
        unableToPing_ = true;
}

void ScanRun::printResult(steady_clock::duration listened)
{
    std::vector<ScannedDevice> devices;
    for (const ScannedDevice& listed : collector_.devices())
        devices.push_back(recalled(listed));
    for (ScannedDevice& device : devices) {
        if (const auto answer = consoleAnswers_.constFind(device.address); answer != consoleAnswers_.constEnd())
            device.console = answer.value();
    }
    const bool console = options_.checkConsole;
    switch (options_.format) {
    case OutputFormat::Text: write(textTable(devices, streams_.terminal, console, options_.history)); break;
    case OutputFormat::Json: write(jsonArray(devices, console)); break;
    case OutputFormat::Ndjson: break;
    case OutputFormat::Csv: write(csvTable(devices, console, options_.history)); break;
    case OutputFormat::Prometheus:
        write(prometheusMetrics(devices, std::chrono::duration<double>(listened).count(), console));
        break;
    }
}

void ScanRun::write(const QByteArray& bytes)
{
    if (outputError_ != 0)
        return;
    errno = 0;
    const auto size = static_cast<std::size_t>(bytes.size());
    // Each streamed line reaches a pipe the moment it is printed.
    if (std::fwrite(bytes.constData(), 1, size, streams_.out) == size && std::fflush(streams_.out) == 0)
        return;
    outputError_ = errno != 0 ? errno : EIO;
    diagnostic(outputFailureText(outputError_));
    stop();
}

void ScanRun::diagnostic(const QString& line)
{
    const QByteArray bytes = "korvane-scan: " + line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), streams_.err);
    std::fflush(streams_.err);
}

} // namespace korvane::scan
