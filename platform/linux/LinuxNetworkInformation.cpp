#include "platform/linux/LinuxNetworkInformation.h"

#include "platform/Log.h"
#include "platform/ThreadName.h"
#include "platform/linux/LinuxNeighbourCache.h"
#include "platform/linux/Netlink.h"
#include "platform/linux/NetlinkConversation.h"
#include "platform/linux/NetlinkNotifications.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace korvane::platform {

namespace {

constexpr int DUMP_ATTEMPTS = 4;
constexpr int RETRY_MILLISECONDS = 50;

struct Address {
    int index = 0;
    in_addr_t address = 0; // network order
    std::uint8_t prefix = 0;
    friend bool operator==(const Address&, const Address&) = default;
};

struct Link {
    unsigned flags = 0; // IFF_*
    QString name;
};

struct DefaultRoute {
    std::uint8_t tos = 0;
    std::uint32_t priority = 0;
    int index = 0;
    in_addr_t gateway = 0;
    friend bool operator==(const DefaultRoute&, const DefaultRoute&) = default;
};

} // namespace

struct LinuxNetworkInformation::Cache {
    explicit Cache(Options options)
        : notifications(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE, "network",
                        options.notificationBufferBytes)
    {
        resync();
        resyncPending = dumpIncomplete;
    }

    void resync()
    {
        ++changes;
        dumpIncomplete = false;
        links.clear();
        addresses.clear();
        addressesChanged = true;
        routes.clear();
        dumpLinks();
        dumpAddresses();
        dumpRoutes();
        routesStale = false;
    }

    void refreshRoutes()
    {
        ++changes;
        routes.clear();
        dumpRoutes();
        routesStale = false;
    }

    // Applies every queued notification without blocking. A full read that
    // fails is tried again at the next call. `settled`: every change that
    // was queued has returned (the caller asks after it), so the routes it
    // removed without a word are gone from a dump now.
    void drain(bool settled)
    {
        if (resyncPending)
            tryResync();
        notifications.drain([this](const nlmsghdr& header) { applyNotification(header); }, [this] { tryResync(); });
        if ((routesStale || (routesRecheck && settled)) && !resyncPending) {
            try {
                refreshRoutes();
                resyncPending = dumpIncomplete;
                // Read while the change may still be removing routes: read again once it has returned.
                routesRecheck = !settled;
            } catch (const std::exception& error) {
                qCWarning(lcPlatform, "cannot read the routes again: %s", error.what());
            }
        }
    }

    void tryResync()
    {
        try {
            resync();
            resyncPending = dumpIncomplete;
        } catch (const std::exception& error) {
            qCWarning(lcPlatform, "cannot read the network again: %s", error.what());
            resyncPending = true;
        }
    }

    void applyNotification(const nlmsghdr& header)
    {
        if (header.nlmsg_type != NLMSG_ERROR && header.nlmsg_type != NLMSG_DONE)
            apply(header);
    }

    void dumpLinks()
    {
        ifinfomsg request{};
        request.ifi_family = AF_UNSPEC;
        dump(RTM_GETLINK, request, [this] { links.clear(); });
    }

    void dumpAddresses()
    {
        ifaddrmsg request{};
        request.ifa_family = AF_INET;
        dump(RTM_GETADDR, request, [this] {
            addresses.clear();
            addressesChanged = true;
        });
    }

    void dumpRoutes()
    {
        rtmsg request{};
        request.rtm_family = AF_INET;
        dump(RTM_GETROUTE, request, [this] { routes.clear(); });
    }

    // `forget` drops what an interrupted try gave before the next.
    template <class Request>
    void dump(std::uint16_t type, const Request& request, const std::function<void()>& forget)
    {
        if (dumps.dump(type, requestBody(request), DUMP_ATTEMPTS, [this](const nlmsghdr& header) { apply(header); },
                       forget))
            return;
        // Good enough for now; a full read follows once things are quieter.
        qCDebug(lcPlatform, "netlink dump keeps changing under us; using the last one for now");
        dumpIncomplete = true;
    }

    void apply(const nlmsghdr& header)
    {
        ++changes;
        switch (header.nlmsg_type) {
        case RTM_NEWLINK:
        case RTM_DELLINK:
            return applyLink(header);
        case RTM_NEWADDR:
        case RTM_DELADDR:
            return applyAddress(header);
        case RTM_NEWROUTE:
        case RTM_DELROUTE:
            return applyRoute(header);
        default:
            return;
        }
    }

