#pragma once

// Discovery frame, as this system builds it (N = payload length):
//
//   offset 0      1 byte   marker 0x79
//   offset 1..2   2 bytes  PROTOCOL_VERSION, low 16 bits, little-endian (01 00)
//   offset 3..4   2 bytes  N, unsigned 16-bit little-endian
//   offset 5      N bytes  payload
//   offset 5+N    1 byte   0x00
//
// and as it reads one (L = the length field): the same header, then the
// payload taken as the L bytes from offset 6; offset 5 is not read and
// anything past 5+L is ignored. Building at 5 and reading from 6 is the
// protocol the devices speak: a reply built from "ping:" + name reads back as
// "ing:" + name + NUL.

#include "platform/Async.h"
#include "platform/Published.h"
#include "services/common/DiscoveryOptions.h"
#include "services/common/EarlyReplies.h"
#include "services/common/PingReport.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace korvane::platform {
class DatagramMessage;
class DatagramSocket;
class Dispatcher;
class NetworkInformation;
struct NetworkSnapshot;
} // namespace korvane::platform

namespace KeServices::Common {

using onDeviceFound = std::function<void(const QString& ip, const QString& name)>;
// The same, with the interface the reply arrived on (empty where the socket did not say).
using onDeviceFoundOn = std::function<void(const QString& ip, const QString& name, const QString& interfaceName)>;

// Identifies one subscription for remove_DeviceFound.
struct EventToken {
    std::uint64_t value = 0;
    friend bool operator==(EventToken, EventToken) = default;
};

class ZelvoxaServices {
public:
    static constexpr std::int32_t PROTOCOL_VERSION = 1;
    static const QString ZELVOXA_PORT; // "2689"

    // Attaches the receive handler and starts the first ping without waiting for it.
    // Construct and destroy it on the owner's thread (one with a dispatcher,
    // the UI thread in the app): pings start and report there, also the one
    // that follows an address appearing on an interface; the socket's steps
    // between follow each other on the socket's side, without a turn of it.
    ZelvoxaServices(std::unique_ptr<korvane::platform::DatagramSocket> socket,
                    std::shared_ptr<korvane::platform::NetworkInformation> network, DiscoveryOptions options = {});
    ~ZelvoxaServices();

    ZelvoxaServices(const ZelvoxaServices&) = delete;
    ZelvoxaServices& operator=(const ZelvoxaServices&) = delete;

    // True once a bind has completed. Read and written on the owner's thread only.
    bool Inited = false;

    // Starts one ping and returns at its first wait. The request leaves once
    // on every interface that carries a broadcast; how it went is told to the
    // ping-finished handler, never to the caller.
    korvane::platform::Task sendPingPackages();

    // Raised on the owner's thread at the start of every ping, and once when
    // it ends. Set them on the owner's thread. A ping-started handler set
    // while a ping is under way is raised at once; a ping-finished handler
    // gets, at once, the report of a ping that ended while none was set.
    void SetPingStarted(std::function<void()> handler);
    void SetPingFinished(std::function<void(const PingReport&)> handler);

    // Closes the socket; no datagram is delivered afterwards.
    void unBind();

    // Replies that came before the first subscription are handed to the first
    // subscriber inside this call, on its thread, in the order they came
    // (EarlyReplies tells the bound); the first ping starts in the constructor,
    // so its answers are not lost to a subscriber that comes right after it.
    EventToken add_DeviceFound(onDeviceFound value);
    EventToken add_DeviceFound(onDeviceFoundOn value);
    void remove_DeviceFound(EventToken token);

    static bool isLocalIPAddress(const QString& ip, korvane::platform::NetworkInformation& network);
    static bool isLocalIPAddress(const QString& ip, const korvane::platform::NetworkSnapshot& network);

    static std::vector<std::uint8_t> packagesByte(std::span<const std::uint8_t> packages);
    static bool detectProtocol(std::span<const std::uint8_t> packges);
    static std::int32_t getLenght(std::span<const std::uint8_t> packages);
    static std::optional<std::vector<std::uint8_t>> unpackageByte(std::span<const std::uint8_t> packages);

private:
    struct Subscription {
        EventToken token;
        onDeviceFoundOn handler;
    };

    void _udpSocket_MessageReceived(korvane::platform::DatagramSocket& sender,
                                    korvane::platform::DatagramMessage& args);
    // Every interface that carries a broadcast, or only the one with this index.
    korvane::platform::Task ping(std::optional<int> onlyInterface);
    // False when nobody listens.
    bool raiseDeviceFound(const QString& ip, const QString& name, const QString& interfaceName);
    void raisePingStarted();
    void raisePingFinished(const PingReport& report);

    // Shared with a ping's steps on the socket's thread, which may end after the service.
    std::shared_ptr<korvane::platform::DatagramSocket> _udpSocket;
    std::shared_ptr<korvane::platform::NetworkInformation> network_;
    const DiscoveryOptions options_; // fixed before any datagram arrives
    // Replaced whole, never changed in place: a datagram reads one list
    // throughout and keeps it alive while its handlers run.
    korvane::platform::Published<std::vector<Subscription>> deviceFound_;
    std::mutex subscribing_; // one change at a time, so none is lost
    std::atomic<std::uint64_t> nextToken_{1};
    EarlyReplies earlyReplies_;
    korvane::platform::Dispatcher* owner_;
    std::function<void()> pingStarted_;
    std::function<void(const PingReport&)> pingFinished_;
    int pingsRunning_ = 0;
    std::optional<PingReport> unheardReport_;
    // Expires with the service; a ping that resumes later ends without touching it.
    korvane::platform::Lifetime lifetime_;
};

} // namespace KeServices::Common
