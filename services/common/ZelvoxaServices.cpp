#include "services/common/ZelvoxaServices.h"

#include "platform/DatagramSocket.h"
#include "platform/Dispatcher.h"
#include "platform/ErrorName.h"
#include "platform/ExceptionText.h"
#include "platform/Log.h"
#include "platform/NetworkInformation.h"
#include "platform/PortInUseError.h"
#include "services/common/SubnetEdge.h"

#include <QStringDecoder>

#include <algorithm>
#include <exception>
#include <iterator>

namespace KeServices::Common {

using namespace korvane::platform;

namespace {

constexpr std::uint8_t FRAME_MARKER = 0x79;
constexpr std::size_t HEADER_SIZE = 5;
constexpr std::size_t PAYLOAD_OFFSET_READ = 6;

const QString BROADCAST_HOST = QStringLiteral("255.255.255.255");
constexpr char REQUEST_WORD[] = "zelvoxa";
const QString REPLY_PREFIX = QStringLiteral("ing:");

std::uint8_t versionLow()
{
    return static_cast<std::uint8_t>(ZelvoxaServices::PROTOCOL_VERSION & 0xFF);
}

std::uint8_t versionHigh()
{
    return static_cast<std::uint8_t>((ZelvoxaServices::PROTOCOL_VERSION >> 8) & 0xFF);
}

QString decodeUtf8(std::span<const std::uint8_t> bytes)
{
    // Malformed sequences become U+FFFD; a leading BOM is payload, not a marker,
    // so a reply that starts with one does not start with the prefix.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::span<const std::uint8_t> requestWord()
{
    return std::span(reinterpret_cast<const std::uint8_t*>(REQUEST_WORD), sizeof REQUEST_WORD - 1);
}

PingReport bindFailure(std::exception_ptr error)
{
    PingReport report;
    report.errorName = errorNameOf(error);
    report.outcome = PingReport::Outcome::Failed;
    try {
        std::rethrow_exception(error);
    } catch (const PortInUseError& inUse) {
        report.outcome = PingReport::Outcome::PortInUse;
        if (const auto& owner = inUse.owner())
            report.holder = PortHolder{owner->name, owner->pid};
    } catch (...) {
    }
    return report;
}

// The interfaces a ping leaves on: every one that carries a broadcast, or only
// the one asked for, and of those only the ones named, if any are.
std::vector<NetworkInterface> pingTargets(const NetworkSnapshot& network, std::optional<int> onlyInterface,
                                          const QStringList& named)
{
    std::vector<NetworkInterface> targets;
    for (const NetworkInterface& candidate : network.interfaces) {
        if (carriesBroadcast(candidate) && (!onlyInterface || candidate.index == *onlyInterface)
            && (named.isEmpty() || named.contains(candidate.name)))
            targets.push_back(candidate);
    }
    return targets;
}

// Of the subnets of the interface the datagram arrived on, or of every
// interface where the socket did not say.
SubnetEdge arrivalSubnetEdge(const QString& sender, const QString& arrival, const NetworkSnapshot& network)
{
    const auto address = ipv4Number(sender);
    if (!address)
        return SubnetEdge::None;
    for (const NetworkInterface& candidate : network.interfaces) {
        if (!arrival.isEmpty() && candidate.name != arrival)
            continue;
        const std::size_t known = std::min(candidate.addresses.size(), candidate.prefixLengths.size());
        for (std::size_t i = 0; i < known; ++i) {
            const auto own = ipv4Number(candidate.addresses[i]);
            if (!own)
                continue;
            if (const SubnetEdge edge = subnetEdge(*address, *own, candidate.prefixLengths[i]); edge != SubnetEdge::None)
                return edge;
        }
    }
    return SubnetEdge::None;
}

// What the socket's steps of one ping came to: the bind's failure, or each
// interface's failure (null where the frame left).
struct SocketSteps {
    std::exception_ptr bindFailure;
    std::vector<std::exception_ptr> failures;
};

// Binds when asked, then opens a stream on each interface and writes the frame
// on it. Each step goes on where the one before completed (the socket's
// thread), so the ping leaves while the owner's thread is still busy, building
// the window at start-up; only the outcome waits for a turn of that thread.
// The socket is held to the last step, which may come after the service went.
Async<SocketSteps> sendOnSocket(std::shared_ptr<DatagramSocket> socket, bool bind, std::vector<int> interfaces,
                                std::vector<std::uint8_t> frame)
{
    SocketSteps steps;
    steps.failures.resize(interfaces.size());
    if (bind) {
        try {
            co_await socket->BindServiceNameAsync(ZelvoxaServices::ZELVOXA_PORT);
        } catch (...) {
            steps.bindFailure = std::current_exception();
        }
        if (steps.bindFailure)
            co_return steps;
    }
    // Every stream asked at once, then every write: the socket runs them back to back.
    std::vector<Async<std::unique_ptr<OutputStream>>> streamsAsked;
    for (const int index : interfaces)
        streamsAsked.push_back(socket->GetOutputStreamAsync(BROADCAST_HOST, ZelvoxaServices::ZELVOXA_PORT, index));
    std::vector<std::unique_ptr<OutputStream>> streams(interfaces.size());
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        try {
            streams[i] = co_await streamsAsked[i];
        } catch (...) {
            steps.failures[i] = std::current_exception();
        }
    }
    std::vector<std::optional<Async<std::uint32_t>>> writesAsked(interfaces.size());
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        if (streams[i])
            writesAsked[i] = streams[i]->WriteAsync(frame);
    }
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        if (!writesAsked[i])
            continue;
        try {
            co_await *writesAsked[i];
        } catch (...) {
            steps.failures[i] = std::current_exception();
        }
    }
    co_return steps;
}

} // namespace