    void applyLink(const nlmsghdr& header)
    {
        if (header.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
            return;
        const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(&header));
        if (header.nlmsg_type == RTM_DELLINK) {
            links.erase(link->ifi_index);
            if (std::erase_if(addresses, [&](const Address& a) { return a.index == link->ifi_index; }) > 0)
                addressesChanged = true;
            routesStale = true;
            return;
        }
        Link& entry = links[link->ifi_index];
        entry.flags = link->ifi_flags;
        forEachAttribute(IFLA_RTA(link), static_cast<int>(IFLA_PAYLOAD(&header)), [&](const rtattr& attribute) {
            if (attribute.rta_type == IFLA_IFNAME)
                entry.name = QString::fromLocal8Bit(static_cast<const char*>(RTA_DATA(&attribute)),
                                                    static_cast<qsizetype>(::strnlen(static_cast<const char*>(RTA_DATA(&attribute)), RTA_PAYLOAD(&attribute))));
        });
        // Taking a link down drops its IPv4 routes without telling anyone.
        if (!(link->ifi_flags & IFF_UP))
            routesStale = true;
    }

    void applyAddress(const nlmsghdr& header)
    {
        if (header.nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg)))
            return;
        const auto* message = static_cast<const ifaddrmsg*>(NLMSG_DATA(&header));
        if (message->ifa_family != AF_INET)
            return;
        Address entry;
        entry.index = static_cast<int>(message->ifa_index);
        entry.prefix = message->ifa_prefixlen;
        bool haveLocal = false;
        bool haveAddress = false;
        in_addr_t local = 0;
        in_addr_t address = 0;
        forEachAttribute(IFA_RTA(message), static_cast<int>(IFA_PAYLOAD(&header)), [&](const rtattr& attribute) {
            if (attribute.rta_type == IFA_LOCAL)
                haveLocal = readAttribute(attribute, local);
            else if (attribute.rta_type == IFA_ADDRESS)
                haveAddress = readAttribute(attribute, address);
        });
        // On point-to-point links IFA_ADDRESS is the peer; IFA_LOCAL is ours.
        if (!haveLocal && !haveAddress)
            return;
        entry.address = haveLocal ? local : address;

        const auto existing = std::find(addresses.begin(), addresses.end(), entry);
        if (header.nlmsg_type == RTM_DELADDR) {
            if (existing != addresses.end()) {
                addresses.erase(existing);
                addressesChanged = true;
            }
            // Routes that relied on the address go with it, silently.
            routesStale = true;
            return;
        }
        if (existing != addresses.end())
            return;
        const auto after = std::find_if(addresses.begin(), addresses.end(),
                                        [&](const Address& a) { return a.index > entry.index; });
        addresses.insert(after, entry);
        addressesChanged = true;
    }

    void applyRoute(const nlmsghdr& header)
    {
        if (header.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
            return;
        const auto* message = static_cast<const rtmsg*>(NLMSG_DATA(&header));
        if (message->rtm_family != AF_INET || message->rtm_dst_len != 0 || message->rtm_type != RTN_UNICAST)
            return;
        std::uint32_t table = message->rtm_table;
        DefaultRoute route;
        route.tos = message->rtm_tos;
        forEachAttribute(RTM_RTA(message), static_cast<int>(RTM_PAYLOAD(&header)), [&](const rtattr& attribute) {
            switch (attribute.rta_type) {
            case RTA_TABLE:
                readAttribute(attribute, table);
                break;
            case RTA_PRIORITY:
                readAttribute(attribute, route.priority);
                break;
            case RTA_OIF:
                readAttribute(attribute, route.index);
                break;
            case RTA_GATEWAY:
                readAttribute(attribute, route.gateway);
                break;
            case RTA_MULTIPATH:
                if (route.index == 0 && RTA_PAYLOAD(&attribute) >= sizeof(rtnexthop))
                    route.index = static_cast<const rtnexthop*>(RTA_DATA(&attribute))->rtnh_ifindex;
                break;
            default:
                break;
            }
        });
        if (table != RT_TABLE_MAIN)
            return;
        if (header.nlmsg_type == RTM_DELROUTE) {
            std::erase_if(routes, [&](const DefaultRoute& r) {
                return r.tos == route.tos && r.priority == route.priority
                    && (route.index == 0 || r.index == route.index);
            });
            return;
        }
        if (header.nlmsg_flags & NLM_F_REPLACE)
            std::erase_if(routes,
                          [&](const DefaultRoute& r) { return r.tos == route.tos && r.priority == route.priority; });
        if (std::find(routes.begin(), routes.end(), route) == routes.end())
            routes.push_back(route);
    }

    const DefaultRoute* defaultRoute() const
    {
        const DefaultRoute* best = nullptr;
        for (const DefaultRoute& route : routes) {
            if (!best || route.priority < best->priority)
                best = &route;
        }
        return best;
    }

    // The addresses as host names, formatted again only after a change.
    const std::vector<HostName>& addressNames()
    {
        if (!addressesChanged)
            return names;
        names.clear();
        names.reserve(addresses.size());
        for (const Address& address : addresses) {
            char text[INET_ADDRSTRLEN] = {};
            in_addr raw{address.address};
            ::inet_ntop(AF_INET, &raw, text, sizeof text);
            names.push_back({QString::fromLatin1(text), true});
        }
        addressesChanged = false;
        return names;
    }

    const QString& hostName()
    {
        char host[HOST_NAME_MAX + 1] = {};
        if (::gethostname(host, sizeof host - 1) != 0)
            host[0] = '\0';
        if (host != lastHost) {
            lastHost = host;
            lastHostName = QString::fromLocal8Bit(host);
        }
        return lastHostName;
    }

    bool hasAddress(int index) const
    {
        return std::any_of(addresses.begin(), addresses.end(), [&](const Address& a) { return a.index == index; });
    }

    std::optional<NetworkConnectivityLevel> level() const
    {
        const DefaultRoute* route = defaultRoute();
        if (!route)
            return std::nullopt;
        const auto link = links.find(route->index);
        if (link == links.end())
            return NetworkConnectivityLevel::None;
        const bool up = (link->second.flags & IFF_UP) && (link->second.flags & IFF_RUNNING);
        if (!up || !hasAddress(route->index))
            return NetworkConnectivityLevel::None;
        return NetworkConnectivityLevel::LocalAccess;
    }

    std::shared_ptr<const NetworkSnapshot> snapshot()
    {
        auto next = std::make_shared<NetworkSnapshot>();
        next->level = level();
        next->addressNames = addressNames();
        for (const auto& [index, link] : links) {
            NetworkInterface entry;
            entry.index = index;
            entry.name = link.name;
            entry.up = link.flags & IFF_UP;
            entry.running = link.flags & IFF_RUNNING;
            entry.broadcast = link.flags & IFF_BROADCAST;
            entry.loopback = link.flags & IFF_LOOPBACK;
            for (std::size_t i = 0; i < addresses.size(); ++i) {
                if (addresses[i].index == index) {
                    entry.addresses.push_back(next->addressNames[i].DisplayName);
                    entry.prefixLengths.push_back(addresses[i].prefix);
                }
            }
            next->interfaces.push_back(std::move(entry));
        }
        return next;
    }

    NetlinkNotifications notifications;
    NetlinkConversation dumps;
    std::map<int, Link> links; // by index
    std::vector<Address> addresses; // by interface index, in the kernel's order within one
    std::vector<DefaultRoute> routes;
    bool routesStale = false;
    bool resyncPending = false;
    bool routesRecheck = false;
    bool dumpIncomplete = false; // a dump was taken while things kept changing
    bool addressesChanged = true;
    std::uint64_t changes = 0; // counts what may have changed the answers
    std::vector<HostName> names;
    std::string lastHost;
    QString lastHostName;
};

