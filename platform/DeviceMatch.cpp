#include "platform/DeviceMatch.h"

#include <algorithm>
#include <optional>

namespace korvane::platform {

namespace {

// The candidate the predicate holds for that was seen last.
template <class Predicate>
std::optional<std::size_t> lastSeenWhere(std::span<const KnownDevice> candidates, Predicate holds)
{
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (holds(candidates[i]) && (!found || candidates[i].lastSeen > candidates[*found].lastSeen))
            found = i;
    }
    return found;
}

} // namespace

DeviceMatch matchDevice(const DeviceSighting& sighting, std::span<const KnownDevice> candidates)
{
    using Kind = DeviceMatch::Kind;
    const auto atPlace = [&](const KnownDevice& d) {
        return d.address == sighting.address && d.interfaceName == sighting.interfaceName;
    };
    if (!sighting.mac) {
        if (auto found = lastSeenWhere(candidates, atPlace))
            return {Kind::ByPlace, *found};
        return {};
    }
    const MacAddress mac = *sighting.mac;
    if (auto found = lastSeenWhere(candidates, [&](const KnownDevice& d) { return d.mac == mac && d.address == sighting.address; }))
        return {Kind::Same, *found};
    if (auto found = lastSeenWhere(candidates, [&](const KnownDevice& d) { return !d.mac && atPlace(d); }))
        return {Kind::AdoptsMac, *found};
    // A MAC the site knows at several addresses answers at each: one more
    // is another address of it, not a move of one of them.
    const auto ofMac = std::count_if(candidates.begin(), candidates.end(), [&](const KnownDevice& d) { return d.mac == mac; });
    const auto found = lastSeenWhere(candidates, [&](const KnownDevice& d) { return d.mac == mac; });
    if (found && ofMac == 1 && candidates[*found].lastSeen < sighting.runStartedAt)
        return {Kind::Moved, *found};
    return {};
}

} // namespace korvane::platform
