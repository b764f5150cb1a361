#pragma once

#include <QString>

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
};

} // namespace korvane::platform
