#include "tests/fakes/FakeRouteLookup.h"

namespace korvane::fakes {

std::variant<platform::RouteLookup::Route, platform::RouteLookup::NoRoute> FakeRouteLookup::RouteTo(const QString& address)
{
    std::lock_guard lock(mutex_);
    const auto found = routes_.find(address);
    if (found == routes_.end())
        return NoRoute{QStringLiteral("ENETUNREACH")};
    return found->second;
}

void FakeRouteLookup::set(const QString& address, Route route)
{
    std::lock_guard lock(mutex_);
    routes_[address] = std::move(route);
}

std::optional<QString> FakeRouteLookup::DefaultGatewayOn(int interfaceIndex)
{
    std::lock_guard lock(mutex_);
    const auto found = gateways_.find(interfaceIndex);
    if (found == gateways_.end())
        return std::nullopt;
    return found->second;
}

void FakeRouteLookup::setGateway(int interfaceIndex, QString gateway)
{
    std::lock_guard lock(mutex_);
    gateways_[interfaceIndex] = std::move(gateway);
}

} // namespace korvane::fakes
