#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvane::testbed {

// A plain UDP/IPv4 socket for tests: records what reaches a port (with the
// address each datagram was sent to) and sends raw datagrams. It belongs to
// the network namespace of the thread that makes it.
class UdpProbe {
public:
    struct Datagram {
        std::string from;
        std::uint16_t fromPort = 0;
        std::string to; // the destination address, e.g. 255.255.255.255
        std::vector<std::uint8_t> bytes;
    };

    // Binds address:port (port 0 picks one). Throws std::system_error.
    explicit UdpProbe(const std::string& address = "0.0.0.0", std::uint16_t port = 0);
    ~UdpProbe();

    UdpProbe(const UdpProbe&) = delete;
    UdpProbe& operator=(const UdpProbe&) = delete;

    std::uint16_t port() const;

    // One datagram each; throws std::system_error when the send fails.
    void sendTo(const std::string& address, std::uint16_t port, std::span<const std::uint8_t> bytes);

    // The next datagram, or nothing when none came in time.
    std::optional<Datagram> receive(std::chrono::milliseconds timeout);

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace korvane::testbed
