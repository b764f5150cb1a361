#include "services/formats/ScannedDevice.h"

namespace korvane::scan {

void addFacts(ScannedDevice& device, const KeServices::Models::DeviceFacts& facts)
{
    if (facts.mac)
        device.mac = facts.mac->text();
    if (facts.vendor.kind == KeLibs::Vendor::Kind::Registered)
        device.vendor = facts.vendor.organisation;
    if (facts.subnet)
        device.subnet = facts.subnet->local ? QStringLiteral("local") : QStringLiteral("foreign");
}

} // namespace korvane::scan
