#pragma once

#include "platform/RouteLookup.h"

#include <QString>

#include <map>
#include <mutex>

namespace korvane::fakes {

// Routes the test sets; an address without one has none (ENETUNREACH).
class FakeRouteLookup final : public platform::RouteLookup {
public:
    std::variant<Route, NoRoute> RouteTo(const QString& address) override;

    void set(const QString& address, Route route);

private:
    std::mutex mutex_;
    std::map<QString, Route> routes_;
};

} // namespace korvane::fakes
