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

} // namespace korvane::fakes
