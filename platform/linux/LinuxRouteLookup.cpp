#include "platform/linux/LinuxRouteLookup.h"

#include "platform/ErrorName.h"
#include "platform/Log.h"
#include "platform/linux/Netlink.h"
#include "platform/linux/NetlinkConversation.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

namespace korvane::platform {

namespace {

constexpr int DUMP_ATTEMPTS = 4;

} // namespace

LinuxRouteLookup::LinuxRouteLookup() = default;

std::variant<RouteLookup::Route, RouteLookup::NoRoute> LinuxRouteLookup::RouteTo(const QString& address)
{
    in_addr destination{};
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &destination) != 1)
        return NoRoute{errnoName(EINVAL)};

    struct {
        rtmsg route;
        std::array<char, RTA_SPACE(sizeof(in_addr))> attributes;
    } request{};
    request.route.rtm_family = AF_INET;
    request.route.rtm_dst_len = 32;
    auto* attribute = reinterpret_cast<rtattr*>(request.attributes.data());
    attribute->rta_type = RTA_DST;
    attribute->rta_len = RTA_LENGTH(sizeof(in_addr));
    std::memcpy(RTA_DATA(attribute), &destination, sizeof destination);

    std::optional<std::variant<Route, NoRoute>> answer;
    const auto take = [&](const nlmsghdr& header) {
        if (header.nlmsg_type != RTM_NEWROUTE || header.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
            return false;
        const auto* message = static_cast<const rtmsg*>(NLMSG_DATA(&header));
        if (message->rtm_type == RTN_UNREACHABLE || message->rtm_type == RTN_PROHIBIT
            || message->rtm_type == RTN_BLACKHOLE) {
            answer = NoRoute{errnoName(message->rtm_type == RTN_PROHIBIT ? EACCES : ENETUNREACH)};
            return true;
        }
        Route route;
        forEachAttribute(RTM_RTA(message), static_cast<int>(RTM_PAYLOAD(&header)), [&](const rtattr& found) {
            if (found.rta_type == RTA_OIF)
                readAttribute(found, route.interfaceIndex);
        });
        char name[IF_NAMESIZE] = {};
        if (route.interfaceIndex > 0 && ::if_indextoname(static_cast<unsigned>(route.interfaceIndex), name))
            route.interfaceName = QString::fromLocal8Bit(name);
        answer = route;
        return true;
    };
    std::lock_guard lock(mutex_);
    try {
        if (const int refused = conversation_.ask(RTM_GETROUTE, requestBody(request), take); refused != 0)
            return NoRoute{errnoName(refused)};
    } catch (const std::system_error& error) {
        qCWarning(lcPlatform, "route lookup for %s unanswered: %s", qUtf8Printable(address), error.what());
        return NoRoute{errnoName(error.code().value())};
    }
    return *answer;
}

std::optional<QString> LinuxRouteLookup::DefaultGatewayOn(int interfaceIndex)
{
    std::optional<QString> gateway;
    const auto take = [&](const nlmsghdr& header) {
        if (header.nlmsg_type != RTM_NEWROUTE || header.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
            return;
        const auto* message = static_cast<const rtmsg*>(NLMSG_DATA(&header));
        if (gateway || message->rtm_dst_len != 0 || message->rtm_type != RTN_UNICAST)
            return;
        int outgoing = 0;
        std::uint32_t table = message->rtm_table;
        in_addr via{};
        bool hasGateway = false;
        forEachAttribute(RTM_RTA(message), static_cast<int>(RTM_PAYLOAD(&header)), [&](const rtattr& found) {
            if (found.rta_type == RTA_OIF)
                readAttribute(found, outgoing);
            else if (found.rta_type == RTA_TABLE)
                readAttribute(found, table);
            else if (found.rta_type == RTA_GATEWAY)
                hasGateway = readAttribute(found, via);
        });
        if (table != RT_TABLE_MAIN || outgoing != interfaceIndex || !hasGateway)
            return;
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &via, text, sizeof text))
            gateway = QString::fromLatin1(text);
    };
    rtmsg request{};
    request.rtm_family = AF_INET;
    std::lock_guard lock(mutex_);
    try {
        conversation_.dump(RTM_GETROUTE, requestBody(request), DUMP_ATTEMPTS, take, [&] { gateway.reset(); });
    } catch (const std::system_error& error) {
        qCWarning(lcPlatform, "routing table unread for the default route: %s", error.what());
        return std::nullopt;
    }
    return gateway;
}

} // namespace korvane::platform
