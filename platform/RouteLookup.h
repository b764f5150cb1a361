#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace korvane::platform {

// Where the host's routing table sends traffic for an address.
class RouteLookup {
public:
    struct Route {
        int interfaceIndex = 0;
        QString interfaceName; // "eth1"
    };
    struct NoRoute {
        QString errorName; // "ENETUNREACH"
    };

    virtual ~RouteLookup() = default;

    // The link a connection to this dotted-decimal IPv4 address leaves on, as
    // `ip route get` gives it, or why there is none. Asks the system each
    // time: not for the receive path.
    virtual std::variant<Route, NoRoute> RouteTo(const QString& address) = 0;

    // The dotted-decimal gateway of the main table's IPv4 default route that
    // leaves on this interface, as `ip route show default dev IFACE` lists it;
    // nothing on a link without one, or when the table cannot be read.
    virtual std::optional<QString> DefaultGatewayOn(int interfaceIndex) = 0;
};

} // namespace korvane::platform
