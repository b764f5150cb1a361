#pragma once

#include "platform/GatewayResolver.h"

#include <QString>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace korvane::fakes {

// Gateways answer as the test sets them, at once; one without an answer is
// silent. Each call is kept. Safe from any thread.
class FakeGatewayResolver final : public platform::GatewayResolver {
public:
    struct Call {
        QString gateway;
        int interfaceIndex = 0;
        std::chrono::milliseconds limit{};
    };

    std::optional<platform::MacAddress> Resolve(const QString& gateway, int interfaceIndex,
                                                std::chrono::milliseconds limit) override;

    void answer(const QString& gateway, int interfaceIndex, platform::MacAddress mac);
    std::vector<Call> calls();

private:
    std::mutex mutex_;
    std::map<std::pair<QString, int>, platform::MacAddress> answers_;
    std::vector<Call> calls_;
};

} // namespace korvane::fakes
