#pragma once

#include "platform/DeviceHistory.h"

#include <cstddef>
#include <span>

namespace korvane::platform {

// Which remembered device of a site a sighting is. The history writes by it,
// and the page marks its rows «mới» by it, so the two never disagree.
struct DeviceMatch {
    enum class Kind {
        Same,      // the record of this MAC address at this address
        AdoptsMac, // a record kept by address and link alone: it takes the MAC, keeping its first seen and note
        Moved,     // this MAC's record at another address, silent this run: its address becomes an earlier one
        ByPlace,   // no MAC in the sighting: the record last seen at its address and link
        New,       // none: a record of its own
    };
    Kind kind = Kind::New;
    std::size_t index = 0; // into the candidates; meaningless for New

    friend bool operator==(const DeviceMatch&, const DeviceMatch&) = default;
};

// `candidates` are records of the sighting's site: at least every one with
// its MAC and every one at its address and link (the whole site will do).
// Tried in this order:
// - with a MAC: the record of that MAC at the sighting's address, on any link;
// - else a record without a MAC at its address and link, which adopts the MAC;
// - else the site's one record of that MAC, if it was last seen before
//   sighting.runStartedAt: it has moved. One seen at or after it answers at
//   an address of its own, so one MAC at many addresses (aliases) is a device
//   at each; and a MAC the site knows at several addresses is a new device at
//   a new one, since one alias more would otherwise take over an alias that
//   has yet to answer in this run, which would then come back «mới»;
// - without a MAC: the record last seen at its address and link, with a MAC
//   or without, so an answer read before the neighbour table knew its MAC is
//   not new;
// - else new.
// A record counts as seen this run when its lastSeen is at or after
// runStartedAt: a caller matching several sightings of one run updates
// lastSeen of what it matched before matching the next.
// Ties go to the record seen last, then to the first candidate.
DeviceMatch matchDevice(const DeviceSighting& sighting, std::span<const KnownDevice> candidates);

} // namespace korvane::platform