const QString ZelvoxaServices::ZELVOXA_PORT = QStringLiteral("2689");

ZelvoxaServices::ZelvoxaServices(std::unique_ptr<DatagramSocket> socket, std::shared_ptr<NetworkInformation> network,
                                 DiscoveryOptions options)
    : _udpSocket(std::move(socket)), network_(std::move(network)), options_(std::move(options)),
      owner_(Dispatcher::current())
{
    deviceFound_.exchange(std::make_shared<const std::vector<Subscription>>());
    _udpSocket->SetMessageReceived(
        [this](DatagramSocket& sender, DatagramMessage& args) { _udpSocket_MessageReceived(sender, args); });
    // A new address is seen on the network's thread; its ping runs on the owner's.
    network_->SetAddressAdded([this, owner = owner_, alive = lifetime_.watch()](const NetworkInterface& added) {
        if (!owner) {
            qCDebug(lcDiscovery, "no owner thread to ping %s from", qUtf8Printable(added.name));
            return;
        }
        owner->RunAsync(DispatchPriority::Normal, [this, alive, index = added.index] {
            if (alive.alive())
                ping(index);
        });
    });
    sendPingPackages();
}

ZelvoxaServices::~ZelvoxaServices()
{
    network_->SetAddressAdded(nullptr);
    // The worker must be gone before the handler's target is.
    _udpSocket->Close();
}

Task ZelvoxaServices::sendPingPackages()
{
    return ping(std::nullopt);
}

Task ZelvoxaServices::ping(std::optional<int> onlyInterface)
{
    // Each step resumes on the owner's thread, where the service is also
    // destroyed, so this tells whether `this` is still there.
    const korvane::platform::Lifetime::Watch alive = lifetime_.watch();
    // Read once per ping: the interfaces as they are now.
    const auto targets = pingTargets(*network_->GetSnapshot(), onlyInterface, options_.interfaces);
    if (onlyInterface && targets.empty()) {
        qCDebug(lcDiscovery, "interface %d no longer carries a broadcast; no ping", *onlyInterface);
        co_return;
    }
    raisePingStarted();
    std::vector<int> interfaces;
    for (const NetworkInterface& target : targets)
        interfaces.push_back(target.index);
    // Started outside the co_await, as MainPage's steps are (GCC bug 100611).
    auto sent = sendOnSocket(_udpSocket, !Inited, std::move(interfaces), packagesByte(requestWord()));
    const SocketSteps steps = co_await sent;
    if (!alive.alive())
        co_return;
    PingReport report;
    if (steps.bindFailure) {
        qCWarning(lcDiscovery, "ping not sent: bind to port %s failed: %s", qUtf8Printable(ZELVOXA_PORT),
                  qUtf8Printable(exceptionText(steps.bindFailure)));
        raisePingFinished(bindFailure(steps.bindFailure));
        co_return;
    }
    Inited = true;
    if (targets.empty()) {
        qCDebug(lcDiscovery, "ping not sent: no interface carries a broadcast");
        report.outcome = PingReport::Outcome::NoInterface;
        raisePingFinished(report);
        co_return;
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const std::exception_ptr& failure = steps.failures[i];
        if (options_.interfacePinged)
            options_.interfacePinged({targets[i].name,
                                      targets[i].addresses.empty() ? QString() : targets[i].addresses.front(),
                                      failure ? errorNameOf(failure) : QString()});
        if (!failure) {
            ++report.interfacesSent;
            continue;
        }
        // One interface failing does not stop the others.
        qCWarning(lcDiscovery, "ping not sent on %s: %s", qUtf8Printable(targets[i].name),
                  qUtf8Printable(exceptionText(failure)));
        if (report.errorName.isEmpty())
            report.errorName = errorNameOf(failure);
    }
    if (report.interfacesSent > 0) {
        report.outcome = PingReport::Outcome::Sent;
        report.errorName.clear();
    } else {
        report.outcome = PingReport::Outcome::Failed;
    }
    raisePingFinished(report);
}

