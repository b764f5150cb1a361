#include "tests/fakes/FakeGatewayResolver.h"

namespace korvane::fakes {

std::optional<platform::MacAddress> FakeGatewayResolver::Resolve(const QString& gateway, int interfaceIndex,
                                                                 std::chrono::milliseconds limit)
{
    std::lock_guard lock(mutex_);
    calls_.push_back({gateway, interfaceIndex, limit});
    const auto found = answers_.find({gateway, interfaceIndex});
    if (found == answers_.end())
        return std::nullopt;
    return found->second;
}

void FakeGatewayResolver::answer(const QString& gateway, int interfaceIndex, platform::MacAddress mac)
{
    std::lock_guard lock(mutex_);
    answers_[{gateway, interfaceIndex}] = mac;
}

std::vector<FakeGatewayResolver::Call> FakeGatewayResolver::calls()
{
    std::lock_guard lock(mutex_);
    return calls_;
}

} // namespace korvane::fakes
