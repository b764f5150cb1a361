#pragma once

#include "platform/DatagramSocket.h"

#include <memory>
#include <mutex>
#include <thread>

namespace korvane::platform {

class UdpPortOwners;

// A UDP/IPv4 socket with broadcast allowed. The socket belongs to the network
// namespace of the thread that constructs it.
//
// Two threads of its own: a receiver that raises MessageReceived once per
// datagram, and an operations thread on which bind, name resolution and sends
// run and from which their Async results complete. Operations run in the
// order they were started; a slow name lookup holds back the ones after it.
// The port text is decimal digits only. A stream of an interface sends with
// sendmsg and an IP_PKTINFO naming it, so a limited broadcast leaves there
// (from that interface's address) without a route and without privileges.
//
// Close waits for a handler that is running on the receiver to return, so a
// handler must never wait for the thread that closes. Close called from
// inside a handler (or from a continuation running on the operations thread)
// stops delivery at once but cannot join its own thread: that thread ends
// when the handler returns and is joined by a later Close or the destructor.
// The port is released once both threads have ended.
class UdpDatagramSocket final : public DatagramSocket {
public:
    // Throws std::system_error when the system gives no socket. `owners`
    // names the holder when a bind finds the port taken (none: never named).
    UdpDatagramSocket();
    explicit UdpDatagramSocket(std::shared_ptr<UdpPortOwners> owners);
    ~UdpDatagramSocket() override;

    UdpDatagramSocket(const UdpDatagramSocket&) = delete;
    UdpDatagramSocket& operator=(const UdpDatagramSocket&) = delete;

    void SetMessageReceived(MessageReceivedHandler handler) override;
    Async<void> BindServiceNameAsync(const QString& port) override;
    Async<std::unique_ptr<OutputStream>> GetOutputStreamAsync(const QString& host, const QString& port) override;
    Async<std::unique_ptr<OutputStream>> GetOutputStreamAsync(const QString& host, const QString& port,
                                                              int interfaceIndex) override;
    void Close() override;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::shared_ptr<UdpPortOwners> owners_;
    std::thread receiver_;
    std::thread operations_;
    std::mutex joinMutex_;
};

} // namespace korvane::platform
