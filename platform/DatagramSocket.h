#pragma once

#include "platform/Async.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace korvane::platform {

// One received datagram, valid only during the handler call.
class DatagramMessage {
public:
    virtual ~DatagramMessage() = default;

    // The sender's IPv4 address in dotted decimal, the form HostName::DisplayName uses.
    virtual QString RemoteAddress() const = 0;

    // The whole datagram byte for byte, or nothing when it cannot be read whole.
    virtual std::optional<std::span<const std::uint8_t>> ReadBytes() = 0;

    // The name of the local interface the datagram arrived on ("eth1"), or
    // empty when the system did not say.
    virtual QString InterfaceName() const = 0;
};

// A stream whose every write leaves the socket as one datagram.
class OutputStream {
public:
    virtual ~OutputStream() = default;

    // Completes with the count of bytes sent, or fails.
    virtual Async<std::uint32_t> WriteAsync(std::span<const std::uint8_t> bytes) = 0;
};

// Operations fail with std::system_error carrying the errno where the system gave one.
class DatagramSocket {
public:
    using MessageReceivedHandler = std::function<void(DatagramSocket& sender, DatagramMessage& message)>;

    virtual ~DatagramSocket() = default;

    // Raised on a worker thread of the socket, once per datagram. Attach before binding.
    virtual void SetMessageReceived(MessageReceivedHandler handler) = 0;

    // Binds the local port given as text on every local IPv4 address. A port
    // that is taken fails with PortInUseError (platform/PortInUseError.h).
    virtual Async<void> BindServiceNameAsync(const QString& port) = 0;

    // A stream to the host (a name or an address, broadcast allowed) and port.
    virtual Async<std::unique_ptr<OutputStream>> GetOutputStreamAsync(const QString& host, const QString& port) = 0;

    // The same, but every write leaves on the interface with this index, from
    // that interface's own address, whatever the routes say.
    virtual Async<std::unique_ptr<OutputStream>> GetOutputStreamAsync(const QString& host, const QString& port,
                                                                      int interfaceIndex) = 0;

    // After Close returns nothing is delivered and the worker thread has ended.
    virtual void Close() = 0;
};

} // namespace korvane::platform
