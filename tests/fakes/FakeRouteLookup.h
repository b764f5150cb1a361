#pragma once

#include "platform/RouteLookup.h"

#include <QString>

#include <map>
#include <mutex>

namespace korvane::fakes {

// Routes and gateways the test sets; an address without a route has none
// (ENETUNREACH), a link without a gateway no default route.
class FakeRouteLookup final : public platform::RouteLookup {
public:
    std::variant<Route, NoRoute> RouteTo(const QString& address) override;

    std::optional<QString> DefaultGatewayOn(int interfaceIndex) override;

    void set(const QString& address, Route route);
    void setGateway(int interfaceIndex, QString gateway);

private:
    std::mutex mutex_;
    std::map<QString, Route> routes_;
    std::map<int, QString> gateways_;
};

} // namespace korvane::fakes
