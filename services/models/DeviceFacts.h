#pragma once

#include "libs/VendorLookup.h"
#include "platform/MacAddress.h"
#include "services/models/SubnetPlace.h"

#include <QString>

#include <optional>

namespace KeServices::Models {

// What the host knows of a device that answered, beyond what it said.
struct DeviceFacts {
    QString interface;                              // the link the answer came on
    std::optional<korvane::platform::MacAddress> mac; // nothing while the host has no neighbour entry
    KeLibs::Vendor vendor;                          // Unknown without a MAC address
    std::optional<SubnetPlace> subnet;              // nothing when the link is not known
};

} // namespace KeServices::Models
