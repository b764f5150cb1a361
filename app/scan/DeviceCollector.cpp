#include "app/scan/DeviceCollector.h"

#include "services/models/DeviceRecordRules.h"

#include <utility>

namespace korvane::scan {

DeviceCollector::DeviceCollector(bool all, QStringList interfaces, std::size_t limit)
    : all_(all), interfaces_(std::move(interfaces)), limit_(limit)
{
}

Verdict DeviceCollector::accept(const Reply& reply)
{
    if (!interfaces_.isEmpty() && !interfaces_.contains(reply.interface))
        return Verdict::InterfaceNotSelected;
    const auto model = KeServices::Models::modelCode(reply.name);
    if (!model && !all_)
        return Verdict::NoModelCode;
    const std::pair key(reply.address, reply.interface);
    if (const auto known = listed_.constFind(key); known != listed_.cend()) {
        ScannedDevice& device = devices_[*known];
        if (!device.mac)
            addFacts(device, reply.facts);
        return Verdict::AlreadyListed;
    }
    if (devices_.size() >= limit_)
        return Verdict::ListFull;
    listed_.insert(key, devices_.size());
    const auto record = KeServices::Models::deviceRecord(reply.address, reply.name);
    devices_.push_back({record.IP, record.Name, record.RealName, model, reply.interface, reply.elapsedMs});
    addFacts(devices_.back(), reply.facts);
    return Verdict::Listed;
}

const char* verdictReason(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Listed: return "listed";
    case Verdict::InterfaceNotSelected: return "arrived on an interface not given with --interface";
    case Verdict::NoModelCode: return "no model code (tamble, ruskel, vispen) at the start of the name";
    case Verdict::AlreadyListed: return "already listed on this interface";
    case Verdict::ListFull: return "the list is full";
    }
    return "";
}

} // namespace korvane::scan