void ZelvoxaServices::SetPingStarted(std::function<void()> handler)
{
    pingStarted_ = std::move(handler);
    if (pingStarted_ && pingsRunning_ > 0)
        pingStarted_();
}

void ZelvoxaServices::SetPingFinished(std::function<void(const PingReport&)> handler)
{
    pingFinished_ = std::move(handler);
    if (!pingFinished_ || !unheardReport_)
        return;
    const PingReport report = *std::exchange(unheardReport_, std::nullopt);
    pingFinished_(report);
}

void ZelvoxaServices::raisePingStarted()
{
    ++pingsRunning_;
    unheardReport_.reset();
    if (pingStarted_)
        pingStarted_();
}

void ZelvoxaServices::raisePingFinished(const PingReport& report)
{
    --pingsRunning_;
    if (!pingFinished_) {
        unheardReport_ = report;
        return;
    }
    pingFinished_(report);
}

void ZelvoxaServices::unBind()
{
    _udpSocket->Close();
}

EventToken ZelvoxaServices::add_DeviceFound(onDeviceFound value)
{
    return add_DeviceFound([value = std::move(value)](const QString& ip, const QString& name, const QString&) {
        value(ip, name);
    });
}

EventToken ZelvoxaServices::add_DeviceFound(onDeviceFoundOn value)
{
    const EventToken token{nextToken_.fetch_add(1, std::memory_order_relaxed)};
    const std::lock_guard lock(subscribing_);
    auto next = std::make_shared<std::vector<Subscription>>(*deviceFound_.load());
    next->push_back({token, std::move(value)});
    deviceFound_.exchange(std::move(next));
    earlyReplies_.handOver([this](const QString& ip, const QString& name, const QString& interfaceName) {
        raiseDeviceFound(ip, name, interfaceName);
    });
    return token;
}

void ZelvoxaServices::remove_DeviceFound(EventToken token)
{
    const std::lock_guard lock(subscribing_);
    const std::shared_ptr<const std::vector<Subscription>> current = deviceFound_.load();
    const auto found = std::find_if(current->rbegin(), current->rend(),
                                    [token](const Subscription& s) { return s.token == token; });
    if (found == current->rend())
        return;
    auto next = std::make_shared<std::vector<Subscription>>(current->begin(), std::prev(found.base()));
    next->insert(next->end(), found.base(), current->end());
    deviceFound_.exchange(std::move(next));
}

bool ZelvoxaServices::isLocalIPAddress(const QString& ip, NetworkInformation& network)
{
    return isLocalIPAddress(ip, *network.GetSnapshot());
}

// Whatever the connectivity: without a default route our own request still
// comes back, and it is never a device's answer.
bool ZelvoxaServices::isLocalIPAddress(const QString& ip, const NetworkSnapshot& network)
{
    for (const HostName& name : network.addressNames) {
        if (!name.HasIPInformation)
            continue;
        if (name.DisplayName == ip)
            return true;
    }
    return false;
}