namespace {

const NetworkInterface* findInterface(const NetworkSnapshot& snapshot, int index)
{
    for (const NetworkInterface& entry : snapshot.interfaces) {
        if (entry.index == index)
            return &entry;
    }
    return nullptr;
}

// Interfaces that carry a broadcast now with an address they did not carry one with before.
std::vector<NetworkInterface> gainedAddresses(const NetworkSnapshot& before, const NetworkSnapshot& after)
{
    std::vector<NetworkInterface> gained;
    for (const NetworkInterface& now : after.interfaces) {
        if (!carriesBroadcast(now))
            continue;
        const NetworkInterface* then = findInterface(before, now.index);
        const bool carriedThen = then && carriesBroadcast(*then);
        const bool anyNew = std::any_of(now.addresses.begin(), now.addresses.end(), [&](const QString& address) {
            return !carriedThen || std::find(then->addresses.begin(), then->addresses.end(), address) == then->addresses.end();
        });
        if (anyNew)
            gained.push_back(now);
    }
    return gained;
}

} // namespace

LinuxNetworkInformation::LinuxNetworkInformation() : LinuxNetworkInformation(Options{}) {}

LinuxNetworkInformation::LinuxNetworkInformation(Options options)
    : cache_(std::make_unique<Cache>(options)), neighbours_(std::make_unique<LinuxNeighbourCache>()), stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (stop_ < 0)
        throw systemError(errno, "eventfd");
    snapshot_.exchange(cache_->snapshot());
    watcher_ = std::thread([this] {
        nameThisThread("links");
        watch();
    });
}

