#include "support/testbed/UdpProbe.h"

#include "support/datagram/DestinationReceive.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace korvane::testbed {

namespace {

std::system_error systemError(const std::string& what)
{
    return std::system_error(errno, std::generic_category(), what);
}

sockaddr_in socketAddress(const std::string& address, std::uint16_t port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &result.sin_addr) != 1)
        throw std::invalid_argument("not an IPv4 address: " + address);
    return result;
}

std::string text(in_addr address)
{
    char buffer[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, buffer, sizeof buffer);
    return buffer;
}

} // namespace

UdpProbe::UdpProbe(const std::string& address, std::uint16_t port)
{
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        throw systemError("socket");
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    support::askForDestination(fd_);
    // Room for bursts the test sends faster than the receiver reads.
    const int buffer = 4 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    const sockaddr_in local = socketAddress(address, port);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0) {
        const auto error = systemError("bind " + address + ":" + std::to_string(port));
        ::close(fd_);
        throw error;
    }
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &size);
    port_ = ntohs(bound.sin_port);
}

UdpProbe::~UdpProbe()
{
    ::close(fd_);
}

std::uint16_t UdpProbe::port() const
{
    return port_;
}

void UdpProbe::sendTo(const std::string& address, std::uint16_t port, std::span<const std::uint8_t> bytes)
{
    const sockaddr_in destination = socketAddress(address, port);
    if (::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&destination), sizeof destination)
        < 0)
        throw systemError("send to " + address);
}

std::optional<UdpProbe::Datagram> UdpProbe::receive(std::chrono::milliseconds timeout)
{
    pollfd watched{fd_, POLLIN, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(timeout.count()));
    if (ready <= 0)
        return std::nullopt;
    Datagram datagram;
    datagram.bytes.resize(65536);
    const auto received = support::receiveWithDestination(fd_, datagram.bytes, MSG_DONTWAIT);
    if (!received)
        return std::nullopt;
    datagram.bytes.resize(received->length);
    datagram.from = text(received->from.sin_addr);
    datagram.fromPort = ntohs(received->from.sin_port);
    if (received->to)
        datagram.to = text(*received->to);
    return datagram;
}

} // namespace korvane::testbed