void ZelvoxaServices::_udpSocket_MessageReceived(DatagramSocket& /*sender*/, DatagramMessage& args)
{
    ReceivedDatagram seen;
    seen.sender = args.RemoteAddress();
    const auto tell = [this, &seen, &args](ReceivedDatagram::Fate fate) {
        if (!options_.datagramReceived)
            return;
        seen.fate = fate;
        seen.interface = args.InterfaceName();
        options_.datagramReceived(seen);
    };
    const QString& remote = seen.sender;
    const std::shared_ptr<const NetworkSnapshot> network = network_->GetSnapshot();
    if (isLocalIPAddress(remote, *network)) {
        qCDebug(lcDiscovery, "dropped datagram from own address %s", qUtf8Printable(remote));
        tell(ReceivedDatagram::Fate::OwnAddress);
        return;
    }
    // No host has these addresses: a datagram from one is spoofed.
    switch (arrivalSubnetEdge(remote, args.InterfaceName(), *network)) {
    case SubnetEdge::None:
        break;
    case SubnetEdge::Network:
        qCDebug(lcDiscovery, "dropped datagram from the network address %s", qUtf8Printable(remote));
        tell(ReceivedDatagram::Fate::NetworkAddress);
        return;
    case SubnetEdge::Broadcast:
        qCDebug(lcDiscovery, "dropped datagram from the broadcast address %s", qUtf8Printable(remote));
        tell(ReceivedDatagram::Fate::SubnetBroadcast);
        return;
    }
    const auto data = args.ReadBytes();
    if (!data) {
        qCDebug(lcDiscovery, "dropped unreadable datagram from %s", qUtf8Printable(remote));
        tell(ReceivedDatagram::Fate::Unreadable);
        return;
    }
    seen.size = data->size();
    const auto payload = unpackageByte(*data);
    if (!payload) {
        qCDebug(lcDiscovery, "dropped datagram without a valid frame from %s", qUtf8Printable(remote));
        if (!detectProtocol(*data)) {
            seen.head.assign(data->begin(), data->begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(3, data->size())));
            tell(ReceivedDatagram::Fate::WrongMarkerOrVersion);
            return;
        }
        seen.lengthField = getLenght(*data);
        tell(ReceivedDatagram::Fate::LengthBeyondData);
        return;
    }
    const QString text = decodeUtf8(*payload);
    if (!text.startsWith(REPLY_PREFIX)) {
        qCDebug(lcDiscovery, "dropped datagram that is no reply from %s", qUtf8Printable(remote));
        if (options_.datagramReceived)
            seen.text = decodeUtf8(data->subspan(HEADER_SIZE, payload->size()));
        tell(ReceivedDatagram::Fate::NotAReply);
        return;
    }
    const QString name = text.mid(REPLY_PREFIX.size());
    seen.text = name;
    tell(ReceivedDatagram::Fate::Reply);
    if (earlyReplies_.hold(args.RemoteAddress(), name, args.InterfaceName())) {
        qCDebug(lcDiscovery, "reply from %s waits for the first subscriber", qUtf8Printable(remote));
        return;
    }
    if (!raiseDeviceFound(args.RemoteAddress(), name, args.InterfaceName()))
        qCDebug(lcDiscovery, "dropped reply from %s: nobody listens", qUtf8Printable(remote));
}

bool ZelvoxaServices::raiseDeviceFound(const QString& ip, const QString& name, const QString& interfaceName)
{
    const std::shared_ptr<const std::vector<Subscription>> subscribers = deviceFound_.load();
    for (const Subscription& subscription : *subscribers)
        subscription.handler(ip, name, interfaceName);
    return !subscribers->empty();
}

std::vector<std::uint8_t> ZelvoxaServices::packagesByte(std::span<const std::uint8_t> packages)
{
    const std::size_t n = packages.size();
    std::vector<std::uint8_t> frame(n + HEADER_SIZE + 1, 0);
    frame[0] = FRAME_MARKER;
    frame[1] = versionLow();
    frame[2] = versionHigh();
    frame[3] = static_cast<std::uint8_t>(n & 0xFF);
    frame[4] = static_cast<std::uint8_t>((n >> 8) & 0xFF);
    std::copy(packages.begin(), packages.end(), frame.begin() + HEADER_SIZE);
    return frame;
}

bool ZelvoxaServices::detectProtocol(std::span<const std::uint8_t> packges)
{
    const std::uint8_t expected[] = {FRAME_MARKER, versionLow(), versionHigh()};
    if (packges.size() < std::size(expected))
        return false;
    return std::equal(std::begin(expected), std::end(expected), packges.begin());
}

std::int32_t ZelvoxaServices::getLenght(std::span<const std::uint8_t> packages)
{
    if (!detectProtocol(packages))
        return 0;
    if (packages.size() < HEADER_SIZE)
        return 0;
    const unsigned length = unsigned(packages[3]) + 256u * unsigned(packages[4]);
    return static_cast<std::int32_t>(length);
}

std::optional<std::vector<std::uint8_t>> ZelvoxaServices::unpackageByte(std::span<const std::uint8_t> packages)
{
    if (!detectProtocol(packages))
        return std::nullopt;
    const auto length = static_cast<std::size_t>(getLenght(packages));
    if (packages.size() < PAYLOAD_OFFSET_READ + length)
        return std::nullopt;
    const auto payload = packages.subspan(PAYLOAD_OFFSET_READ, length);
    return std::vector<std::uint8_t>(payload.begin(), payload.end());
}

} // namespace KeServices::Common
