#include "platform/linux/LinuxRouteLookup.h"

#include "platform/ErrorName.h"
#include "platform/Log.h"
#include "platform/linux/Netlink.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace korvane::platform {

LinuxRouteLookup::LinuxRouteLookup() : socket_(openNetlink(0, 0))
{
    timeval timeout{2, 0};
    ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

std::variant<RouteLookup::Route, RouteLookup::NoRoute> LinuxRouteLookup::RouteTo(const QString& address)
{
    in_addr destination{};
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &destination) != 1)
        return NoRoute{errnoName(EINVAL)};

    std::lock_guard lock(mutex_);
    struct {
        nlmsghdr header;
        rtmsg body;
        std::array<char, RTA_SPACE(sizeof(in_addr))> attributes;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg) + RTA_LENGTH(sizeof(in_addr)));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = ++sequence_;
    request.body.rtm_family = AF_INET;
    request.body.rtm_dst_len = 32;
    auto* attribute = reinterpret_cast<rtattr*>(request.attributes.data());
    attribute->rta_type = RTA_DST;
    attribute->rta_len = RTA_LENGTH(sizeof(in_addr));
    std::memcpy(RTA_DATA(attribute), &destination, sizeof destination);

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket_.get(), &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel)
        < 0) {
        const int error = errno;
        qCWarning(lcPlatform, "route lookup for %s not asked: %s", qUtf8Printable(address), std::strerror(error));
        return NoRoute{errnoName(error)};
    }
    std::array<std::uint8_t, 8192> buffer{};
    for (;;) {
        const ssize_t length = ::recv(socket_.get(), buffer.data(), buffer.size(), 0);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            qCWarning(lcPlatform, "route lookup for %s unanswered: %s", qUtf8Printable(address), std::strerror(error));
            return NoRoute{errnoName(error)};
        }
        int remaining = static_cast<int>(length);
        for (const auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            // An answer to an earlier question that timed out.
            if (header->nlmsg_seq != sequence_)
                continue;
            if (header->nlmsg_type == NLMSG_ERROR) {
                if (header->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
                    return NoRoute{errnoName(EIO)};
                const int error = -static_cast<const nlmsgerr*>(NLMSG_DATA(header))->error;
                return NoRoute{errnoName(error == 0 ? EIO : error)};
            }
            if (header->nlmsg_type != RTM_NEWROUTE || header->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
                continue;
            const auto* message = static_cast<const rtmsg*>(NLMSG_DATA(header));
            Route route;
            forEachAttribute(RTM_RTA(message), static_cast<int>(RTM_PAYLOAD(header)), [&](const rtattr& found) {
                if (found.rta_type == RTA_OIF)
                    readAttribute(found, route.interfaceIndex);
            });
            if (message->rtm_type == RTN_UNREACHABLE || message->rtm_type == RTN_PROHIBIT
                || message->rtm_type == RTN_BLACKHOLE)
                return NoRoute{errnoName(message->rtm_type == RTN_PROHIBIT ? EACCES : ENETUNREACH)};
            char name[IF_NAMESIZE] = {};
            if (route.interfaceIndex > 0 && ::if_indextoname(static_cast<unsigned>(route.interfaceIndex), name))
                route.interfaceName = QString::fromLocal8Bit(name);
            return route;
        }
    }
}

std::optional<QString> LinuxRouteLookup::DefaultGatewayOn(int interfaceIndex)
{
    std::lock_guard lock(mutex_);
    struct {
        nlmsghdr header;
        rtmsg body;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = ++sequence_;
    request.body.rtm_family = AF_INET;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket_.get(), &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel)
        < 0) {
        qCWarning(lcPlatform, "routing table not asked for the default route: %s", std::strerror(errno));
        return std::nullopt;
    }
    // The whole dump is read, so that no part of it is taken for the next answer.
    std::optional<QString> gateway;
    std::array<std::uint8_t, 16384> buffer{};
    for (;;) {
        const ssize_t length = ::recv(socket_.get(), buffer.data(), buffer.size(), 0);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            qCWarning(lcPlatform, "routing table unread for the default route: %s", std::strerror(errno));
            return std::nullopt;
        }
        int remaining = static_cast<int>(length);
        for (const auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            if (header->nlmsg_seq != sequence_)
                continue;
            if (header->nlmsg_type == NLMSG_DONE)
                return gateway;
            if (header->nlmsg_type == NLMSG_ERROR) {
                qCWarning(lcPlatform, "routing table refused the dump for the default route");
                return std::nullopt;
            }
            if (header->nlmsg_type != RTM_NEWROUTE || header->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
                continue;
            const auto* message = static_cast<const rtmsg*>(NLMSG_DATA(header));
            if (gateway || message->rtm_dst_len != 0 || message->rtm_type != RTN_UNICAST)
                continue;
            int outgoing = 0;
            std::uint32_t table = message->rtm_table;
            in_addr via{};
            bool hasGateway = false;
            forEachAttribute(RTM_RTA(message), static_cast<int>(RTM_PAYLOAD(header)), [&](const rtattr& found) {
                if (found.rta_type == RTA_OIF)
                    readAttribute(found, outgoing);
                else if (found.rta_type == RTA_TABLE)
                    readAttribute(found, table);
                else if (found.rta_type == RTA_GATEWAY)
                    hasGateway = readAttribute(found, via);
            });
            if (table != RT_TABLE_MAIN || outgoing != interfaceIndex || !hasGateway)
                continue;
            char text[INET_ADDRSTRLEN] = {};
            if (::inet_ntop(AF_INET, &via, text, sizeof text))
                gateway = QString::fromLatin1(text);
        }
    }
}

} // namespace korvane::platform
