#pragma once

#include "platform/RouteLookup.h"
#include "platform/linux/NetlinkConversation.h"

#include <mutex>

namespace korvane::platform {

// Asks the kernel's routing netlink, as `ip route get ADDRESS` does, in the
// network namespace of the thread that constructs it. Safe from any thread.
class LinuxRouteLookup final : public RouteLookup {
public:
    // Throws std::system_error when netlink is not available.
    LinuxRouteLookup();

    std::variant<Route, NoRoute> RouteTo(const QString& address) override;
    std::optional<QString> DefaultGatewayOn(int interfaceIndex) override;

private:
    std::mutex mutex_; // one question at a time
    NetlinkConversation conversation_;
};

} // namespace korvane::platform
