#include "platform/NetworkInformation.h"

namespace korvane::platform {

bool carriesBroadcast(const NetworkInterface& networkInterface)
{
    return networkInterface.up && networkInterface.running && networkInterface.broadcast && !networkInterface.loopback
        && !networkInterface.addresses.empty();
}

} // namespace korvane::platform