LinuxNetworkInformation::~LinuxNetworkInformation()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stop_, &one, sizeof one);
    watcher_.join();
    ::close(stop_);
}

void LinuxNetworkInformation::watch()
{
    pollfd watched[3] = {{cache_->notifications.socket(), POLLIN, 0}, {stop_, POLLIN, 0},
                         {neighbours_->notificationSocket(), POLLIN, 0}};
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> retryAt;
    for (;;) {
        // A full read that could not be finished is tried again soon, also when nothing more happens.
        int timeout = -1;
        if (retryAt) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*retryAt - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<std::int64_t>(left, 0, RETRY_MILLISECONDS));
        }
        if (::poll(watched, 3, timeout) < 0) {
            if (errno == EINTR)
                continue;
            qCWarning(lcPlatform, "network changes are no longer followed: poll: %s", std::strerror(errno));
            return;
        }
        if (watched[1].revents != 0)
            return;
        const bool due = retryAt && Clock::now() >= *retryAt;
        if (watched[2].revents != 0 || due)
            neighbours_->drain();
        // Neighbours come and go all the time; they say nothing about the rest.
        if (watched[0].revents == 0 && !due)
            continue;
        // After a quiet spell whatever changed has returned.
        const bool quiet = watched[0].revents == 0;
        std::unique_lock lock(mutex_);
        drainAndPublish(lock, quiet);
        if (!lock.owns_lock())
            lock.lock();
        const bool retry = cache_->resyncPending || cache_->routesRecheck || neighbours_->resyncPending();
        retryAt = retry ? std::optional(Clock::now() + std::chrono::milliseconds(RETRY_MILLISECONDS)) : std::nullopt;
    }
}

void LinuxNetworkInformation::drainAndPublish(std::unique_lock<std::mutex>& lock, bool settled)
{
    const std::uint64_t before = cache_->changes;
    cache_->drain(settled);
    if (cache_->changes == before)
        return;
    auto next = cache_->snapshot();
    const auto previous = snapshot_.exchange(next);
    lock.unlock();
    const auto gained = gainedAddresses(*previous, *next);
    if (gained.empty())
        return;
    std::lock_guard handlerLock(handlerMutex_);
    for (const NetworkInterface& entry : gained) {
        if (addressAdded_)
            addressAdded_(entry);
    }
}

std::optional<NetworkConnectivityLevel> LinuxNetworkInformation::GetInternetConnectionProfileLevel()
{
    std::unique_lock lock(mutex_);
    drainAndPublish(lock, true);
    return snapshot_.load()->level;
}

std::vector<HostName> LinuxNetworkInformation::GetHostNames()
{
    std::unique_lock lock(mutex_);
    drainAndPublish(lock, true);
    if (!lock.owns_lock())
        lock.lock();
    const auto& addresses = cache_->addressNames();
    std::vector<HostName> names;
    names.reserve(addresses.size() + 1);
    if (const QString& host = cache_->hostName(); !host.isEmpty())
        names.push_back({host, false});
    names.insert(names.end(), addresses.begin(), addresses.end());
    return names;
}

std::shared_ptr<const NetworkSnapshot> LinuxNetworkInformation::GetSnapshot()
{
    return snapshot_.load();
}

std::optional<MacAddress> LinuxNetworkInformation::LinkAddressOf(const QString& address, int interfaceIndex)
{
    in_addr raw{};
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &raw) != 1)
        return std::nullopt;
    return neighbours_->lookUp(raw.s_addr, interfaceIndex);
}

void LinuxNetworkInformation::SetAddressAdded(InterfaceHandler handler)
{
    std::lock_guard lock(handlerMutex_);
    addressAdded_ = std::move(handler);
}

} // namespace korvane::platform
