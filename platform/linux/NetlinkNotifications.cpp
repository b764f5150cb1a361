#include "platform/linux/NetlinkNotifications.h"

#include "platform/Log.h"
#include "platform/linux/Netlink.h"

#include <linux/netlink.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace korvane::platform {

namespace {

constexpr std::size_t BUFFER_SIZE = 65536;

} // namespace

NetlinkNotifications::NetlinkNotifications(unsigned groups, const char* label, int receiveBufferBytes)
    : socket_(openNetlink(groups, SOCK_NONBLOCK)), label_(label), buffer_(BUFFER_SIZE)
{
    if (receiveBufferBytes > 0)
        ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
}

void NetlinkNotifications::drain(const std::function<void(const nlmsghdr&)>& each, const std::function<void()>& lost)
{
    for (;;) {
        sockaddr_nl from{};
        socklen_t fromSize = sizeof from;
        const ssize_t length = ::recvfrom(socket_.get(), buffer_.data(), buffer_.size(), MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            if (errno == ENOBUFS) {
                qCDebug(lcPlatform, "notifications of the %s lost; reading it again", label_);
                discardQueued();
                lost();
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                qCWarning(lcPlatform, "notifications of the %s: %s", label_, std::strerror(errno));
            return;
        }
        if (from.nl_pid != 0)
            continue;
        forEachMessage(buffer_.data(), static_cast<int>(length), [&](const nlmsghdr& header) { each(header); });
    }
}

void NetlinkNotifications::discardQueued()
{
    for (;;) {
        const ssize_t length = ::recv(socket_.get(), buffer_.data(), buffer_.size(), MSG_DONTWAIT);
        if (length < 0 && errno != EINTR && errno != ENOBUFS)
            return;
    }
}

} // namespace korvane::platform
